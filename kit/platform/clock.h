// The BIOS tick clock derived from the host clock, and sleeping.
#pragma once

#include <cstdint>

namespace plat {

constexpr std::uint32_t TICKS_PER_DAY = 0x1800B0; // BIOS ticks from midnight to midnight

// Ticks since local midnight, 18.2 per second, in [0, TICKS_PER_DAY).
std::uint32_t clock_ticks();
// The tick count at a given time of day (seconds and nanoseconds since local midnight),
// at 1193180 / 65536 ticks per second, wrapped into [0, TICKS_PER_DAY).
std::uint32_t clock_ticks_at(long long seconds, long nanoseconds);
// Sleeps for about `ms` milliseconds (never spins).
void clock_sleep_ms(int ms);

// Test seams: replace the tick source and the sleeper (null restores the host's).
using TickSource = std::uint32_t (*)();
using Sleeper = void (*)(int ms);
void clock_set_source(TickSource source);
void clock_set_sleeper(Sleeper sleeper);

} // namespace plat
