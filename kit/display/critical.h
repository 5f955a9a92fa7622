// The critical-error box: shown when a disk or device operation needs an operator's decision.
#pragma once

#include <cstdint>

extern std::int16_t crit_flag; // 1 after "Return": a failing call came back to the program

void ce_install(std::uint8_t box_attr, std::uint8_t key_attr);
void ce_remove();
void dos_reset(); // settles after a critical error: clears crit_flag
