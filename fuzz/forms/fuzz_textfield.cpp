// Runs a form holding text fields on the headless display with an arbitrary key sequence
// and checks, after every key, the invariants of each field: the lines in use (the memory
// file's row and selection counts) between 1 and the line count, every line slot holding
// one of the field's own row headers with a NUL-ended text no longer than the line width,
// the two slots behind the lines null, and the cursor inside the line width, the lines in
// use and the window. At the end the text is read back into a buffer of exactly line count x (line
// width + 1) bytes, and the bound variable (its size is part of the input) must still be
// NUL-ended inside its size.
//
// Input: byte 0 window height (1-6), byte 1 window width (1-20), byte 2 line count (1-8),
// byte 3 line width (1-16), byte 4 options (bit 0 no word wrap, bit 1 line breaks, bit 2
// start in insert mode, bit 3 display only, bit 4 a second, one-line field, bit 5 a form
// with a virtual screen, bit 6 horizontal step 3, bit 7 vertical step 2), byte 5 the
// variable's size (1-256), byte 6 the field's place (low 4 bits: column / 5 + 2, high 4
// bits: row + 2; the window may reach past the form and the screen on every side), byte 7
// the length n of the variable's text, then n text bytes (byte 0x0A is a line break, bytes
// below 0x20 become blanks), then one key per byte.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <set>
#include <vector>

#include "kit/display/kit.h"
#include "kit/forms/form.h"
#include "kit/forms/textedit.h"
#include "kit/forms/textfield.h"
#include "kit/platform/clock.h"
#include "kit/platform/display.h"
#include "kit/platform/keys.h"

namespace {

namespace key = plat::key;

constexpr int CHECK_KEY = key::F12;

// The keys a field takes (editing, movement, Ins, Shift-F3); Tab and Shift-Tab move between
// the fields; no key leaves the form, so every key of the input reaches a field.
const int SPECIAL[] = {
    key::BACKSPACE,    key::DEL,        key::SHIFT_F1 - 5, key::CTRL_F1 - 5, key::F1 - 5,
    key::SHIFT_F1 - 2, key::HOME,       key::END,          key::LEFT,        key::RIGHT,
    key::CTRL_LEFT,    key::CTRL_RIGHT, key::UP,           key::DOWN,        key::PGUP,
    key::PGDN,         key::CTRL_PGUP,  key::CTRL_PGDN,    key::ENTER,       key::F1 - 3,
    key::SHIFT_F1 - 3, key::F1 - 4,     key::INS,          key::TAB,         key::SHIFT_TAB,
    key::F1 - 8, // F9: no binding, an error tone
};
constexpr int SPECIALS = sizeof SPECIAL / sizeof SPECIAL[0];

int key_of(std::uint8_t b) {
    if (b < 0xA0) return "  abcdefghijklmnopqrstuvwxyz0123*"[b % 33]; // mostly letters, blanks
    return SPECIAL[(b - 0xA0) % SPECIALS];
}

std::vector<TextField*> fields;

void check(const TextField* tf) {
    const MemFile& mf = tf->mf;
    const int n = tf->lines, rw = tf->line_width;
    if (mf.row_count != mf.sel_count || mf.sel_count < 1 || mf.sel_count > n) std::abort();
    if (mf.row_limit != n + 1 || mf.row_width != rw) std::abort();
    std::set<const MemRow*> seen;
    const auto* lo = reinterpret_cast<const unsigned char*>(tf);
    for (int i = 0; i < n; ++i) {
        const MemRow* r = mf.rows[i];
        if (!r || !seen.insert(r).second) std::abort();
        if (r->length < 0 || r->length > rw) std::abort();
        if (std::strlen(r->text) != static_cast<std::size_t>(r->length)) std::abort();
        if (reinterpret_cast<const unsigned char*>(r->text) < lo) std::abort();
    }
    if (mf.rows[n] || mf.rows[n + 1]) std::abort();
    const Window& w = tf->ed.window;
    if (ted::cur_col(tf) < 0 || ted::cur_col(tf) >= rw) std::abort();
    if (ted::cur_line(tf) < 0 || ted::cur_line(tf) >= mf.sel_count) std::abort();
    // A window reaching past its target is clipped to it (to one cell at least).
    if (w.cur_row < 0 || w.cur_row > std::max(w.bottom - w.top, 0)) std::abort();
    if (w.cur_col < 0 || w.cur_col > std::max(w.right - w.left, 0)) std::abort();
    if (w.org_row < 0 || w.org_col < 0) std::abort();
}

int check_all(Form*) {
    for (const TextField* tf : fields)
        check(tf);
    return 1;
}

std::uint32_t ticks = 0;
std::uint32_t fake_ticks() {
    return ticks;
}
void fake_sleep(int) {
    ticks = (ticks + 1) % plat::TICKS_PER_DAY;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 8) return 0;
    const int height = data[0] % 6 + 1, width = data[1] % 20 + 1;
    const int lines = data[2] % 8 + 1, line_width = data[3] % 16 + 1;
    const std::uint8_t opt = data[4];
    const std::size_t var_size = data[5] + 1u;
    const int place_col = ((data[6] & 0x0F) - 2) * 5, place_row = (data[6] >> 4) - 2;
    std::size_t at = 8;
    const std::size_t text_len = std::min<std::size_t>(data[7], size - at);
    std::vector<char> var(var_size, '\0');
    for (std::size_t i = 0; i < text_len && i + 1 < var_size; ++i) {
        const auto c = static_cast<char>(data[at + i]);
        var[i] = c == '\n' || static_cast<unsigned char>(c) >= 0x20 ? c : ' ';
    }
    at += text_len;

    forms_reset_state();
    forms_install();
    kit_test_start(25, 80);
    plat::clock_set_source(fake_ticks);
    plat::clock_set_sleeper(fake_sleep);
    key_bind(CHECK_KEY, kit_keytables[KT_APP], check_all);

    const bool vscreen = opt & 0x20;
    Form* form = vscreen ? fm_def(-1, -1, 0, 0, 10, 30, 1, wn_single, 24, 60)
                         : fm_def(-1, -1, 0, 0, 12, 40, 1, wn_single, 0, 0);
    if (!form) std::abort();
    fields.clear();
    const int row = (vscreen ? 12 : 0) + place_row, col = 1 + place_col;
    TextField* tf = tf_def(form, row, col, height, width, lines, line_width);
    if (!tf) std::abort();
    tf_bind(tf, var.data(), var.size());
    std::uint32_t extra = 0;
    if (opt & 0x01) extra |= TF_NO_WRAP;
    if (opt & 0x02) extra |= TF_LINE_BREAKS;
    if (opt & 0x08) extra |= DF_DISPLAY_ONLY;
    tf->ed.head.options |= extra;
    tf->ed.window.hstep = (opt & 0x40) ? 3 : 0;
    tf->ed.window.vstep = (opt & 0x80) ? 2 : 0;
    fields.push_back(tf);
    std::vector<char> other(var_size, '\0');
    if (opt & 0x10) {
        TextField* one = tf_def(form, row + 7, col, 1, width, lines, line_width);
        if (!one) std::abort();
        tf_bind(one, other.data(), other.size());
        one->ed.head.options |= extra;
        fields.push_back(one);
    }

    std::vector<int> keys;
    if (opt & 0x04) keys.push_back(key::INS);
    keys.push_back(CHECK_KEY);
    for (; at < size; ++at) {
        keys.push_back(key_of(data[at]));
        keys.push_back(CHECK_KEY);
    }
    keys.push_back(key::F10); // accept: every changed field is stored
    plat::headless_push_keys(keys);
    if (fm_up(form) != 1) std::abort();
    fm_loop(form, 0);
    int left = 0;
    while (plat::display_peekkey(&left))
        plat::display_getkey();

    for (std::size_t i = 0; i < fields.size(); ++i) {
        check(fields[i]);
        std::vector<char> buf(static_cast<std::size_t>(lines) * (line_width + 1u), '\0');
        if (mf_gettext(static_cast<int>(i), form, buf.data()) != 1) std::abort();
        if (std::strlen(buf.data()) >= buf.size()) std::abort();
    }
    if (std::memchr(var.data(), '\0', var.size()) == nullptr) std::abort();
    if (std::memchr(other.data(), '\0', other.size()) == nullptr) std::abort();

    fields.clear();
    while (fm_list)
        fm_free(fm_list);
    plat::clock_set_source(nullptr);
    plat::clock_set_sleeper(nullptr);
    forms_reset_state();
    kit_test_reset();
    return 0;
}
