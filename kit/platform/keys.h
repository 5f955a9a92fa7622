// Terminal input decoded into the kit's key codes. The decoder is a pure function of the
// bytes and the time between them, so tests feed it bytes and a clock.
#pragma once

#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace plat {

// Key codes the kit uses (a character 1-255, or the negative BIOS scan code).
namespace key {
constexpr int BACKSPACE = 8, TAB = 9, ENTER = 13, ESC = 27, SPACE = 32;
constexpr int SHIFT_TAB = -15;
constexpr int F1 = -59, F10 = -68;             // F1..F10 = -59..-68
constexpr int SHIFT_F1 = -84, SHIFT_F10 = -93; // -84..-93
constexpr int CTRL_F1 = -94, CTRL_F10 = -103;  // -94..-103
constexpr int ALT_F1 = -104, ALT_F10 = -113;   // -104..-113
constexpr int HOME = -71, UP = -72, PGUP = -73, LEFT = -75, RIGHT = -77, END = -79, DOWN = -80,
              PGDN = -81, INS = -82, DEL = -83;
constexpr int CTRL_LEFT = -115, CTRL_RIGHT = -116, CTRL_END = -117, CTRL_PGDN = -118,
              CTRL_HOME = -119, CTRL_PGUP = -132;
// F11 and F12 of the enhanced keyboard, plain and with Shift, Ctrl, Alt.
constexpr int F11 = -133, F12 = -134, SHIFT_F11 = -135, SHIFT_F12 = -136, CTRL_F11 = -137,
              CTRL_F12 = -138, ALT_F11 = -139, ALT_F12 = -140;
constexpr int CTRL_AT = -3; // Ctrl-@ / Ctrl-Space: the NUL byte
constexpr int BREAK = 0;    // the empty key Ctrl-Break leaves
} // namespace key

// Alt+letter: the letter's PC scan code, negated (Alt-A = -30). 0 when not a letter.
int alt_letter_code(char letter);

// Name of a key code for people ("F1", "Shift-F3", "Alt-A", "Ctrl-PgUp", "'a'", "Enter").
// A character 128-255 is named by its code page 437 byte between quotes, so the name can be
// written into a window as it stands.
std::string key_name(int code);

// One escape sequence known to the decoder, from terminfo or the xterm fallbacks.
struct KeySequence {
    std::string bytes;
    int code;
};

class KeyDecoder {
  public:
    // Starts with the common xterm sequences; add_sequence adds (or overrides) one,
    // e.g. from terminfo's kf13, kLFT5, ...
    KeyDecoder();
    void add_sequence(std::string_view bytes, int code);
    void set_esc_delay_ms(int ms); // ESCDELAY, default 25

    // Feeds one byte received at time `now_ms`. Decoding happens in next(), so the bytes of
    // one read are all seen before a sequence is judged; bytes still pending from before a
    // gap of the whole delay are judged first, without this one.
    void feed(std::uint8_t byte, std::int64_t now_ms);
    // The next decoded key, if one is complete at time `now_ms` (a lone Esc completes
    // once esc_delay has passed without a following byte).
    std::optional<int> next(std::int64_t now_ms);
    // Milliseconds until a pending Esc resolves, or -1 when nothing is pending.
    int pending_timeout_ms(std::int64_t now_ms) const;
    // How many typed characters were refused since the last call (UTF-8 without a code
    // page 437 form, malformed UTF-8); the caller sounds the error tone for them.
    int take_refused();
    // Forgets bytes not yet decoded and keys not yet taken.
    void clear();

  private:
    // Decodes what the pending bytes allow at `now_ms`.
    void decode(std::int64_t now_ms);
    // Length of the longest known sequence that starts `p`, 0 when none; *code gets its
    // key. *longer tells whether `p` is a proper prefix of a longer sequence.
    std::size_t match(std::string_view p, int* code, bool* longer) const;

    std::vector<KeySequence> sequences_;
    std::string pending_; // bytes received, not yet decoded
    std::int64_t pending_since_ = 0;
    int esc_delay_ms_ = 25;
    std::deque<int> ready_; // decoded keys waiting to be taken
    int refused_ = 0;
};

// The decoder's built-in xterm sequences (what KeyDecoder starts with).
const std::vector<KeySequence>& xterm_key_sequences();

// The terminfo capability names for the kit's keys, with their key codes; the terminal
// backend adds the sequences its terminal reports for them.
struct TerminfoKey {
    const char* name;
    int code;
};
const std::vector<TerminfoKey>& terminfo_keys();

} // namespace plat
