// Helpers shared by the window modules (not part of the public interface).
#pragma once

#include <cstdint>

#include "kit/display/window.h"

namespace wn_detail {

// Frees what the eight kit windows hold (save-under, image, shadow and scroll-bar records),
// each block once; the records themselves are left as they are.
void free_kit_windows();

// The surface text output, scrolling, fills and blocks work on: the window's inner area on
// its target screen, or its whole virtual screen.
struct Canvas {
    Screen* scr;
    int row0, col0;    // screen position of canvas cell (0, 0)
    int height, width; // canvas size
};
Canvas canvas_of(Window* w); // the window must be in inner coordinates

Screen* target_of(const Window* w); // the target screen (the physical one by default)
// Logical attribute to video attribute through the window's map or the kit's map.
std::uint8_t xlat(const Window* w, std::uint8_t attr);
std::uint8_t xlat_kit(std::uint8_t attr);

// Cell operations on a screen record, clipped to the screen. `op` is the screen form
// (0-6); the record's kind is added (a memory screen copies with 9, overlap-safe). The
// attribute is passed untranslated (no table).
void put_run(Screen* s, int row, int col, const void* src, int count, int op, std::uint8_t attr);
// Reads count cells (2 bytes each) or characters (1 byte each) from the screen, clipped.
void get_run(Screen* s, int row, int col, void* dst, int count, bool chars);
std::uint8_t char_at(const Screen* s, int row, int col); // 0 off the screen

// Visible size of a window in inner coordinates.
inline int inner_height(const Window* w) {
    return w->bottom - w->top + 1;
}
inline int inner_width(const Window* w) {
    return w->right - w->left + 1;
}

// Reports canvas rows/columns that changed: copies them to the target for a virtual-screen
// window, and reports to the shadow buffer when the window asks for it.
void touched(Window* w, int first_row, int first_col, int last_row, int last_col);
// Flushes the terminal when the window is shown on the physical screen.
void flush_if_shown(const Window* w);
// Redraws the scroll bars of a displayed window (outer coordinates are handled inside).
void draw_sbars(Window* w);

// Text output without passing the text to the lines backend.
const char* puts_core(Window* w, std::uint8_t attr, int count, int op, const char* text);
void putsat_core(Window* w, int row, int col, std::uint8_t attr, int op, const char* text);

} // namespace wn_detail
