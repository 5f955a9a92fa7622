// The kit's table of fixed texts.
#pragma once

constexpr int KIT_MSG_COUNT = 24;
const char* kit_msg(int number); // "" for a number outside 0-23
