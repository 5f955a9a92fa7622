// Feeds arbitrary bytes to the key decoder with arbitrary gaps between them and checks
// that every key it gives is a kit key code, that it never holds back bytes once the Esc
// delay has passed, and that it keeps up (no byte needs more than a bounded amount of work).
//
// Input: byte 0 the Esc delay (0-63 ms); then pairs of (gap, byte): the gap byte's low
// 7 bits are milliseconds since the previous byte, its top bit asks for the keys before
// the byte is fed (a new read from the terminal).
#include "kit/platform/keys.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

// Every code the decoder may give: characters 1-255, the empty key of Ctrl-Break, Ctrl-@,
// and the scan codes of the kit's keys.
bool valid_code(int code) {
    using namespace plat::key;
    if (code >= 1 && code <= 255) return true;
    if (code == BREAK || code == CTRL_AT || code == SHIFT_TAB) return true;
    if (code <= F1 && code >= F10) return true;
    if (code <= SHIFT_F1 && code >= ALT_F10) return true; // Shift, Ctrl and Alt F1-F10
    if (code <= F11 && code >= ALT_F12) return true;      // F11 and F12 with modifiers
    switch (code) {
    case HOME:
    case UP:
    case PGUP:
    case LEFT:
    case RIGHT:
    case END:
    case DOWN:
    case PGDN:
    case INS:
    case DEL:
    case CTRL_LEFT:
    case CTRL_RIGHT:
    case CTRL_END:
    case CTRL_PGDN:
    case CTRL_HOME:
    case CTRL_PGUP:
        return true;
    default:
        break;
    }
    for (char c = 'A'; c <= 'Z'; ++c)
        if (code == plat::alt_letter_code(c)) return true;
    return false;
}

void drain(plat::KeyDecoder& d, std::int64_t now, std::size_t* keys) {
    while (auto k = d.next(now)) {
        if (!valid_code(*k)) std::abort();
        ++*keys;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    plat::KeyDecoder d;
    const int delay = data[0] & 0x3F;
    d.set_esc_delay_ms(delay);
    std::int64_t now = 0;
    std::size_t fed = 0, keys = 0;
    for (std::size_t i = 1; i + 1 < size; i += 2) {
        now += data[i] & 0x7F;
        if (data[i] & 0x80) drain(d, now, &keys);
        d.feed(data[i + 1], now);
        ++fed;
    }
    drain(d, now, &keys);
    // Once the delay has passed with no new byte, nothing may stay pending.
    now += delay;
    drain(d, now, &keys);
    if (d.pending_timeout_ms(now) != -1) std::abort();
    // No byte gives more than one key.
    if (keys > fed) std::abort();
    d.take_refused();
    return 0;
}
