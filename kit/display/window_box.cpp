// Boxes and lines inside windows; single and double lines join with the lines they cross.
#include <algorithm>
#include <cstring>

#include "kit/display/window.h"
#include "kit/display/window_impl.h"

using namespace wn_detail;

namespace {

// Direction masks of the code page 437 box-drawing characters B3h-DAh: two bits per
// direction (0-1 up, 2-3 right, 4-5 down, 6-7 left), 01 single stroke, 10 double stroke.
constexpr std::uint8_t kFirstBox = 0xB3, kLastBox = 0xDA;
// Indexed by character code minus B3h, so the order must follow the code page. B3h is entry 0 with
// mask 0x11, a single stroke up and down; C4h is entry 17 with mask 0x44, a single stroke right
// and left.
constexpr std::uint8_t kMasks[kLastBox - kFirstBox + 1] = {
    0x11, 0x51, 0x91, 0x62, 0x60, 0x90, 0xA2, 0x22, 0xA0, 0x82, // B3-BC
    0x42, 0x81, 0x50, 0x05, 0x45, 0x54, 0x15, 0x44, 0x55, 0x19, // BD-C6
    0x26, 0x0A, 0x28, 0x8A, 0xA8, 0x2A, 0x88, 0xAA, 0x89, 0x46, // C7-D0
    0x98, 0x64, 0x06, 0x09, 0x18, 0x24, 0x66, 0x99, 0x41, 0x14, // D1-DA
};

// The values number the bit pairs of a mask clockwise from up, which is what lets opposite() turn
// a direction round by adding 2 modulo 4.
enum Dir { UP = 0, RIGHT = 1, DOWN = 2, LEFT = 3 };

bool is_box(std::uint8_t ch) {
    return ch >= kFirstBox && ch <= kLastBox;
}
std::uint8_t mask_of(std::uint8_t ch) {
    return is_box(ch) ? kMasks[ch - kFirstBox] : 0;
}
int stroke(std::uint8_t mask, int dir) {
    return (mask >> (2 * dir)) & 3;
}
// The stroke is ORed in, so a pair that already holds the other kind becomes 3. No table mask
// contains a 3, and draw_line then falls back to one style.
std::uint8_t with_stroke(std::uint8_t mask, int dir, int s) {
    return static_cast<std::uint8_t>(mask | (s << (2 * dir)));
}
int opposite(int dir) {
    return (dir + 2) & 3;
}

// The character whose mask is `mask`, or 0 when there is none.
std::uint8_t char_for(std::uint8_t mask) {
    for (int i = 0; i <= kLastBox - kFirstBox; ++i)
        if (kMasks[i] == mask) return static_cast<std::uint8_t>(kFirstBox + i);
    return 0;
}

// 1 for the single set, 2 for the double set, 0 for the others (which do not join).
int line_style(const std::uint8_t* border) {
    if (!border) return 0;
    // The eight characters are compared, not the pointer, so a caller's own copy of a set joins
    // just as well.
    if (std::memcmp(border, wn_single, 8) == 0) return 1;
    if (std::memcmp(border, wn_double, 8) == 0) return 2;
    return 0;
}

struct Line {
    int row, col, length; // canvas start (top or left end)
    bool vertical;
    std::uint8_t ch;
    int style; // 0 no joining
};

// The end is exclusive: a line starting at column 5 with length 3 covers columns 5 to 7.
bool on_line(const Line& l, int row, int col) {
    if (l.vertical) return col == l.col && row >= l.row && row < l.row + l.length;
    return row == l.row && col >= l.col && col < l.col + l.length;
}

// Works cell by cell on the live canvas, so the choice at each cell depends on what earlier lines
// left there. Cells outside the canvas are skipped singly, which leaves the index, and with it the
// end-of-line test, unaffected by clipping.
void draw_line(Window* w, const Line& l, std::uint8_t attr) {
    if (l.length <= 0) return;
    const Canvas c = canvas_of(w);
    const std::uint8_t a = xlat(w, attr);
    const int dr[4] = {-1, 0, 1, 0}, dc[4] = {0, 1, 0, -1};
    const int back = l.vertical ? UP : LEFT, fwd = l.vertical ? DOWN : RIGHT;
    for (int i = 0; i < l.length; ++i) {
        const int row = l.row + (l.vertical ? i : 0), col = l.col + (l.vertical ? 0 : i);
        if (row < 0 || col < 0 || row >= c.height || col >= c.width) continue;
        std::uint8_t out = l.ch;
        const std::uint8_t here = char_at(c.scr, c.row0 + row, c.col0 + col);
        // Joining only happens on top of a different box character. A blank or text cell gets the
        // plain line character even when a box character lies beside it.
        if (l.style && is_box(here) && here != l.ch) {
            std::uint8_t need = 0;
            // The first cell has no stroke backwards and the last none forwards, which is how
            // corners and tees arise at the ends. A line of one cell keeps both strokes.
            if (i > 0 || l.length == 1) need = with_stroke(need, back, l.style);
            if (i < l.length - 1 || l.length == 1) need = with_stroke(need, fwd, l.style);
            for (int d = 0; d < 4; ++d) {
                const int nr = row + dr[d], nc = col + dc[d];
                // Cells of the line itself are left out because their strokes are already in the
                // mask, and those further along may still show old contents.
                if (on_line(l, nr, nc)) continue;
                if (nr < 0 || nc < 0 || nr >= c.height || nc >= c.width) continue;
                const std::uint8_t n = char_at(c.scr, c.row0 + nr, c.col0 + nc);
                // A neighbour counts only if its own stroke points at this cell, and it passes on
                // its kind, single or double.
                if (is_box(n)) need = with_stroke(need, d, stroke(mask_of(n), opposite(d)));
            }
            std::uint8_t joined = char_for(need);
            // Not every mix of strokes has a character. A single vertical line with a double
            // stroke to the right and a single one to the left needs 0x59, which is not in the
            // table; keeping the single bits gives 0x51, character B4h. If that fails too, the
            // plain line character stays.
            if (!joined) joined = char_for(need & (l.style == 1 ? 0x55 : 0xAA));
            if (joined) out = joined;
        }
        put_run(c.scr, c.row0 + row, c.col0 + col, &out, 1, 3, a);
    }
    if (l.vertical)
        touched(w, l.row, l.col, l.row + l.length - 1, l.col);
    else
        touched(w, l.row, l.col, l.row, l.col + l.length - 1);
}

} // namespace

void wn_line(Window* w, int row, int col, int length, const std::uint8_t* border, std::uint8_t attr,
             int line_flags) {
    if (!border || length <= 0) return;
    Line l{};
    l.vertical = line_flags & WN_LINE_VERT;
    l.length = length;
    l.row = row;
    l.col = col;
    // With the point at column 10 and length 4 the line starts at column 7 and still includes
    // column 10.
    if (line_flags & WN_LINE_FAREND) {
        if (l.vertical)
            l.row = row - length + 1;
        else
            l.col = col - length + 1;
    }
    l.ch = l.vertical ? border[2] : border[0];
    l.style = (line_flags & (WN_LINE_JOIN | WN_LINE_JOIN2)) ? line_style(border) : 0;
    draw_line(w, l, attr);
}

void wn_box(Window* w, int row, int col, int height, int width, const std::uint8_t* border,
            std::uint8_t attr) {
    if (!border || height <= 0 || width <= 0) return;
    // One row or one column has no room for corners, so it becomes a joining line. Height is
    // tested first, so a box of one cell is drawn as a horizontal line.
    if (height == 1) {
        wn_line(w, row, col, width, border, attr, WN_LINE_JOIN);
        return;
    }
    if (width == 1) {
        wn_line(w, row, col, height, border, attr, WN_LINE_JOIN | WN_LINE_VERT);
        return;
    }
    const int style = line_style(border);
    if (style) {
        // The corners come out of the joining of the four sides.
        draw_line(w, {row, col, width, false, border[0], style}, attr);
        draw_line(w, {row + height - 1, col, width, false, border[1], style}, attr);
        // On an empty canvas the top left cell now holds C4h. The vertical line starts there and
        // gives 0x10 for down, the C4h to the right adds 0x04, and 0x14 is DAh, the corner.
        draw_line(w, {row, col, height, true, border[2], style}, attr);
        draw_line(w, {row, col + width - 1, height, true, border[3], style}, attr);
        return;
    }
    const Canvas c = canvas_of(w);
    const std::uint8_t a = xlat(w, attr);
    // Clips a run to the canvas and drops it when nothing remains, so the zero-length edges of a
    // box two columns wide need no special case.
    auto put = [&](int r, int cc, std::uint8_t ch, int n) {
        if (r < 0 || r >= c.height) return;
        int from = std::max(cc, 0), to = std::min(cc + n, c.width);
        if (from < to) put_run(c.scr, c.row0 + r, c.col0 + from, &ch, to - from, 3, a);
    };
    put(row, col, border[4], 1);
    put(row, col + 1, border[0], width - 2);
    put(row, col + width - 1, border[5], 1);
    for (int r = row + 1; r < row + height - 1; ++r) {
        put(r, col, border[2], 1);
        put(r, col + width - 1, border[3], 1);
    }
    put(row + height - 1, col, border[7], 1);
    put(row + height - 1, col + 1, border[1], width - 2);
    put(row + height - 1, col + width - 1, border[6], 1);
    touched(w, std::max(row, 0), std::max(col, 0), std::min(row + height - 1, c.height - 1),
            std::min(col + width - 1, c.width - 1));
}
