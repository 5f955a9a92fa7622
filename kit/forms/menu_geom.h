// The arithmetic of menu windows: sizing a menu to its contents, placing a pull-down next to
// the item that opened it, and keeping the prompt window below the menu. Plain functions over
// numbers, so every rule is tested without a screen; mn_autosize, mn_place and mn_descpos apply
// them to the window records.
#pragma once

#include <cstdint>

#include "kit/forms/form.h"

// The menu flag bits the arithmetic reads (MN_PLACE, MN_FIT, MN_VSIZE, MN_DIR_LEFT,
// MN_DIR_RIGHT) are those of form.h.
constexpr std::uint32_t MN_DIR_BITS = MN_DIR_LEFT | MN_DIR_RIGHT;

// A window rectangle in outer screen coordinates.
struct MnRect {
    int top = 0, left = 0, bottom = 0, right = 0;
    bool operator==(const MnRect&) const = default;
};

// One step of the contents size: how far an item or background item reaches (one past its
// last row and column).
struct MnExtent {
    int rows = 0, cols = 0;
};
// Background items as the sizing counts them. Every kind reaches one past the last cell it
// covers, so a text or a line on the last row lies inside the window, not on its lower edge.
MnExtent mn_extent_item(int row, int col, int width);
MnExtent mn_extent_area(int row, int col, int height, int width); // box, filled area
MnExtent mn_extent_hline(int row, int col, int length);
MnExtent mn_extent_vline(int row, int col, int length);
MnExtent mn_extent_text(int row, int col, int text_length);

// What sizing needs to know about the menu and its window.
struct MnSizeIn {
    std::uint32_t flags = 0; // the menu's flags (MN_PLACE, MN_FIT, MN_VSIZE)
    MnRect window;           // outer coordinates
    bool border = false;     // the window has a border set
    bool shows_vscreen = false;
    int inner_rows = 0, inner_cols = 0; // the window's present working-area size
    MnExtent contents;                  // the largest extent over the items
    int screen_rows = 25, screen_cols = 80;
};
struct MnSizeOut {
    bool ok = true;
    std::int16_t error = 0; // TW_ERR when not ok (the window does not fit: 51)
    MnRect window;          // the new outer rectangle
    bool make_vscreen = false;
    int vs_rows = 0, vs_cols = 0; // size of the virtual screen the contents need
    int margin = 0;               // left and right margin
};
MnSizeOut mn_size_rect(const MnSizeIn& in);

// Pull-down placement. c1 and c2 are the first and last screen columns of the parent item,
// r the screen row below it; h and w the pull-down's outer size. Returns the rectangle and the
// direction bit used (MN_DIR_LEFT or MN_DIR_RIGHT).
struct MnPlaced {
    MnRect rect;
    std::uint32_t direction = MN_DIR_LEFT;
};
MnPlaced mn_place_rect(int c1, int c2, int r, int h, int w, int screen_rows, int screen_cols,
                       std::uint32_t direction);

// Top row of the prompt window kept below a menu whose outer bottom is `menu_bottom`.
int mn_descpos_top(int menu_bottom, int prompt_height, int screen_rows);
