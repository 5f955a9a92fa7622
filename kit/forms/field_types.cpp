// The picture table and the field-type table: check mark, string and 16-bit integer.
#include <algorithm>
#include <cstring>
#include <iterator>
#include <string>

#include "kit/display/video.h"
#include "kit/forms/field.h"

namespace {

// Picture checks get the character by pointer so that they can change it as well as judge it;
// k_type stores what comes back.
int pic_any_printable(int* c) {
    return ch_isprint(*c) ? 1 : 0;
}
int pic_letter_or_blank(int* c) {
    return (ch_isalpha(*c) || *c == ' ') ? 1 : 0;
}
int pic_digit_sign(int* c) {
    return (ch_isdigit(*c) || *c == ' ' || *c == '+' || *c == '-') ? 1 : 0;
}
// The small e is changed before the test, so an accepted exponent is always a capital E.
int pic_number(int* c) {
    if (*c == 'e') *c = 'E';
    return (pic_digit_sign(c) || *c == kit_decimal_point || *c == 'E') ? 1 : 0;
}
int pic_upper(int* c) {
    if (!ch_isprint(*c)) return 0;
    *c = ch_upper(*c);
    return 1;
}
// Accepts everything it is given, but k_type has already turned away codes outside 1 to 255.
int pic_any_key(int*) {
    return 1;
}
int pic_digit_or_blank(int* c) {
    return (ch_isdigit(*c) || *c == ' ') ? 1 : 0;
}

// ---- Helpers over a field's editable positions -------------------------------------------
int first_editable(const DataField* f) {
    for (int i = 0; i < f->head.width; ++i)
        if (fld_editable(f, i)) return i;
    return -1;
}

// Case does not matter: with X as the on character, x is on too. Any other character counts as
// off, including ones that check_check would refuse.
bool is_on(const DataField* f, int c) {
    return ch_lower(c) == ch_lower(f->on_char);
}

// ---- Type 0: check mark --------------------------------------------------------------------

int check_store(DataField* f, const char* text, void* variable) {
    // The variable is a single byte. With DF_FLAG_VAR it gets 1 or 0, otherwise the character; an
    // on/off field stores its on or off character, not the word shown. A field without an editable
    // position stores a blank.
    auto* var = static_cast<std::uint8_t*>(variable);
    bool on;
    std::uint8_t ch;
    if (f->toggle) {
        on = fld_toggle_on(f, text);
        ch = on ? f->on_char : f->off_char;
    } else {
        const int pos = first_editable(f);
        ch = static_cast<std::uint8_t>(pos < 0 ? ' ' : text[pos]);
        on = is_on(f, ch);
    }
    *var = (f->head.options & DF_FLAG_VAR) ? (on ? 1 : 0) : ch;
    return 1;
}

int check_format(DataField* f, const void* variable, char* text) {
    const std::uint8_t v = *static_cast<const std::uint8_t*>(variable);
    // As a flag, any value but 0 means on.
    const bool on = (f->head.options & DF_FLAG_VAR) ? v != 0 : is_on(f, v);
    if (f->toggle) {
        const char* word = on ? f->toggle->on : f->toggle->off;
        // The word is cut to the width but not padded, so the caller must blank the text first, as
        // k_restore and leave do.
        const std::size_t n = std::min(std::strlen(word), static_cast<std::size_t>(f->head.width));
        std::memcpy(text, word, n);
        return 1;
    }
    const int pos = first_editable(f);
    if (pos >= 0) text[pos] = static_cast<char>(on ? f->on_char : f->off_char);
    return 1;
}

int check_check(DataField* f, const char* text) {
    // An on/off field holds one of its two words, put there by k_space or check_format, so there
    // is no typed character to judge.
    if (f->toggle) return 1;
    const int pos = first_editable(f);
    const int c = pos < 0 ? ' ' : static_cast<std::uint8_t>(text[pos]);
    if (is_on(f, c) || ch_lower(c) == ch_lower(f->off_char)) return 1;
    VAL_ERR = VE_CHECK_CHAR;
    // The template " / " with the on and off characters in its first and third places.
    std::strcpy(kit_extra_text, " / ");
    kit_extra_text[0] = static_cast<char>(f->on_char);
    kit_extra_text[2] = static_cast<char>(f->off_char);
    return 0;
}

// ---- Type 2: string -------------------------------------------------------------------------
int string_store(DataField* f, const char* text, void* variable) {
    auto* var = static_cast<char*>(variable);
    std::string out;
    // With DF_EDITABLE_ONLY the literals are dropped: 12-34 under the picture 99-99 is stored as
    // 1234. Without it the text goes in column by column.
    for (int i = 0; i < f->head.width; ++i)
        if (!(f->head.options & DF_EDITABLE_ONLY) || fld_editable(f, i)) out += text[i];
    if (!(f->head.options & DF_KEEP_TRAILING))
        while (!out.empty() && out.back() == ' ')
            out.pop_back();
    // The variable holds the field's width and its end: width + 1 bytes.
    std::memset(var, 0, static_cast<std::size_t>(f->head.width) + 1);
    // The bytes were zeroed before, so the value always ends with a zero byte, even when it fills
    // the whole width.
    std::memcpy(var, out.data(), out.size());
    return 1;
}

int string_format(DataField* f, const void* variable, char* text) {
    const char* var = static_cast<const char*>(variable);
    const int width = f->head.width;
    // At most `width` characters are read, so a longer value is cut and a missing end mark does no
    // harm within that length.
    std::string value(var, strnlen(var, static_cast<std::size_t>(width)));
    int editable = 0;
    for (int i = 0; i < width; ++i)
        if (fld_editable(f, i)) ++editable;
    // A value stored with its literals fills the whole field; one stored without them
    // fills the editable positions.
    if ((f->head.options & DF_LITERALS) && !(f->head.options & DF_EDITABLE_ONLY)) {
        // Value and field share their columns here: 12-34 fills columns 0, 1, 3 and 4, and the
        // dash in the value is passed over because the picture supplies its own.
        for (int i = 0; i < width && i < static_cast<int>(value.size()); ++i)
            if (fld_editable(f, i)) text[i] = value[static_cast<std::size_t>(i)];
        return 1;
    }
    // A value of blanks only has no first non-blank character; the whole value is then erased.
    if (f->head.options & DF_LTRIM)
        value.erase(0, value.find_first_not_of(' ') == std::string::npos
                           ? value.size()
                           : value.find_first_not_of(' '));
    // Trailing blanks go first, or they would count as text: "AB " in five editable positions
    // becomes "   AB".
    if (f->head.options & DF_RJUST) {
        while (!value.empty() && value.back() == ' ')
            value.pop_back();
        if (static_cast<int>(value.size()) < editable)
            value.insert(0, static_cast<std::size_t>(editable) - value.size(), ' ');
    }
    // Here the value has no column of its own for literals: 1234 under 99-99 puts 3 in column 3.
    // Positions behind a short value keep what the caller left there.
    std::size_t k = 0;
    for (int i = 0; i < width && k < value.size(); ++i)
        if (fld_editable(f, i)) text[i] = value[k++];
    return 1;
}

// Trailing blanks are removed so that a short bound and a field padded to its width compare as
// equal.
std::string trimmed(const char* s, int n) {
    std::string t(s, strnlen(s, static_cast<std::size_t>(n)));
    while (!t.empty() && t.back() == ' ')
        t.pop_back();
    return t;
}

int string_check(DataField* f, const char* text) {
    if (!f->range) return 1;
    const std::string t = trimmed(text, f->head.width);
    const std::string lo = f->range->min_text ? trimmed(f->range->min_text, 0x7FFF) : "";
    const std::string hi = f->range->max_text ? trimmed(f->range->max_text, 0x7FFF) : "";
    // The comparison goes character by character, not by number, so "10" comes before "9". A null
    // bound leaves that side open.
    if ((f->range->min_text && t < lo) || (f->range->max_text && t > hi)) {
        VAL_ERR = VE_RANGE;
        return 0;
    }
    return 1;
}

int string_range(DataField* f, const void* min, const void* max) {
    // The range record is allocated on the first call and reused by later ones.
    if (!f->range) {
        f->range = static_cast<FieldRange*>(mem_get(sizeof(FieldRange)));
        if (!f->range) return 0;
    }
    // Only the pointers are kept, so both strings must live as long as the field uses the range.
    f->range->min_text = static_cast<const char*>(min);
    f->range->max_text = static_cast<const char*>(max);
    return 1;
}

// ---- Type 5: 16-bit integer --------------------------------------------------------------
// The text without thousands separators, padded with blanks to the width.
std::string without_separators(const DataField* f, const char* text) {
    // The result is shorter by one character per separator: with a comma, "1,234" gives "1234".
    // number_syntax does not depend on the length.
    std::string t;
    for (int i = 0; i < f->head.width; ++i)
        if (text[i] != kit_separator) t += text[i];
    return t;
}

// The number syntax; *value gets the value when it passes.
int number_syntax(const std::string& t, long* value) {
    // Returns 0 or an error code. Text without digits, blank or with a lone sign, counts as 0.
    int signs = 0;
    bool seen_nonblank = false, seen_digit = false, blank_after_digit = false;
    bool negative = false;
    std::string digits;
    // Runs ahead of the main loop so that 1.5 is reported as a decimal point rather than as a
    // wrong character.
    for (char c : t) {
        if (c == kit_decimal_point) return VE_DECIMAL;
        if (c == 'E' || c == 'e') return VE_EXPONENT;
    }
    for (char c : t) {
        if (c == '+' || c == '-') {
            if (++signs > 1) return VE_SIGNS;
        }
    }
    for (char c : t) {
        if (c == '+' || c == '-') {
            // A sign must come before the first digit: "5-" fails here, while "  -5" passes
            // because blanks do not set seen_nonblank.
            if (seen_nonblank) return VE_SIGN_PLACE;
            negative = c == '-';
        } else if (c == ' ') {
            // Blanks may lead, follow, or stand between sign and digits, but a digit after such a
            // gap fails: "12  " is 12, "1 2" is an error.
            if (seen_digit) blank_after_digit = true;
            continue;
        } else if (ch_isdigit(c)) {
            if (blank_after_digit) return VE_DIGIT_BLANK;
            seen_digit = true;
            digits += c;
        } else {
            return VE_DIGIT_BLANK;
        }
        seen_nonblank = true;
    }
    // Leading zeros must not count towards the length: 000123 is three digits long. For zeros
    // only, find_first_not_of returns npos and min limits it to the size, so everything is erased.
    digits.erase(0, std::min(digits.find_first_not_of('0'), digits.size()));
    // Two strings of five digits compare like the numbers they stand for, so 32767 passes and
    // 32768 does not. The limit is applied without the sign, so the lowest value accepted is
    // -32767. It also keeps std::stol from overflowing.
    if (digits.size() > 5 || (digits.size() == 5 && digits > "32767")) return VE_RANGE;
    long v = digits.empty() ? 0 : std::stol(digits);
    *value = negative ? -v : v;
    return 0;
}

int int_check(DataField* f, const char* text) {
    long v = 0;
    const int err = number_syntax(without_separators(f, text), &v);
    // `v` is meaningful only when the syntax passed, hence the test of `err` first.
    if (!err && f->range && (v < f->range->min_value || v > f->range->max_value)) {
        VAL_ERR = VE_RANGE;
        return 0;
    }
    if (err) VAL_ERR = static_cast<std::int16_t>(err);
    return err ? 0 : 1;
}

int int_store(DataField* f, const char* text, void* variable) {
    long v = 0;
    // On a syntax error the variable keeps its old value, and VAL_ERR is not set here; reporting
    // is the task of int_check.
    if (number_syntax(without_separators(f, text), &v)) return 0;
    const auto value = static_cast<std::int16_t>(v);
    // Copied as bytes, because the target may be a plain character buffer, as in leave, without
    // the alignment of a 16-bit integer.
    std::memcpy(variable, &value, sizeof value);
    return 1;
}

std::string with_separators(const std::string& digits) {
    std::string out;
    const int n = static_cast<int>(digits.size());
    for (int i = 0; i < n; ++i) {
        // A separator goes in wherever a multiple of three digits remains: for 12345 that is
        // before the 3, giving 12,345. The sign must be left out of `digits`, or it would be
        // counted.
        if (i > 0 && (n - i) % 3 == 0) out += kit_separator;
        out += digits[static_cast<std::size_t>(i)];
    }
    return out;
}

int int_format(DataField* f, const void* variable, char* text) {
    std::int16_t value;
    std::memcpy(&value, variable, sizeof value);
    // Widened first, so that -32768 can be negated.
    const long v = value;
    const std::string digits = std::to_string(v < 0 ? -v : v);
    const std::string sign = v < 0 ? "-" : "";
    int editable = 0;
    for (int i = 0; i < f->head.width; ++i)
        if (fld_editable(f, i)) ++editable;
    std::string shown = sign + digits;
    if (f->head.options & DF_SEPARATORS) {
        const std::string grouped = sign + with_separators(digits);
        // Grouping is dropped when it does not fit: 12345 shows as 12,345 in six positions and as
        // 12345 in five.
        if (static_cast<int>(grouped.size()) <= editable) shown = grouped;
    }
    // The text is still untouched at this point, and callers take any result of 0 or less as
    // failure.
    if (static_cast<int>(shown.size()) > editable) return -1; // wider than the field
    shown.insert(0, static_cast<std::size_t>(editable) - shown.size(), ' ');
    std::size_t k = 0;
    for (int i = 0; i < f->head.width; ++i)
        if (fld_editable(f, i)) text[i] = shown[k++];
    return 1;
}

int int_range(DataField* f, const void* min, const void* max) {
    if (!f->range) {
        f->range = static_cast<FieldRange*>(mem_get(sizeof(FieldRange)));
        if (!f->range) return 0;
    }
    std::int16_t lo, hi;
    // Both bounds must point to 16-bit integers and are copied, so unlike in string_range the
    // caller's variables may go away afterwards.
    std::memcpy(&lo, min, sizeof lo);
    std::memcpy(&hi, max, sizeof hi);
    f->range->min_value = lo;
    f->range->max_value = hi;
    return 1;
}

} // namespace

PictureEntry fld_pictures[] = {
    {'X', pic_any_printable}, {'A', pic_letter_or_blank}, {'9', pic_digit_sign},
    {'#', pic_number},        {'!', pic_upper},           {'@', pic_number},
    {'Z', pic_any_key},       {'U', pic_digit_or_blank},  {KEY_FREE, nullptr},
    {KEY_FREE, nullptr},      {KEY_END, nullptr},
};

const PictureEntry* fld_picture_entry(int picture_char) {
    // Free rows carry this code, so it must not match as a picture character.
    if (picture_char == KEY_FREE) return nullptr;
    // The first row with a check function wins, and the scan relies on the closing KEY_END row.
    for (const PictureEntry* e = fld_pictures; e->ch != KEY_END; ++e)
        if (e->ch == picture_char && e->check) return e;
    return nullptr;
}

namespace {
// The index is the type number, so the empty rows must stay in place to keep string at 2 and
// integer at 5. Having no FT tag, they are refused by fld_type.
constexpr FieldType FT_DEFAULTS[FT_SLOTS] = {
    {{'F', 'T'}, check_store, check_format, check_check, 0, 1, 1, 0, 0, "XA!Z", nullptr, 1},
    {},
    {{'F', 'T'},
     string_store,
     string_format,
     string_check,
     2,
     0,
     0,
     static_cast<std::int16_t>(sizeof(FieldRange)),
     0,
     "XA9#!@ZU",
     string_range,
     10},
    {},
    {},
    {{'F', 'T'},
     int_store,
     int_format,
     int_check,
     5,
     2,
     6,
     static_cast<std::int16_t>(sizeof(FieldRange)),
     DF_FIRST_CLEARS | DF_RJUST,
     "9U",
     int_range,
     6},
    {},
    {},
    {},
    {},
    {},
    {},
};
} // namespace

FieldType fld_types[FT_SLOTS];

void fld_types_reset() {
    std::copy(std::begin(FT_DEFAULTS), std::end(FT_DEFAULTS), fld_types);
}

namespace {
const int fld_types_ready = (fld_types_reset(), 0);
}

const FieldType* fld_type(int type) {
    if (type < 0 || type >= FT_SLOTS) return nullptr;
    const FieldType* t = &fld_types[type];
    // Callers may use store and format of a returned type without testing them; picture_set may
    // still be null, and fld_editable tests it.
    if (t->tag[0] != 'F' || t->tag[1] != 'T' || !t->store || !t->format) return nullptr;
    return t;
}

int fld_longest_text() {
    int longest = 0;
    for (const FieldType& t : fld_types)
        if (t.tag[0] == 'F' && t.tag[1] == 'T') longest = std::max<int>(longest, t.longest);
    return longest;
}

bool fld_toggle_on(const DataField* f, const char* text) {
    const std::size_t n = std::strlen(f->toggle->on);
    // The rest of the field must be blank: with the word On in four columns, "On  " is on and
    // "Once" is not. f->toggle must not be null.
    return std::strncmp(text, f->toggle->on, n) == 0 &&
           std::all_of(text + n, text + f->head.width, [](char c) { return c == ' '; });
}

bool fld_editable(const DataField* f, int pos) {
    if (pos < 0 || pos >= f->head.width || !f->picture) return false;
    // An on/off field counts as having one editable position, its first, so loops over positions
    // see it as a single place.
    if (f->toggle) return pos == 0;
    const FieldType* t = fld_type(f->head.type);
    // The character is tested for zero first, since strchr would find a zero byte at the end of
    // the set and call the position editable.
    return t && t->picture_set && f->picture[pos] &&
           std::strchr(t->picture_set, f->picture[pos]) != nullptr;
}
