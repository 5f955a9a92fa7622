// Terminal input decoded into the kit's key codes. The decoder is a pure function of the
// bytes and the time between them, so tests feed it bytes and a clock.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <deque>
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
constexpr int BREAK = 0; // the empty key Ctrl-Break leaves
} // namespace key

// Alt+letter: the letter's PC scan code, negated (Alt-A = -30). 0 when not a letter.
int alt_letter_code(char letter);

// Name of a key code for people ("F1", "Shift-F3", "Alt-A", "Ctrl-PgUp", "'a'", "Enter").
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

    // Feeds one byte received at time `now_ms`.
    void feed(std::uint8_t byte, std::int64_t now_ms);
    // The next decoded key, if one is complete at time `now_ms` (a lone Esc completes
    // once esc_delay has passed without a following byte).
    std::optional<int> next(std::int64_t now_ms);
    // Milliseconds until a pending Esc resolves, or -1 when nothing is pending.
    int pending_timeout_ms(std::int64_t now_ms) const;

  private:
    std::vector<KeySequence> sequences_;
    std::string pending_;          // bytes received, not yet decoded
    std::int64_t pending_since_ = 0;
    int esc_delay_ms_ = 25;
    std::deque<int> ready_;        // decoded keys waiting to be taken
};

} // namespace plat
