// The headless display: memory only. Tests read the screen back and script the keys.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>

#include "kit/platform/cp437.h"
#include "kit/platform/display.h"
#include "kit/platform/display_backend.h"

namespace plat {

namespace {

// Keeps a display wholly in memory, so that a test can feed keys in and read the results back.
// Pushed keys wait in a queue that getkey empties from the front, while tones and text are
// appended to logs. These records sit in one static object; cells, size and cursor live in the
// shared DisplayState, which the screen readers index directly, so no flush is needed before
// reading. Opening clears the records, so keys have to be pushed after it.
struct Headless {
    std::deque<int> script;
    std::vector<ToneRecord> tones;
    std::string text_log;
};

Headless& hl() {
    static Headless h;
    return h;
}

void reset_records() {
    hl().script.clear();
    hl().tones.clear();
    hl().text_log.clear();
}

bool open_headless(detail::DisplayState&, std::string*) {
    reset_records();
    return true;
}

// The records stay as they are, so tones and text can still be read after closing, until the next
// open.
void close_headless() {}
void flush_headless(const detail::DisplayState&) {}

void tone_headless(int duration_cs, int freq_hz) {
    hl().tones.push_back({duration_cs, freq_hz});
}

int getkey_headless(const detail::DisplayState&) {
    if (hl().script.empty()) {
        std::fflush(stdout);
        std::fputs("headless display: a key was read from an empty key script\n", stderr);
        std::fflush(stderr);
        // _Exit runs no exit handlers and flushes no streams, hence the explicit flushes before
        // it.
        std::_Exit(3);
    }
    int code = hl().script.front();
    hl().script.pop_front();
    return code;
}

bool peekkey_headless(const detail::DisplayState&, int* code) {
    // An empty script just means no key here, so a polling loop does not end the run as getkey
    // would.
    if (hl().script.empty()) return false;
    *code = hl().script.front();
    return true;
}

void text_headless(std::string_view text) {
    hl().text_log.append(text);
}

const detail::DisplayState& state() {
    return detail::display_state();
}

bool inside(int row, int col) {
    const DisplayInfo& i = state().info;
    return row >= 0 && row < i.rows && col >= 0 && col < i.cols;
}

} // namespace

namespace detail {
const BackendOps headless_ops = {open_headless,   close_headless,   flush_headless, tone_headless,
                                 getkey_headless, peekkey_headless, text_headless};
} // namespace detail

void headless_open(int rows, int cols) {
    display_close();
    detail::DisplayState& s = detail::display_state();
    s.backend = Backend::headless;
    const char* mono = std::getenv("TW_MONO");
    s.info.mono = mono && std::strcmp(mono, "1") == 0;
    // Each dimension falls back by itself: headless_open(0, 132) gives 25 x 132.
    detail::display_reset_cells(rows > 0 ? rows : 25, cols > 0 ? cols : 80);
    s.cursor_row = 0;
    s.cursor_col = 0;
    s.shape_start = s.info.mono ? 0x0B : 0x06;
    s.shape_end = s.info.mono ? 0x0C : 0x07;
    reset_records();
    s.open = true;
}

void headless_push_keys(const std::vector<int>& keys) {
    hl().script.insert(hl().script.end(), keys.begin(), keys.end());
}

std::string headless_row_text(int row) {
    std::string out;
    const DisplayInfo& i = state().info;
    if (row < 0 || row >= i.rows) return out;
    for (int col = 0; col < i.cols; ++col) {
        std::uint8_t c = headless_char(row, col);
        out += c == 0 ? std::string(" ") : cp437_char_utf8(c);
    }
    return out;
}

std::vector<std::string> headless_screen() {
    std::vector<std::string> rows;
    for (int r = 0; r < state().info.rows; ++r)
        rows.push_back(headless_row_text(r));
    return rows;
}

std::uint8_t headless_attr(int row, int col) {
    if (!inside(row, col)) return 0;
    // Two bytes per cell, attribute second: row 2, column 5 of 80 is (160 + 5) * 2 + 1 = 331.
    return state().cells[(static_cast<std::size_t>(row) * state().info.cols + col) * 2 + 1];
}

std::uint8_t headless_char(int row, int col) {
    if (!inside(row, col)) return 0;
    return state().cells[(static_cast<std::size_t>(row) * state().info.cols + col) * 2];
}

// The reference is to the live list: later tones extend it and a reopen empties it.
const std::vector<ToneRecord>& headless_tones() {
    return hl().tones;
}

std::string headless_text_log() {
    return hl().text_log;
}

} // namespace plat
