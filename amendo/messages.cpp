/*
 * Formats a message in two passes, first measuring and then filling, so its length is not bound to
 * a fixed buffer.
 */
#include "amendo/messages.h"

#include <cstdarg>
#include <cstdio>
#include <string>

#include "kit/display/window.h"

void amd_say(const char* format, ...) {
    va_list args;
    va_start(args, format);
    // The measuring pass uses up its argument list, so it works on a copy.
    va_list copy;
    va_copy(copy, args);
    int n = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    std::string text(n > 0 ? std::size_t(n) : 0, '\0');
    if (n > 0) std::vsnprintf(text.data(), text.size() + 1, format, args);
    va_end(args);
    // Printed through "%s" so that a percent sign in the finished text is not read as a format.
    wn_printf(&wn0, "%s", text.c_str());
}
