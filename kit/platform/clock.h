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

// The kit's delay by the tick count: `hundredths` of a second become hundredths * 100 / 549
// ticks (100 gives 18, about one second); a wait below CLOCK_DELAY_MIN returns at once. The
// wait ends when the count passes start + ticks, across midnight (the count wraps at
// TICKS_PER_DAY) as well. Sleeps between looks at the clock.
constexpr std::int32_t CLOCK_DELAY_MIN = 5;
void clock_delay(std::int32_t hundredths);

// Test seams: replace the tick source and the sleeper (null restores the host's).
using TickSource = std::uint32_t (*)();
using Sleeper = void (*)(int ms);
void clock_set_source(TickSource source);
void clock_set_sleeper(Sleeper sleeper);

} // namespace plat
