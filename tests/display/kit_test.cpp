// The display layer's start-up: its slot, its state reset through the kit's one reset call,
// and Ctrl-Break.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "kit/display/kit.h"
#include "kit/display/video.h"
#include "kit/display/window.h"
#include "kit/platform/display.h"

namespace {

std::vector<std::string> reports;
void record_report(const char* operation) {
    reports.push_back(operation);
}

class Kit : public ::testing::Test {
  protected:
    void SetUp() override {
        kit_test_reset();
        reports.clear();
    }
    void TearDown() override { kit_test_reset(); }
};

TEST_F(Kit, DisplayInstallFillsTheVideoSlotOnly) {
    for (int s = 0; s < KIT_HOOK_COUNT; ++s)
        kit_set_startup(static_cast<KitHookSlot>(s), nullptr);
    display_install();
    for (int s = 0; s < KIT_HOOK_COUNT; ++s)
        EXPECT_EQ(kit_startup_hook(static_cast<KitHookSlot>(s)),
                  s == KIT_HOOK_VIDEO ? vid_init : nullptr)
            << "slot " << s;
}

TEST_F(Kit, SecondInitLeavesTheFirstSetUpUntouched) {
    ASSERT_EQ(kit_test_start(), 1);
    vid_attr_map[1] = 0x99;
    std::uint8_t* buffer = vid_screen.buffer;
    EXPECT_EQ(kit_init(), 1);
    EXPECT_EQ(vid_attr_map[1], 0x99);
    EXPECT_EQ(vid_screen.buffer, buffer);
}

TEST_F(Kit, ResetPutsStateBack) {
    kit_test_start();
    TW_ERR = 4;
    VAL_ERR = 9;
    kit_error_handler = record_report;
    kb_last_key = 13;
    snd_error_tone = {1, 2};
    kit_tab_width = 4;
    wn_sb_chars[5] = '#';
    ASSERT_EQ(wn0.tag[0], 'W');
    kit_test_reset();
    EXPECT_EQ(TW_ERR, 0);
    EXPECT_EQ(VAL_ERR, 0);
    EXPECT_EQ(vid_mode_value, -1);
    EXPECT_EQ(kb_last_key, 0);
    EXPECT_EQ(vid_attr_map[3], 0);
    EXPECT_EQ(snd_error_tone.duration, 10);
    EXPECT_EQ(snd_error_tone.freq, 100);
    EXPECT_EQ(kit_tab_width, 8);
    EXPECT_EQ(wn_sb_chars[5], 0xB0);
    EXPECT_EQ(wn0.tag[0], 0); // rebuilt by the next start-up
    EXPECT_EQ(vid_screen.buffer, nullptr);
    EXPECT_TRUE(kit_backend == plat::Backend::lines);
    kit_report("x"); // the default handler again: nothing recorded
    TW_ERR = 1;
    kit_report("x");
    EXPECT_TRUE(reports.empty());
    TW_ERR = 0;
}

TEST_F(Kit, ResetFreesWhatTheKitWindowsHold) {
    // Shown with save-under, a shadow and scroll bars: the reset frees their buffers (the
    // sanitizer build reports a leak otherwise) and the next start-up builds wn0 afresh.
    kit_test_start();
    wn0.flags |= WN_SAVE;
    ASSERT_EQ(wn_sbar(1, &wn0, WN_VBAR), 1);
    wn_up(&wn0);
    kit_test_reset();
    ASSERT_EQ(kit_test_start(), 1);
    EXPECT_EQ(wn0.saved, nullptr);
    EXPECT_EQ(wn0.sbar, nullptr);
}

TEST(KitBreak, StoresTheCallback) {
    kit_test_start();
    static int called = 0;
    kit_break([] { ++called; });
    plat::headless_push_keys({0});
    EXPECT_EQ(kb_getkey(), -1);
    EXPECT_EQ(called, 1);
    kit_test_reset();
    EXPECT_EQ(kb_break_callback, nullptr);
}

} // namespace
