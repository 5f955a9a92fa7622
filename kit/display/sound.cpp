// Tones, delays and the BIOS tick count.
#include <algorithm>
#include <cstdint>

#include "kit/display/video.h"
#include "kit/platform/clock.h"
#include "kit/platform/display.h"

namespace {

constexpr int FREQ_MIN = 40, FREQ_MAX = 20000;

} // namespace

std::uint32_t sys_ticks() {
    return plat::clock_ticks();
}

void snd_tone(int duration, int freq) {
    if (duration == -1 || freq == -1) {
        plat::display_beep();
        return;
    }
    if (duration < 1 || freq < 1) return;
    freq = std::clamp(freq, FREQ_MIN, FREQ_MAX);
    plat::display_tone(duration, freq);
    tm_delay(duration);
}

// The screen is made current before the wait, so what was drawn shows while it lasts.
int tm_delay(std::int32_t hundredths) {
    if (hundredths < plat::CLOCK_DELAY_MIN) return 1;
    vid_flush();
    plat::clock_delay(hundredths);
    return 1;
}
