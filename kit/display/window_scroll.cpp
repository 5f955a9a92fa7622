// Scrolling a window's contents and copying rectangular blocks between a window and a buffer.
#include <algorithm>

#include "kit/display/window.h"
#include "kit/display/window_impl.h"

using namespace wn_detail;

namespace {

// The source pointer goes straight into the screen's own buffer, so source and target may overlap
// within a row; a horizontal scroll depends on the copy coping with that. put_run clips the target
// only, so the caller must keep the source range on the screen.
void copy_row(Screen* s, int from_row, int from_col, int to_row, int to_col, int count) {
    if (count <= 0) return;
    const std::uint8_t* src = s->buffer + 2L * (static_cast<long>(from_row) * s->cols + from_col);
    put_run(s, to_row, to_col, src, count, 0, 0);
}

// Row and col are canvas cells. Form 3 repeats the one character it is given, so a single byte
// serves for the whole width.
void blank_rect(const Canvas& c, int row, int col, int height, int width, std::uint8_t attr) {
    const std::uint8_t blank = ' ';
    for (int r = 0; r < height; ++r)
        put_run(c.scr, c.row0 + row + r, c.col0 + col, &blank, width, 3, attr);
}

} // namespace

void wn_scroll(Window* w, int count, int direction) {
    if (direction < 0 || direction > 3) return;
    const Canvas c = canvas_of(w);
    if (c.height <= 0 || c.width <= 0) return;
    const std::uint8_t a = xlat(w, w->text_attr);
    const int extent = direction <= 1 ? c.width : c.height;
    if (count < 0) return;
    // A count of 0 means clear everything, and a shift by the full extent or more leaves no old
    // cell in view, so both cases blank the canvas without copying.
    if (count == 0 || count >= extent) {
        blank_rect(c, 0, 0, c.height, c.width, a);
    } else {
        switch (direction) {
        case 0: // right
            // With width 10 and count 3, columns 0-6 move to 3-9 and columns 0-2 are then blanked.
            for (int r = 0; r < c.height; ++r)
                copy_row(c.scr, c.row0 + r, c.col0, c.row0 + r, c.col0 + count, c.width - count);
            blank_rect(c, 0, 0, c.height, count, a);
            break;
        case 1: // left
            for (int r = 0; r < c.height; ++r)
                copy_row(c.scr, c.row0 + r, c.col0 + count, c.row0 + r, c.col0, c.width - count);
            blank_rect(c, 0, c.width - count, c.height, count, a);
            break;
        case 2: // down
            // Runs from the bottom row upwards so that a row is read before it is overwritten.
            // With height 5 and count 2, rows 4, 3 and 2 take rows 2, 1 and 0.
            for (int r = c.height - 1; r >= count; --r)
                copy_row(c.scr, c.row0 + r - count, c.col0, c.row0 + r, c.col0, c.width);
            blank_rect(c, 0, 0, count, c.width, a);
            break;
        case 3: // up
            // Upward scrolling needs the opposite order, top row first, for the same reason.
            for (int r = 0; r + count < c.height; ++r)
                copy_row(c.scr, c.row0 + r + count, c.col0, c.row0 + r, c.col0, c.width);
            blank_rect(c, c.height - count, 0, count, c.width, a);
            break;
        }
    }
    // Clearing with count 0 leaves the cursor where it was. Larger counts move it even when
    // everything was blanked, and it stops at the canvas edge.
    if (count > 0) {
        // The cursor moves with the contents.
        switch (direction) {
        case 0:
            w->cur_col = static_cast<std::int16_t>(std::min(w->cur_col + count, c.width - 1));
            break;
        case 1:
            w->cur_col = static_cast<std::int16_t>(std::max(w->cur_col - count, 0));
            break;
        case 2:
            w->cur_row = static_cast<std::int16_t>(std::min(w->cur_row + count, c.height - 1));
            break;
        case 3:
            w->cur_row = static_cast<std::int16_t>(std::max(w->cur_row - count, 0));
            break;
        }
    }
    touched(w, 0, 0, c.height - 1, c.width - 1);
}

namespace {

struct Region {
    int row, col, height, width;
};

// Builds the rectangle in canvas coordinates from the cursor. With the cursor in row 3 of 10,
// WN_RGN_BELOW covers 7 rows. An unknown code keeps the zero size, which callers treat as nothing
// to do.
Region region_of(Window* w, int region) {
    const Canvas c = canvas_of(w);
    const int r = w->cur_row, col = w->cur_col;
    Region g{0, 0, 0, 0};
    switch (region) {
    case WN_RGN_AREA:
        g = {0, 0, c.height, c.width};
        break;
    case WN_RGN_COLUMN:
        g = {0, col, c.height, 1};
        break;
    case WN_RGN_ROW:
        g = {r, 0, 1, c.width};
        break;
    case WN_RGN_BELOW:
        g = {r, 0, c.height - r, c.width};
        break;
    case WN_RGN_COLDOWN:
        g = {r, col, c.height - r, 1};
        break;
    case WN_RGN_ROWRIGHT:
        g = {r, col, 1, c.width - col};
        break;
    case WN_RGN_CELL:
        g = {r, col, 1, 1};
        break;
    default:
        break;
    }
    // A cursor below the window (or a degenerate window) leaves nothing to copy.
    if (g.row < 0 || g.col < 0 || g.row >= c.height || g.col >= c.width || g.height <= 0 ||
        g.width <= 0)
        g = {0, 0, 0, 0};
    return g;
}

} // namespace

int wn_size(Window* w, int region) {
    const Region g = region_of(w, region);
    // Two bytes per cell, character and attribute; for a region that is not empty this also has
    // room for a character read with its final zero.
    return 2 * g.height * g.width;
}

void wn_block(Window* w, int direction, int cells, int region, void* buffer) {
    const Region g = region_of(w, region);
    auto* buf = static_cast<std::uint8_t*>(buffer);
    const bool chars = cells == WN_CHARS;
    if (g.height == 0) {
        // Reading characters from an empty region still yields a valid empty string.
        if (chars && direction == WN_BLOCK_READ && buf) buf[0] = 0;
        return;
    }
    if (!buf) return;
    const Canvas c = canvas_of(w);
    // Rows are packed without gaps. For a region 10 wide, row 3 starts at byte 30 for characters
    // and at byte 60 for cells.
    const int stride = chars ? g.width : 2 * g.width;
    for (int r = 0; r < g.height; ++r) {
        std::uint8_t* line = buf + static_cast<long>(r) * stride;
        const int row = c.row0 + g.row + r, col = c.col0 + g.col;
        if (direction == WN_BLOCK_READ)
            get_run(c.scr, row, col, line, g.width, chars);
        else if (chars)
            put_run(c.scr, row, col, line, g.width, 2, xlat(w, w->text_attr));
        else
            put_run(c.scr, row, col, line, g.width, 0, 0);
    }
    if (direction == WN_BLOCK_READ) {
        // The terminator follows the last row, so a 4 by 10 character read needs 41 bytes.
        if (chars) buf[static_cast<long>(g.height) * g.width] = 0;
    } else {
        touched(w, g.row, g.col, g.row + g.height - 1, g.col + g.width - 1);
    }
}
