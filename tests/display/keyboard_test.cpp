// Key reading through the headless script, Ctrl-Break callback, character classes.
#include <gtest/gtest.h>

#include <vector>

#include "kit/display/kit.h"
#include "kit/display/video.h"
#include "kit/platform/display.h"

namespace {

int breaks = 0;
void count_break() {
    ++breaks;
}

class Keys : public ::testing::Test {
  protected:
    void SetUp() override {
        kit_test_start();
        // The counter outlives a test, so it has to be cleared for the exact counts to hold.
        breaks = 0;
    }
    void TearDown() override { kit_test_reset(); }
};

TEST_F(Keys, GetkeyReturnsCodesAndTurnsTheEmptyKeyIntoCtrlBreak) {
    kit_break(count_break);
    // Only the 0 is translated, to -1. Negative extended codes and 224 must come through
    // unchanged.
    plat::headless_push_keys({'a', -59, 0, 224, -132, 13});
    const int expected[] = {'a', -59, -1, 224, -132, 13};
    for (int code : expected) {
        EXPECT_EQ(kb_getkey(), code);
        // The last key is recorded after translation, so the empty key is remembered as -1, not 0.
        EXPECT_EQ(kb_last_key, code);
    }
    EXPECT_EQ(breaks, 1);
}

TEST_F(Keys, EmptyKeyWithoutCallbackStillGivesMinusOne) {
    plat::headless_push_keys({0});
    EXPECT_EQ(kb_getkey(), -1);
}

TEST_F(Keys, PeekLeavesTheKeyWaiting) {
    // From kb_peek, 0 means that no key is waiting. A waiting empty key is reported as -1, so the
    // two can be told apart.
    EXPECT_EQ(kb_peek(), 0);
    plat::headless_push_keys({-72, 'x'});
    EXPECT_EQ(kb_peek(), -72);
    EXPECT_EQ(kb_peek(), -72);
    EXPECT_EQ(kb_last_key, 0); // only kb_getkey records the last key
    EXPECT_EQ(kb_getkey(), -72);
    EXPECT_EQ(kb_peek(), 'x');
    EXPECT_EQ(kb_getkey(), 'x');
    EXPECT_EQ(kb_peek(), 0);
}

TEST_F(Keys, PeekAtTheEmptyKeyCallsTheCallback) {
    kit_break(count_break);
    plat::headless_push_keys({0});
    EXPECT_EQ(kb_peek(), -1);
    EXPECT_EQ(breaks, 1);
    EXPECT_EQ(kb_getkey(), -1);
    // Peeking left the empty key in the queue, so reading it calls the callback a second time.
    EXPECT_EQ(breaks, 2);
}

TEST(CharClasses, AsciiTable) {
    struct Case {
        int c;
        int lower, upper;
        bool alpha, digit, space, print;
    };
    // '@', '[', '`' and '{' are the neighbours of the letter ranges and catch a bound that is off
    // by one. A blank is both space and printable, while tab and return are space only. The
    // extended key code -59 must pass through unchanged and belong to no class.
    const Case cases[] = {
        {'A', 'a', 'A', true, false, false, true},
        {'Z', 'z', 'Z', true, false, false, true},
        {'a', 'a', 'A', true, false, false, true},
        {'z', 'z', 'Z', true, false, false, true},
        {'@', '@', '@', false, false, false, true},
        {'[', '[', '[', false, false, false, true},
        {'`', '`', '`', false, false, false, true},
        {'{', '{', '{', false, false, false, true},
        {'0', '0', '0', false, true, false, true},
        {'9', '9', '9', false, true, false, true},
        {' ', ' ', ' ', false, false, true, true},
        {'\t', '\t', '\t', false, false, true, false},
        {'\r', '\r', '\r', false, false, true, false},
        {'~', '~', '~', false, false, false, true},
        {0x7F, 0x7F, 0x7F, false, false, false, false},
        {0, 0, 0, false, false, false, false},
        {-59, -59, -59, false, false, false, false},
    };
    for (const Case& k : cases) {
        EXPECT_EQ(ch_lower(k.c), k.lower) << k.c;
        EXPECT_EQ(ch_upper(k.c), k.upper) << k.c;
        EXPECT_EQ(ch_isalpha(k.c), k.alpha) << k.c;
        EXPECT_EQ(ch_isdigit(k.c), k.digit) << k.c;
        EXPECT_EQ(ch_isspace(k.c), k.space) << k.c;
        EXPECT_EQ(ch_isprint(k.c), k.print) << k.c;
    }
}

TEST(CharClasses, HighCodesBelongToNoClassWithTheNationalTableOff) {
    // The loop below holds only with the table off, so a switch left on by another test stops this
    // one at once.
    ASSERT_EQ(ch_national_on, 0);
    for (int c = 0x80; c <= 0xFF; ++c) {
        EXPECT_EQ(ch_lower(c), c) << c;
        EXPECT_EQ(ch_upper(c), c) << c;
        EXPECT_FALSE(ch_isalpha(c)) << c;
        EXPECT_FALSE(ch_isdigit(c)) << c;
        EXPECT_FALSE(ch_isspace(c)) << c;
        EXPECT_FALSE(ch_isprint(c)) << c;
    }
}

TEST(CharClasses, NationalTableDecidesHighCodesWhenOn) {
    // 8Eh (capital A with diaeresis) and 84h (its small form); A0h a non-printing code.
    ch_national[0x8E][0] = 0x84;
    // The two letters name each other in byte 0, and in byte 1 they differ in 01h against 02h.
    // That difference decides the direction: ch_lower turns 8Eh into 84h, but ch_upper leaves 8Eh
    // alone.
    ch_national[0x8E][1] = 0x01 | 0x04;
    ch_national[0x84][0] = 0x8E;
    ch_national[0x84][1] = 0x02 | 0x04;
    ch_national[0xA0][1] = 0x08;
    ch_national_on = 1;
    EXPECT_EQ(ch_lower(0x8E), 0x84);
    EXPECT_EQ(ch_upper(0x8E), 0x8E);
    EXPECT_EQ(ch_upper(0x84), 0x8E);
    EXPECT_EQ(ch_lower(0x84), 0x84);
    EXPECT_TRUE(ch_isalpha(0x84));
    EXPECT_TRUE(ch_isprint(0x84));
    EXPECT_FALSE(ch_isprint(0xA0));
    EXPECT_FALSE(ch_isalpha(0xA0));
    EXPECT_FALSE(ch_isdigit(0x84));
    EXPECT_FALSE(ch_isspace(0xA0));
    // This test has no fixture to clean up after it, and the table and its switch are global.
    // Without the reset, high codes would keep their classes in later tests.
    vid_test_reset();
    EXPECT_FALSE(ch_isalpha(0x84));
}

} // namespace
