/*
 * Converts between code page 437 bytes and Unicode in both directions, with UTF-8 as the text
 * form. CP437_TO_UNICODE is the single source: the byte-to-text functions index it and hand the
 * code point to utf8_append, while the way back searches a sorted reverse table built from it on
 * first use. utf8_to_cp437 walks its input with utf8_decode and looks up each code point with
 * cp437_from_unicode. The only shared state is constant once built.
 */
#include "kit/platform/cp437.h"

#include <algorithm>
#include <array>
#include <utility>

namespace plat {

// Indexed by the byte itself, so the order of the entries is the mapping. The extern declaration
// in the header gives this const array external linkage.
const char32_t CP437_TO_UNICODE[256] = {
    // 00h-1Fh: picture glyphs
    0x0000, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022, //
    0x25D8, 0x25CB, 0x25D9, 0x2642, 0x2640, 0x266A, 0x266B, 0x263C, //
    0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7, 0x25AC, 0x21A8, //
    0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC, //
    // 20h-7Eh: ASCII; 7Fh: house
    0x0020, 0x0021, 0x0022, 0x0023, 0x0024, 0x0025, 0x0026, 0x0027, //
    0x0028, 0x0029, 0x002A, 0x002B, 0x002C, 0x002D, 0x002E, 0x002F, //
    0x0030, 0x0031, 0x0032, 0x0033, 0x0034, 0x0035, 0x0036, 0x0037, //
    0x0038, 0x0039, 0x003A, 0x003B, 0x003C, 0x003D, 0x003E, 0x003F, //
    0x0040, 0x0041, 0x0042, 0x0043, 0x0044, 0x0045, 0x0046, 0x0047, //
    0x0048, 0x0049, 0x004A, 0x004B, 0x004C, 0x004D, 0x004E, 0x004F, //
    0x0050, 0x0051, 0x0052, 0x0053, 0x0054, 0x0055, 0x0056, 0x0057, //
    0x0058, 0x0059, 0x005A, 0x005B, 0x005C, 0x005D, 0x005E, 0x005F, //
    0x0060, 0x0061, 0x0062, 0x0063, 0x0064, 0x0065, 0x0066, 0x0067, //
    0x0068, 0x0069, 0x006A, 0x006B, 0x006C, 0x006D, 0x006E, 0x006F, //
    0x0070, 0x0071, 0x0072, 0x0073, 0x0074, 0x0075, 0x0076, 0x0077, //
    0x0078, 0x0079, 0x007A, 0x007B, 0x007C, 0x007D, 0x007E, 0x2302, //
    // 80h-FFh: accented letters, box drawing, blocks, Greek and mathematics
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7, //
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5, //
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9, //
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192, //
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA, //
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB, //
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556, //
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510, //
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F, //
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567, //
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B, //
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580, //
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4, //
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229, //
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248, //
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0, //
};

namespace {

struct ReverseEntry {
    char32_t cp;
    unsigned char byte;
};

// Code points 80h and up, sorted, for a binary search.
struct ReverseTable {
    // Room for all 256 bytes plus the two look-alikes. Only 160 bytes have glyphs at 80h and up
    // (01h-1Fh, 7Fh, 80h-FFh), so count ends at 162 and the rest stay zero.
    std::array<ReverseEntry, 256 + 2> entries{};
    std::size_t count = 0;
    ReverseTable() {
        for (int b = 0; b < 256; ++b)
            if (CP437_TO_UNICODE[b] >= 0x80)
                entries[count++] = {CP437_TO_UNICODE[b], (unsigned char)b};
        entries[count++] = {0x03B2, 0xE1}; // Greek small beta looks like the PC's E1h
        entries[count++] = {0x03BC, 0xE6}; // Greek small mu, as the micro sign E6h
        // Sorts the filled part only: the zero entries behind it would otherwise move to the front
        // and push real ones beyond count.
        std::sort(entries.begin(), entries.begin() + count,
                  [](const ReverseEntry& a, const ReverseEntry& b) { return a.cp < b.cp; });
    }
};

// The function-local static is built once, at the first lookup, and its initialisation is
// thread-safe.
const ReverseTable& reverse_table() {
    static const ReverseTable table;
    return table;
}

} // namespace

std::string cp437_char_utf8(unsigned char c) {
    std::string out;
    utf8_append(&out, CP437_TO_UNICODE[c]);
    return out;
}

std::string cp437_to_utf8(std::string_view cp437) {
    std::string out;
    // A lower bound, since a glyph takes one to three bytes of UTF-8.
    out.reserve(cp437.size());
    // The loop variable must be unsigned: as a signed char, bytes from 80h up would give negative
    // indexes.
    for (unsigned char c : cp437)
        utf8_append(&out, CP437_TO_UNICODE[c]);
    return out;
}

int cp437_from_unicode(char32_t cp) {
    if (cp < 0x80) return static_cast<int>(cp);
    const ReverseTable& t = reverse_table();
    auto end = t.entries.begin() + t.count;
    auto it = std::lower_bound(t.entries.begin(), end, cp,
                               [](const ReverseEntry& e, char32_t v) { return e.cp < v; });
    // lower_bound stops at the first entry not below cp, so equality must be checked: U+20AC,
    // which has no entry, lands on U+2190.
    if (it != end && it->cp == cp) return it->byte;
    return -1;
}

// The view must not point into *out, which is cleared before anything is read.
bool utf8_to_cp437(std::string_view utf8, std::string* out, char fallback) {
    out->clear();
    bool lossless = true;
    std::size_t pos = 0;
    while (pos < utf8.size()) {
        char32_t cp = 0;
        int used = utf8_decode(utf8.substr(pos), &cp);
        if (used <= 0) { // malformed or cut short: one byte becomes the fallback
            out->push_back(fallback);
            lossless = false;
            // Advancing one byte lets decoding resume at the next lead byte. A cut-off E2 82
            // therefore yields two fallbacks, while the complete E2 82 AC (U+20AC) yields one.
            ++pos;
            continue;
        }
        pos += static_cast<std::size_t>(used);
        int b = cp437_from_unicode(cp);
        if (b < 0) {
            out->push_back(fallback);
            lossless = false;
        } else {
            out->push_back(static_cast<char>(b));
        }
    }
    return lossless;
}

int utf8_sequence_length(unsigned char lead) {
    if (lead < 0x80) return 1;
    if (lead >= 0xC2 && lead <= 0xDF) return 2;
    if (lead >= 0xE0 && lead <= 0xEF) return 3;
    if (lead >= 0xF0 && lead <= 0xF4) return 4;
    return 0; // continuation byte, overlong lead C0h/C1h, or F5h-FFh
}

// *cp is written only on success.
int utf8_decode(std::string_view in, char32_t* cp) {
    if (in.empty()) return 0;
    auto lead = static_cast<unsigned char>(in[0]);
    int len = utf8_sequence_length(lead);
    if (len == 0) return -1;
    if (len == 1) {
        *cp = lead;
        return 1;
    }
    // Keeps the lead's payload bits: masks 1Fh, 0Fh and 07h for lengths 2, 3 and 4. For E2 98 BA
    // the value goes 2h, 98h, 263Ah.
    char32_t value = lead & (0xFF >> (len + 1));
    for (int i = 1; i < len; ++i) {
        // Checked byte by byte, so a bad byte already present wins over a missing one: E2 41 gives
        // -1, E2 98 gives 0.
        if (static_cast<std::size_t>(i) >= in.size()) return 0;
        auto c = static_cast<unsigned char>(in[i]);
        if ((c & 0xC0) != 0x80) return -1;
        value = (value << 6) | (c & 0x3F);
        // Reject overlong and out-of-range forms as soon as the second byte tells.
        if (i == 1) {
            // E0 9F BF would be U+07FF, which fits in two bytes.
            if (len == 3 && lead == 0xE0 && c < 0xA0) return -1;
            if (len == 3 && lead == 0xED && c >= 0xA0) return -1; // surrogates
            // F0 8F BF BF would be U+FFFF, which fits in three bytes.
            if (len == 4 && lead == 0xF0 && c < 0x90) return -1;
            // F4 90 80 80 would be 110000h, just past the last code point.
            if (len == 4 && lead == 0xF4 && c >= 0x90) return -1;
        }
    }
    *cp = value;
    return len;
}

// Picks the shortest form by range and does not check cp, so the caller must pass a valid code
// point. U+00E9 becomes C3 A9 and U+2588 becomes E2 96 88.
void utf8_append(std::string* out, char32_t cp) {
    if (cp < 0x80) {
        out->push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out->push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out->push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out->push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out->push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out->push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        out->push_back(static_cast<char>(0xF0 | (cp >> 18)));
        out->push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        out->push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out->push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

} // namespace plat
