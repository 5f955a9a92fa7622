// Menu window arithmetic: sizing, pull-down placement, the prompt window below the menu.
#include "kit/forms/menu_geom.h"

#include <algorithm>

#include "kit/core/error_codes.h"

MnExtent mn_extent_item(int row, int col, int width) {
    return {row + 1, col + width};
}
MnExtent mn_extent_area(int row, int col, int height, int width) {
    return {row + height, col + width};
}
MnExtent mn_extent_hline(int row, int col, int length) {
    return {row + 1, col + length};
}
MnExtent mn_extent_vline(int row, int col, int length) {
    return {row + length, col + 1};
}
MnExtent mn_extent_text(int row, int col, int text_length) {
    return {row + 1, col + text_length};
}

MnSizeOut mn_size_rect(const MnSizeIn& in) {
    MnSizeOut out;
    out.window = in.window;
    MnRect& w = out.window;
    // With both flags the old position is dropped first, so the checks below measure the menu from
    // the screen's origin and a stale corner cannot cut it.
    if ((in.flags & MN_PLACE) && (in.flags & MN_FIT)) w.top = w.left = 0;
    out.margin = in.border ? 1 : 0;
    // The contents in working-area cells; the window adds its border and margins.
    int content_rows = in.contents.rows, content_cols = in.contents.cols;
    int rows = content_rows, cols = content_cols;
    if (in.border) {
        // A border costs two rows, and in width two border columns plus a margin column on each
        // side: contents of 10 by 20 need a window of 12 by 24.
        rows += 2;
        cols += 2 * out.margin + 2;
    }
    const int last_row = in.screen_rows - 1, last_col = in.screen_cols - 1;
    // The corners are inclusive, hence the -1. On a 25-row screen, 10 rows from row 20 would end
    // on row 29 and are cut to row 24.
    auto clipped = [&] {
        w.bottom = std::min(w.top + rows - 1, last_row);
        w.right = std::min(w.left + cols - 1, last_col);
    };
    if (in.flags & MN_VSIZE) {
        if (in.flags & MN_FIT) {
            clipped();
        } else {
            // Without MN_FIT the rectangle stays as given, and the virtual screen is made at least
            // as large as the working area.
            content_rows = std::max(content_rows, in.inner_rows);
            content_cols = std::max(content_cols, in.inner_cols);
        }
        // The virtual screen holds the working area's contents; the border is the window's.
        out.make_vscreen = true;
        out.vs_rows = std::max(content_rows, 1);
        out.vs_cols = std::max(content_cols, 1);
    } else if (in.shows_vscreen) {
        // The contents already lie on a virtual screen, so a window smaller than they are is no
        // error here.
        clipped();
    } else if (w.top + rows > in.screen_rows || w.left + cols > in.screen_cols) {
        // The rectangle still has its old bottom and right, so callers must test ok first. On 25
        // rows, 5 rows from row 20 fit exactly and 6 fail.
        out.ok = false;
        out.error = TWE_MENU_FIT;
    } else {
        w.bottom = w.top + rows - 1;
        w.right = w.left + cols - 1;
    }
    return out;
}

MnPlaced mn_place_rect(int c1, int c2, int r, int h, int w, int screen_rows, int screen_cols,
                       std::uint32_t direction) {
    // Right comes first only when it is the sole direction bit; both bits or neither mean left.
    const std::uint32_t first =
        (direction & MN_DIR_RIGHT) && !(direction & MN_DIR_LEFT) ? MN_DIR_RIGHT : MN_DIR_LEFT;
    const int last_row = screen_rows - 1, last_col = screen_cols - 1;
    MnRect rect;
    auto attempt = [&](std::uint32_t dir) {
        rect.top = r;
        rect.bottom = r + h - 1;
        // Moving up puts the pull-down over the parent item's row, so it must go beside the item.
        // With 25 rows, r = 20 and h = 8, the bottom goes from 27 to 24 and the top to 17.
        const bool raised = rect.bottom > last_row;
        if (raised) {
            rect.bottom = last_row;
            rect.top = rect.bottom - h + 1;
        }
        if (dir == MN_DIR_LEFT) {
            rect.left = raised ? c2 + 1 : c1; // raised: beside the item, on its right
            rect.right = rect.left + w - 1;
            return rect.right <= last_col;
        }
        rect.right = raised ? c1 - 1 : c2; // raised: beside the item, on its left
        rect.left = rect.right - w + 1;
        return rect.left >= 0;
    };
    const std::uint32_t second = first == MN_DIR_LEFT ? MN_DIR_RIGHT : MN_DIR_LEFT;
    // Both attempts write the same rect. With c1 = 60, c2 = 70, w = 25 and 80 columns, left would
    // end at column 84 and fails; right then starts at column 46.
    if (attempt(first)) return {rect, first};
    if (attempt(second)) return {rect, second};
    // Room on neither side: flush with the screen edge the parent's direction leads to.
    if (first == MN_DIR_LEFT) {
        // Only the columns are replaced; the rows from the last attempt stand, as they do not
        // depend on the direction.
        rect.right = last_col;
        rect.left = rect.right - w + 1;
    } else {
        rect.left = 0;
        rect.right = w - 1;
    }
    return {rect, first};
}

int mn_descpos_top(int menu_bottom, int prompt_height, int screen_rows) {
    // With a menu bottom of 24, a prompt of 3 rows and 25 screen rows this gives row 22: a prompt
    // without room below overlaps the menu. A height of 0 counts as 1.
    return std::min(menu_bottom + 1, screen_rows - std::max(prompt_height, 1));
}
