// The critical-error box: shown when a disk or device operation needs an operator's decision.
#pragma once

#include <cstdint>

extern std::int16_t crit_flag; // 1 after "Return": a failing call came back to the program

void ce_install(std::uint8_t box_attr, std::uint8_t key_attr);
void ce_remove();
void dos_reset(); // settles after a critical error: clears crit_flag

// The hook vid_init installs for programs without the box: sets crit_flag, fails the call.
void ce_default_hook_install();
// Test seam: where the box reads its keys (null = the display's keys). A test source can look
// at the screen while the box is up.
void ce_set_key_source(int (*source)());
// Test seam (used by kit_test_reset): box removed, platform hook cleared, crit_flag 0.
void ce_test_reset();
