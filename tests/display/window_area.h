// Reads a window's working area back from the headless screen, one string of raw code page 437
// bytes per row.
#pragma once

#include <string>
#include <vector>

#include "kit/display/window.h"
#include "kit/platform/display.h"
#include "tests/support/screen_snapshot.h"

inline std::vector<std::string> window_area(const Window* w) {
    std::vector<std::string> rows;
    for (int r = w->top; r <= w->bottom; ++r) {
        std::string s;
        for (int c = w->left; c <= w->right; ++c)
            s += static_cast<char>(plat::headless_char(r, c));
        rows.push_back(s);
    }
    return rows;
}

// A window's working area, for screen_snapshot.
inline ScreenArea working_area(const Window* w) {
    return {w->top, w->left, w->bottom - w->top + 1, w->right - w->left + 1};
}
