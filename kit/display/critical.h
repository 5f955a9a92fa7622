// The critical-error box: shown when a disk or device operation needs an operator's decision.
// "Return" sets crit_flag and dos_reset clears it; both belong to the platform (crit.h), so a
// program without the box (or without the display) has them too.
#pragma once

#include <cstdint>

#include "kit/platform/crit.h"

// Installs the box as the platform's critical-error hook, on the screen as it is now.
void ce_install(std::uint8_t box_attr, std::uint8_t key_attr);
void ce_remove(); // puts back the hook that was installed before
// Test seam: where the box reads its keys (null = the display's keys). A test source can look
// at the screen while the box is up.
void ce_set_key_source(int (*source)());
// The box's state reset (display_install registers it with kit_test_reset): box removed,
// key source cleared.
void ce_test_reset();
