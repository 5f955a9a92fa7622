// twdtool's start-up: the library layer alone fills a start-up slot (no display), and
// kit_init classifies the byte order through it.
#include <gtest/gtest.h>

#include "kit/core/hooks.h"
#include "kit/library/byteorder.h"
#include "tools/twdtool/twd_start.h"

namespace {

TEST(ProgramStartUp, TwdtoolFillsOnlyTheLibrarySlot) {
    kit_test_reset();
    for (int s = 0; s < KIT_HOOK_COUNT; ++s)
        kit_set_startup(static_cast<KitHookSlot>(s), nullptr);
    lb_order_force(-1);
    EXPECT_EQ(twd_start(), 1);
    for (int s = 0; s < KIT_HOOK_COUNT; ++s)
        EXPECT_EQ(kit_startup_hook(static_cast<KitHookSlot>(s)) != nullptr, s == KIT_HOOK_LIBRARY)
            << "slot " << s;
    EXPECT_GE(lb_order_mode, 0); // classified by the start-up hook
    kit_test_reset();
    lb_order_force(-1);
}

} // namespace
