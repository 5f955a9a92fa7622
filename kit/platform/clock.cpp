// The BIOS tick count from the host's local time, and sleeping.
#include "kit/platform/clock.h"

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

void clock_set_source(TickSource source) {
    g_source = source;
}
void clock_set_sleeper(Sleeper sleeper) {
    g_sleeper = sleeper;
}

} // namespace plat
