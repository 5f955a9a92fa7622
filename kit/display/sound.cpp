// Tones, delays and the BIOS tick count.
#include <algorithm>
#include <cstdint>

#include "kit/display/video.h"
#include "kit/platform/clock.h"
#include "kit/platform/display.h"

namespace {

constexpr int FREQ_MIN = 40, FREQ_MAX = 20000;
constexpr std::int64_t MS_PER_TICK_X10 = 549; // 54.9 ms per tick
constexpr int MAX_SLEEP_MS = 1000;            // look at the clock again at least this often

void sleep_ticks(std::uint32_t ticks) {
    std::int64_t ms = (static_cast<std::int64_t>(ticks) * MS_PER_TICK_X10 + 9) / 10;
    plat::clock_sleep_ms(static_cast<int>(std::clamp<std::int64_t>(ms, 1, MAX_SLEEP_MS)));
}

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

int tm_delay(std::int32_t hundredths) {
    if (hundredths < 5) return 1;
    vid_flush();
    const std::uint32_t day = plat::TICKS_PER_DAY;
    auto ticks = static_cast<std::uint32_t>(static_cast<std::int64_t>(hundredths) * 100 / 549);
    std::uint32_t start = sys_ticks();
    std::uint64_t sum = static_cast<std::uint64_t>(start) + ticks;
    // A delay of more than a day waits until the same time of day, like the BIOS count.
    auto target = static_cast<std::uint32_t>(sum % day);
    std::uint32_t now = start;
    if (target < start) {
        // The target lies after midnight: first wait for the count to wrap.
        while ((now = sys_ticks()) >= start)
            sleep_ticks(day - now);
    }
    // Done when the count passes the target. When the target was not wrapped, a count that
    // drops below the start has passed midnight and so the target as well: without this the
    // wait for a target at the day's last tick would last another day.
    bool wrapped = target < start;
    for (;;) {
        now = sys_ticks();
        if (now > target || (!wrapped && now < start)) break;
        sleep_ticks(target - now + 1);
    }
    return 1;
}
