// The BIOS tick count and the test seams of the clock.
#include "kit/platform/clock.h"

#include <gtest/gtest.h>

namespace {

TEST(Clock, TicksAtTimeOfDay) {
    struct Case {
        long long seconds;
        long ns;
        std::uint32_t ticks;
    } cases[] = {
        {0, 0, 0},
        {0, 54925000, 0},                                  // just under one tick (54.9254 ms)
        {0, 54926000, 1},                                  // just over
        {1, 0, 18},                                        // 18.2065 per second
        {3600, 0, 65543},                                  // 0x10007: an hour
        {43200, 0, 786520},                                // noon: half the day
        {86399, 999999999, 1573040 % plat::TICKS_PER_DAY}, // the very end wraps to 0
        {86399, 0, 1573021},
        {86400, 0, 0}, // midnight again
    };
    for (const auto& c : cases)
        EXPECT_EQ(plat::clock_ticks_at(c.seconds, c.ns), c.ticks)
            << c.seconds << " s " << c.ns << " ns";
    EXPECT_EQ(plat::TICKS_PER_DAY, 0x1800B0u);
}

std::uint32_t g_fake_ticks = 0;
std::uint32_t fake_source() {
    return g_fake_ticks;
}
int g_slept = 0;
void fake_sleeper(int ms) {
    g_slept += ms;
}

TEST(Clock, SeamsReplaceSourceAndSleeper) {
    plat::clock_set_source(fake_source);
    g_fake_ticks = 1234;
    EXPECT_EQ(plat::clock_ticks(), 1234u);
    g_fake_ticks = plat::TICKS_PER_DAY + 5; // a source past midnight is wrapped
    EXPECT_EQ(plat::clock_ticks(), 5u);
    plat::clock_set_source(nullptr);
    EXPECT_LT(plat::clock_ticks(), plat::TICKS_PER_DAY);

    plat::clock_set_sleeper(fake_sleeper);
    plat::clock_sleep_ms(250);
    plat::clock_sleep_ms(30);
    EXPECT_EQ(g_slept, 280);
    plat::clock_set_sleeper(nullptr);
    plat::clock_sleep_ms(0); // the host sleeper returns at once for nothing to wait
}

// Only sleeping moves this clock, one tick per sleep, so every tick is looked at.
void tick_per_sleep(int) {
    g_fake_ticks = (g_fake_ticks + 1) % plat::TICKS_PER_DAY;
}

TEST(Clock, DelayFollowsTheKitRuleBelowTheDisplay) {
    plat::clock_set_source(fake_source);
    plat::clock_set_sleeper(tick_per_sleep);
    const std::uint32_t day = plat::TICKS_PER_DAY;
    struct Case {
        std::int32_t hundredths;
        std::uint32_t start, end;
    } cases[] = {
        {plat::CLOCK_DELAY_MIN - 1, 1000, 1000}, // short: at once
        {100, 1000, 1019},                       // 18 ticks: the first count above start + 18
        {100, day - 5, 14},                      // across midnight
    };
    for (const Case& c : cases) {
        g_fake_ticks = c.start;
        plat::clock_delay(c.hundredths);
        EXPECT_EQ(g_fake_ticks, c.end) << c.hundredths << " from " << c.start;
    }
    plat::clock_set_source(nullptr);
    plat::clock_set_sleeper(nullptr);
}

} // namespace
