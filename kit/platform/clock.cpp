// The BIOS tick count from the host's local time, and sleeping.
#include "kit/platform/clock.h"

#include <algorithm>
#include <cerrno>
#include <ctime>

namespace plat {

namespace {

// The PC timer runs at 1193180 Hz and ticks every 65536 counts.
constexpr unsigned long long kTimerHz = 1193180;
constexpr unsigned long long kTimerDivisor = 65536;

std::uint32_t host_ticks() {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    std::tm local{};
    time_t secs = now.tv_sec;
    localtime_r(&secs, &local);
    long long since_midnight = local.tm_hour * 3600LL + local.tm_min * 60 + local.tm_sec;
    return clock_ticks_at(since_midnight, now.tv_nsec);
}

void host_sleep(int ms) {
    if (ms <= 0) return;
    timespec left{ms / 1000, static_cast<long>(ms % 1000) * 1000000L};
    while (nanosleep(&left, &left) != 0 && errno == EINTR) {
    }
}

TickSource g_source = nullptr;
Sleeper g_sleeper = nullptr;

constexpr std::int64_t MS_PER_TICK_X10 = 549; // 54.9 ms per tick
constexpr int MAX_SLEEP_MS = 1000;            // look at the clock again at least this often

void sleep_ticks(std::uint32_t ticks) {
    std::int64_t ms = (static_cast<std::int64_t>(ticks) * MS_PER_TICK_X10 + 9) / 10;
    clock_sleep_ms(static_cast<int>(std::clamp<std::int64_t>(ms, 1, MAX_SLEEP_MS)));
}

} // namespace

std::uint32_t clock_ticks_at(long long seconds, long nanoseconds) {
    if (seconds < 0) seconds = 0;
    if (nanoseconds < 0) nanoseconds = 0;
    unsigned __int128 ns = static_cast<unsigned __int128>(seconds) * 1000000000u +
                           static_cast<unsigned long long>(nanoseconds);
    unsigned __int128 ticks = ns * kTimerHz / (kTimerDivisor * 1000000000ull);
    return static_cast<std::uint32_t>(ticks % TICKS_PER_DAY);
}

std::uint32_t clock_ticks() {
    return (g_source ? g_source() : host_ticks()) % TICKS_PER_DAY;
}

void clock_sleep_ms(int ms) {
    if (g_sleeper)
        g_sleeper(ms);
    else
        host_sleep(ms);
}

void clock_delay(std::int32_t hundredths) {
    if (hundredths < CLOCK_DELAY_MIN) return;
    const std::uint32_t day = TICKS_PER_DAY;
    auto ticks = static_cast<std::uint32_t>(static_cast<std::int64_t>(hundredths) * 100 / 549);
    std::uint32_t start = clock_ticks();
    std::uint64_t sum = static_cast<std::uint64_t>(start) + ticks;
    // A delay of more than a day waits until the same time of day, like the BIOS count.
    auto target = static_cast<std::uint32_t>(sum % day);
    std::uint32_t now = start;
    if (target < start) {
        // The target lies after midnight: first wait for the count to wrap.
        while ((now = clock_ticks()) >= start)
            sleep_ticks(day - now);
    }
    // Done when the count passes the target. When the target was not wrapped, a count that
    // drops below the start has passed midnight and so the target as well: without this the
    // wait for a target at the day's last tick would last another day.
    bool wrapped = target < start;
    for (;;) {
        now = clock_ticks();
        if (now > target || (!wrapped && now < start)) break;
        sleep_ticks(target - now + 1);
    }
}

void clock_set_source(TickSource source) {
    g_source = source;
}
void clock_set_sleeper(Sleeper sleeper) {
    g_sleeper = sleeper;
}

} // namespace plat
