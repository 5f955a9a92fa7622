// The BIOS tick clock derived from the host clock, and sleeping.
#pragma once

#include <cstdint>

namespace plat {

constexpr std::uint32_t TICKS_PER_DAY = 0x1800B0; // BIOS ticks from midnight to midnight

// Ticks since local midnight, 18.2 per second, in [0, TICKS_PER_DAY).
std::uint32_t clock_ticks();
// Sleeps for about `ms` milliseconds (never spins).
void clock_sleep_ms(int ms);

// Test seams: replace the tick source and the sleeper (null restores the host's).
using TickSource = std::uint32_t (*)();
using Sleeper = void (*)(int ms);
void clock_set_source(TickSource source);
void clock_set_sleeper(Sleeper sleeper);

} // namespace plat
