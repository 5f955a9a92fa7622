// The start-up of amendo and amdmerge (both run amd_start): the display layer alone fills a
// start-up slot, so kit_init sets up the screen and the standard windows and nothing else.
#include <gtest/gtest.h>

#include <cstdlib>

#include "amendo/app.h"
#include "kit/display/kit.h"
#include "kit/display/video.h"
#include "kit/display/window.h"

namespace {

TEST(ProgramStartUp, AmendoAndAmdmergeFillOnlyTheVideoSlot) {
    kit_test_reset();
    for (int s = 0; s < KIT_HOOK_COUNT; ++s)
        kit_set_startup(static_cast<KitHookSlot>(s), nullptr);
    setenv("TW_DISPLAY", "headless", 1); // the lines display would write to the test's output
    amd_start();
    for (int s = 0; s < KIT_HOOK_COUNT; ++s)
        EXPECT_EQ(kit_startup_hook(static_cast<KitHookSlot>(s)),
                  s == KIT_HOOK_VIDEO ? vid_init : nullptr)
            << "slot " << s;
    EXPECT_TRUE(kit_started());
    EXPECT_TRUE(wn0.flags & WN_UP);
    kit_test_reset();
    unsetenv("TW_DISPLAY");
}

} // namespace
