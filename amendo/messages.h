// The upgrade tools' messages: formatted and written into the full-screen window wn0.
#pragma once

void amd_say(const char* format, ...) __attribute__((format(printf, 1, 2)));
