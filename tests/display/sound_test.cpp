// Delays by the tick count (with a fake clock) and tones.
#include <gtest/gtest.h>

#include <cstdint>

#include "kit/display/kit.h"
#include "kit/display/video.h"
#include "kit/platform/clock.h"
#include "kit/platform/display.h"

namespace {

// A fake BIOS clock: only sleeping moves it, one tick per sleep (so every tick is seen).
std::uint32_t now_ticks = 0;
int sleeps = 0;
int reads = 0;
std::uint32_t fake_ticks() {
    // A delay that read the clock without sleeping would spin: give up instead of hanging.
    if (++reads > 100000) {
        ADD_FAILURE() << "tm_delay spins";
        now_ticks = (now_ticks + 1) % plat::TICKS_PER_DAY;
    }
    return now_ticks;
}
void fake_sleep(int ms) {
    EXPECT_GT(ms, 0);
    ++sleeps;
    reads = 0;
    now_ticks = (now_ticks + 1) % plat::TICKS_PER_DAY;
}

class Delay : public ::testing::Test {
  protected:
    void SetUp() override {
        kit_test_start();
        plat::clock_set_source(fake_ticks);
        plat::clock_set_sleeper(fake_sleep);
        sleeps = 0;
        reads = 0;
    }
    void TearDown() override {
        plat::clock_set_source(nullptr);
        plat::clock_set_sleeper(nullptr);
        kit_test_reset();
    }
};

TEST_F(Delay, TickArithmetic) {
    const std::uint32_t day = plat::TICKS_PER_DAY;
    struct Case {
        std::int32_t hundredths;
        std::uint32_t start;
        std::uint32_t end; // tick count when tm_delay returns
    };
    const Case cases[] = {
        {4, 1000, 1000},                           // below 5: at once
        {-1, 1000, 1000},                          // negative: at once
        {0, 1000, 1000},          {5, 1000, 1001}, // 0 ticks: until the count moves past the start
        {100, 1000, 1019},                         // 18 ticks: the first count above start + 18
        {549, 1000, 1101},                         // 100 ticks
        {100, day - 5, 14},                        // target 13 after midnight
        {100, day - 1, 18},                        // target 17
        {100, day - 19, 0},                        // target the day's last tick: midnight passes it
        {100, day - 20, day - 1},                  // target the day's second-to-last tick
    };
    for (const Case& c : cases) {
        now_ticks = c.start;
        EXPECT_EQ(tm_delay(c.hundredths), 1);
        EXPECT_EQ(now_ticks, c.end) << c.hundredths << " from " << c.start;
    }
}

TEST_F(Delay, ToneIsClampedSoundedAndWaitedFor) {
    struct Case {
        int duration, freq;
        int sounded_freq; // 0: nothing recorded; -1: a beep
        std::uint32_t waited;
    };
    const Case cases[] = {
        {10, 10, 40, 2},       {10, 39, 40, 2},       {10, 40, 40, 2},     {10, 440, 440, 2},
        {10, 20000, 20000, 2}, {10, 30000, 20000, 2}, {100, 500, 500, 19}, {-1, 500, -1, 0},
        {10, -1, -1, 0},       {0, 500, 0, 0},        {10, 0, 0, 0},       {-5, 500, 0, 0},
    };
    for (const Case& c : cases) {
        plat::headless_open();
        now_ticks = 500;
        snd_tone(c.duration, c.freq);
        const auto& tones = plat::headless_tones();
        if (c.sounded_freq == 0) {
            EXPECT_TRUE(tones.empty()) << c.duration << "/" << c.freq;
        } else {
            ASSERT_EQ(tones.size(), 1u) << c.duration << "/" << c.freq;
            EXPECT_EQ(tones[0].freq_hz, c.sounded_freq) << c.duration << "/" << c.freq;
            EXPECT_EQ(tones[0].duration_cs, c.sounded_freq == -1 ? -1 : c.duration);
        }
        EXPECT_EQ(now_ticks - 500, c.waited) << c.duration << "/" << c.freq;
    }
}

} // namespace
