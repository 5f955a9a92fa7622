// Displaying and removing windows: save-under, borders, titles, scroll bars, shadow strips,
// moving, refreshing a virtual screen's visible part, clearing the screen.
#include <algorithm>
#include <cstring>

#include "kit/display/kit.h"
#include "kit/display/window.h"
#include "kit/display/window_impl.h"

using namespace wn_detail;

namespace {

int outer_height(const Window* w) {
    return w->bottom - w->top + 1;
}
int outer_width(const Window* w) {
    return w->right - w->left + 1;
}
// False when clipping left nothing of the window (outer coordinates).
bool on_screen(const Window* w) {
    // Clipping in wn_up or wn_mov can put bottom above top, or right before left, for a window
    // that starts beyond the screen edge; the size is then zero or negative.
    return outer_height(w) > 0 && outer_width(w) > 0;
}

void put_char(Screen* s, int row, int col, std::uint8_t ch, std::uint8_t attr) {
    put_run(s, row, col, &ch, 1, 3, attr);
}

// Saves count rows of width cells starting at (row, col) into buf.
void save_rect(Screen* s, int row, int col, int height, int width, std::uint8_t* buf) {
    // Row r is stored at byte 2 * r * width. restore_rect uses the same layout, so it must be
    // given the same height and width as the save.
    for (int r = 0; r < height; ++r)
        get_run(s, row + r, col, buf + 2L * r * width, width, false);
}

void restore_rect(Screen* s, int row, int col, int height, int width, const std::uint8_t* buf) {
    for (int r = 0; r < height; ++r)
        put_run(s, row + r, col, buf + 2L * r * width, width, 0, 0);
}

void fill_rect(Screen* s, int row, int col, int height, int width, std::uint8_t ch, int op,
               std::uint8_t attr) {
    for (int r = 0; r < height; ++r)
        put_run(s, row + r, col, &ch, width, op, attr);
}

// Rectangle of a shadow strip on the screen, cut at row and column 0.
struct Rect {
    int row, col, height, width;
};
// Strip 0 runs along the bottom, or the top if flag bit 0 is set; strip 1 runs along the right, or
// the left. A negative length follows the window's side. The window must be in outer coordinates.
// With top 5, bottom 10 and thickness 1, strip 0 lies in row 11 or row 4.
Rect strip_rect(const Window* w, int which) {
    const Shadow& sh = w->shadow[which];
    Rect r{0, 0, 0, 0};
    if (sh.thickness <= 0) return r;
    if (which == 0) {
        const int len = sh.length < 0 ? outer_width(w) : sh.length;
        r.col = w->left + sh.offset;
        r.width = len;
        r.height = sh.thickness;
        r.row = (sh.flags & 1) ? w->top - sh.thickness : w->bottom + 1;
    } else {
        const int len = sh.length < 0 ? outer_height(w) : sh.length;
        r.row = w->top + sh.offset;
        r.height = len;
        r.width = sh.thickness;
        r.col = (sh.flags & 1) ? w->left - sh.thickness : w->right + 1;
    }
    // The part beyond the edge is taken off the size before the origin moves to 0: row -1 with
    // height 2 becomes row 0 with height 1.
    if (r.row < 0) {
        r.height += r.row;
        r.row = 0;
    }
    if (r.col < 0) {
        r.width += r.col;
        r.col = 0;
    }
    const Screen* s = target_of(w);
    r.height = std::min(r.height, s->rows - r.row);
    r.width = std::min(r.width, s->cols - r.col);
    // Both sizes become zero together, so callers need to test the height alone.
    if (r.height <= 0 || r.width <= 0) r.height = r.width = 0;
    return r;
}

// Draws both strips (outer coordinates); saves what they cover first with save-under.
void shadows_up(Window* w) {
    if (!w->shadow || !on_screen(w)) return;
    Screen* s = target_of(w);
    // Strip 1 is saved after strip 0 is drawn, so where they overlap its block holds strip 0's
    // cells. shadows_down must therefore undo them in reverse order.
    for (int i = 0; i < 2; ++i) {
        Shadow& sh = w->shadow[i];
        const Rect r = strip_rect(w, i);
        if (r.height == 0) continue;
        if (w->flags & WN_SAVE) {
            mem_free(sh.saved);
            sh.saved = static_cast<std::uint8_t*>(mem_get(2L * r.height * r.width));
            if (sh.saved) save_rect(s, r.row, r.col, r.height, r.width, sh.saved);
        }
        // The shadow's colour is translated through the map of wn_clearwin, not through the
        // window's own.
        const std::uint8_t attr = xlat(&wn_clearwin, sh.attr);
        if (sh.ch)
            fill_rect(s, r.row, r.col, r.height, r.width, sh.ch, 3, attr);
        else
            fill_rect(s, r.row, r.col, r.height, r.width, ' ', 4, attr);
    }
}

void shadows_down(Window* w) {
    if (!w->shadow) return;
    // No strip was drawn for a window clipped away completely, so there is nothing to restore and
    // the blocks are just released.
    if (!on_screen(w)) {
        mem_free(w->shadow[0].saved);
        mem_free(w->shadow[1].saved);
        w->shadow[0].saved = w->shadow[1].saved = nullptr;
        return;
    }
    Screen* s = target_of(w);
    for (int i = 1; i >= 0; --i) {
        Shadow& sh = w->shadow[i];
        const Rect r = strip_rect(w, i);
        if (r.height > 0) {
            // With save-under but no saved block, the strip is left as it stands, because what it
            // covered is not known. Without save-under the area is blanked in the screen's fill
            // attribute.
            if (sh.saved)
                restore_rect(s, r.row, r.col, r.height, r.width, sh.saved);
            else if (!(w->flags & WN_SAVE))
                fill_rect(s, r.row, r.col, r.height, r.width, ' ', 3, s->fill_attr);
        }
        mem_free(sh.saved);
        sh.saved = nullptr;
    }
}

void draw_border(Window* w) {
    // The border characters are ordered top, bottom, left, right, then the corners top left, top
    // right, bottom right, bottom left.
    const std::uint8_t* b = w->border;
    Screen* s = target_of(w);
    const int h = outer_height(w), wd = outer_width(w);
    const std::uint8_t a = xlat(w, w->border_attr);
    const int t = w->top, l = w->left, bot = w->bottom, r = w->right;
    // An edge gives way to a scroll bar only where the bar is long enough to be drawn.
    const bool hbar = (w->flags & WN_HBAR) && wd - 1 >= 4;
    // This test and the one for the horizontal bar must match those in draw_sbars; otherwise an
    // edge would be left out with no bar drawn in its place.
    const bool vbar = (w->flags & WN_VBAR) && h - 1 >= 4;
    put_char(s, t, l, b[4], a);
    put_run(s, t, l + 1, &b[0], wd - 2, 3, a);
    put_char(s, t, r, b[5], a);
    for (int i = 1; i < h - 1; ++i)
        put_char(s, t + i, l, b[2], a);
    put_char(s, bot, l, b[7], a);
    if (!hbar) put_run(s, bot, l + 1, &b[1], wd - 2, 3, a);
    if (!(hbar || vbar) || wn_sb_chars[4] == 0) put_char(s, bot, r, b[6], a);
    if (!vbar)
        for (int i = 1; i < h - 1; ++i)
            put_char(s, t + i, r, b[3], a);
}

void draw_title(Window* w) {
    if (!w->title) return;
    const int wd = outer_width(w);
    int len = static_cast<int>(std::strlen(w->title));
    // Keeps two columns free at either end, so the title does not touch the corners.
    len = std::min(len, wd - 4);
    if (len <= 0) return;
    const int pos = w->title_pos;
    const int row = (pos >= 4 && pos <= 6) ? w->bottom : w->top;
    // Positions 4 to 6 use the bottom edge and others the top. For a window 20 wide and a title of
    // 6, the offset is 2 at the left, 7 centred and 12 at the right.
    int col = 2;
    if (pos == 2 || pos == 5) col = (wd - len) / 2;
    if (pos == 3 || pos == 6) col = wd - len - 2;
    put_run(target_of(w), row, w->left + col, w->title, len, 2, xlat(w, w->title_attr));
}

// Thumb offset along a bar of `cells` cells for an origin within the virtual screen.
int thumb_pos(int origin, int visible, int virt, int cells) {
    // The range is the largest useful origin. With 100 virtual rows, 20 visible and 11 cells,
    // origin 40 gives 40 * 10 / 80 = 5, the middle cell.
    const int range = virt - visible;
    // Leaves the thumb at the start when there is nothing to scroll, and keeps the division below
    // from dividing by zero.
    if (cells <= 1 || range <= 0) return 0;
    return std::clamp(static_cast<int>(static_cast<long>(origin) * (cells - 1) / range), 0,
                      cells - 1);
}

} // namespace

namespace wn_detail {

void draw_sbars(Window* w) {
    if (!(w->flags & (WN_HBAR | WN_VBAR)) || !(w->flags & WN_UP)) return;
    const bool inner = w->flags & WN_INNER;
    // Measured before wn_outer, because the thumb compares the visible inner area with the virtual
    // screen. This relies on the window being in inner coordinates here, as wn_up leaves it.
    const int vis_h = inner_height(w), vis_w = inner_width(w);
    wn_outer(w);
    if (!on_screen(w)) {
        if (inner) wn_inner(w);
        return;
    }
    Screen* s = target_of(w);
    const int h = outer_height(w), wd = outer_width(w);
    const std::uint8_t arrow = xlat(w, 19), bar = xlat(w, 21), thumb = xlat(w, 22);
    const bool virt = (w->flags & WN_VSCREEN) && w->vscreen;
    if ((w->flags & WN_VBAR) && h - 1 >= 4) {
        // Two corners and two arrows take four rows. At height 10 the arrows are at top + 1 and
        // top + 8, with six track cells between them.
        const int cells = h - 4;
        put_char(s, w->top + 1, w->right, wn_sb_chars[0], arrow);
        for (int i = 0; i < cells; ++i)
            put_char(s, w->top + 2 + i, w->right, wn_sb_chars[5], bar);
        put_char(s, w->bottom - 1, w->right, wn_sb_chars[1], arrow);
        // Without a virtual screen there is no origin to show, so the thumb stays in the first
        // cell.
        const int p = virt ? thumb_pos(w->org_row, vis_h, w->vscreen->rows, cells) : 0;
        if (cells > 0) put_char(s, w->top + 2 + p, w->right, wn_sb_chars[6], thumb);
        if (w->sbar) w->sbar->vthumb = static_cast<std::int16_t>(p);
    }
    if ((w->flags & WN_HBAR) && wd - 1 >= 4) {
        const int cells = wd - 4;
        put_char(s, w->bottom, w->left + 1, wn_sb_chars[2], arrow);
        put_run(s, w->bottom, w->left + 2, &wn_sb_chars[5], cells, 3, bar);
        put_char(s, w->bottom, w->right - 1, wn_sb_chars[3], arrow);
        const int p = virt ? thumb_pos(w->org_col, vis_w, w->vscreen->cols, cells) : 0;
        if (cells > 0) put_char(s, w->bottom, w->left + 2 + p, wn_sb_chars[6], thumb);
        if (w->sbar) w->sbar->hthumb = static_cast<std::int16_t>(p);
    }
    if (wn_sb_chars[4]) put_char(s, w->bottom, w->right, wn_sb_chars[4], xlat(w, 20));
    if (inner) wn_inner(w);
}

} // namespace wn_detail

// Saves what lies beneath, then draws background, border, title, contents, bars and shadow in that
// order. Returns 0 if the save-under block cannot be had; nothing new has been drawn by then, but
// a window that was already up has been taken down.
int wn_up(Window* w) {
    if (w->flags & WN_UP) {
        // Displaying twice would save the window's own cells as the ones it covers.
        const std::int16_t row = w->cur_row, col = w->cur_col;
        // wn_dn sets the cursor to 0, 0, which is why it is kept and put back around the call.
        wn_dn(w);
        w->cur_row = row;
        w->cur_col = col;
    }
    const bool inner = w->flags & WN_INNER;
    wn_outer(w);
    Screen* s = target_of(w);
    // The clipped edges are stored in the window, so later calls see the reduced size. On a screen
    // of 25 rows, bottom 30 becomes 24.
    w->bottom = static_cast<std::int16_t>(std::min<int>(w->bottom, s->rows - 1));
    w->right = static_cast<std::int16_t>(std::min<int>(w->right, s->cols - 1));
    const int h = std::max(outer_height(w), 0), wd = std::max(outer_width(w), 0);

    if (w->flags & WN_SAVE) {
        mem_free(w->saved);
        // Asks for at least 2 bytes, so a null result means a failed allocation even for a window
        // without visible cells.
        w->saved = static_cast<std::uint8_t*>(mem_get(std::max(2L * h * wd, 2L)));
        if (!w->saved) {
            if (inner) wn_inner(w);
            return 0;
        }
        save_rect(s, w->top, w->left, h, wd, w->saved);
    }
    fill_rect(s, w->top, w->left, h, wd, ' ', 3, xlat(w, w->text_attr));
    if (on_screen(w)) {
        if (w->border) draw_border(w);
        draw_title(w);
    }
    wn_inner(w);
    // Must be set before draw_sbars, which does nothing for a window that is not up. Likewise
    // WN_VSHOWN must be set before wn_refresh.
    w->flags |= WN_UP;
    if ((w->flags & WN_VSCREEN) && w->vscreen) {
        w->flags |= WN_VSHOWN;
        wn_refresh(w, 0, 0, -1, -1);
    }
    draw_sbars(w);
    // The shadow buffer update and the strips work from the whole window including its border, so
    // the coordinates are switched again.
    wn_outer(w);
    if ((w->flags & WN_SHADOWBUF) && vid_shadow) vid_update(w->top, w->left, w->bottom, w->right);
    shadows_up(w);
    if (inner) wn_inner(w);
    return 1;
}

// Undoes wn_up in reverse: the strips went up last and come off first. It does not test WN_UP
// itself, so callers check that the window is displayed, as wn_up and wn_mov do. The cursor ends
// at 0, 0.
void wn_dn(Window* w) {
    const bool inner = w->flags & WN_INNER;
    wn_outer(w);
    shadows_down(w);
    Screen* s = target_of(w);
    const int h = std::max(outer_height(w), 0), wd = std::max(outer_width(w), 0);
    if ((w->flags & WN_SAVE) && w->saved) {
        restore_rect(s, w->top, w->left, h, wd, w->saved);
        mem_free(w->saved);
        w->saved = nullptr;
    } else if (!(w->flags & WN_SAVE)) {
        fill_rect(s, w->top, w->left, h, wd, ' ', 3, s->fill_attr);
    }
    if ((w->flags & WN_SHADOWBUF) && vid_shadow) vid_update(w->top, w->left, w->bottom, w->right);
    w->flags &= ~static_cast<std::uint32_t>(WN_UP | WN_VSHOWN);
    if (inner) wn_inner(w);
    w->cur_row = w->cur_col = 0;
}

int wn_mov(Window* w, int row, int col, int height, int width) {
    const bool shown = w->flags & WN_UP;
    // The window must come down before its position changes, because the saved cells belong to the
    // old rectangle. A displayed window also loses its cursor position this way, while a hidden
    // one keeps it.
    if (shown) wn_dn(w);
    const bool inner = w->flags & WN_INNER;
    wn_outer(w);
    const Screen* s = target_of(w);
    // Minus one centres: height 5 on 25 rows gives row 10. A window larger than the screen would
    // get a negative start, which the next steps raise to 0.
    if (row == -1) row = (s->rows - height) / 2;
    if (col == -1) col = (s->cols - width) / 2;
    row = std::max(row, 0);
    col = std::max(col, 0);
    w->top = static_cast<std::int16_t>(row);
    w->left = static_cast<std::int16_t>(col);
    w->bottom = static_cast<std::int16_t>(std::min(row + height - 1, s->rows - 1));
    w->right = static_cast<std::int16_t>(std::min(col + width - 1, s->cols - 1));
    if (inner) wn_inner(w);
    if ((w->flags & WN_VSCREEN) && w->vscreen) {
        const bool was_inner = w->flags & WN_INNER;
        wn_inner(w);
        // A larger window may no longer fit at its old origin. With 50 virtual rows and 20
        // visible, the origin is pulled back to 30 at most.
        const int max_row = std::max(w->vscreen->rows - inner_height(w), 0);
        const int max_col = std::max(w->vscreen->cols - inner_width(w), 0);
        w->org_row = static_cast<std::int16_t>(std::min<int>(w->org_row, max_row));
        w->org_col = static_cast<std::int16_t>(std::min<int>(w->org_col, max_col));
        if (!was_inner) wn_outer(w);
    }
    if (shown) {
        if (!wn_up(w)) return 0;
    }
    return 1;
}

// For a virtual screen the arguments are its own rows and columns, and a negative last value means
// up to its edge. Without one the cells are already on the target, so just the shadow buffer is
// updated.
void wn_refresh(Window* w, int first_row, int first_col, int last_row, int last_col) {
    if (!(w->flags & WN_VSCREEN) || !w->vscreen) {
        if ((w->flags & WN_SHADOWBUF) && vid_shadow) {
            if (last_row < 0) last_row = inner_height(w) - 1;
            if (last_col < 0) last_col = inner_width(w) - 1;
            vid_update(w->top + first_row, w->left + first_col, w->top + last_row,
                       w->left + last_col);
        }
        return;
    }
    // Changes made while the window is down are not lost: wn_up refreshes the whole visible part.
    if (!(w->flags & WN_VSHOWN)) return;
    const bool inner = w->flags & WN_INNER;
    wn_inner(w);
    Screen* vs = w->vscreen;
    if (last_row < 0) last_row = vs->rows - 1;
    if (last_col < 0) last_col = vs->cols - 1;
    const int vis_h = inner_height(w), vis_w = inner_width(w);
    // Intersects the changed area with the visible part. With origin row 10, five visible rows and
    // changes in rows 8 to 12, rows 10 to 12 are copied, and row 10 lands on the window's first
    // row.
    const int r0 = std::max({first_row, static_cast<int>(w->org_row), 0});
    const int r1 = std::min({last_row, w->org_row + vis_h - 1, vs->rows - 1});
    const int c0 = std::max({first_col, static_cast<int>(w->org_col), 0});
    const int c1 = std::min({last_col, w->org_col + vis_w - 1, vs->cols - 1});
    if (r0 <= r1 && c0 <= c1) {
        Screen* s = target_of(w);
        for (int r = r0; r <= r1; ++r) {
            const std::uint8_t* src = vs->buffer + 2L * (static_cast<long>(r) * vs->cols + c0);
            put_run(s, w->top + r - w->org_row, w->left + c0 - w->org_col, src, c1 - c0 + 1, 0, 0);
        }
        if ((w->flags & WN_SHADOWBUF) && vid_shadow)
            vid_update(w->top + r0 - w->org_row, w->left + c0 - w->org_col,
                       w->top + r1 - w->org_row, w->left + c1 - w->org_col);
    }
    if (!inner) wn_outer(w);
}

void scr_clr() {
    Screen* s = &vid_screen;
    // Also stretches wn_clearwin over the whole physical screen, so its rectangle matches the
    // current screen size after the call.
    wn_clearwin.target = s;
    wn_clearwin.top = wn_clearwin.left = 0;
    wn_clearwin.bottom = static_cast<std::int16_t>(s->rows - 1);
    wn_clearwin.right = static_cast<std::int16_t>(s->cols - 1);
    fill_rect(s, 0, 0, s->rows, s->cols, ' ', 3, s->fill_attr);
    if (vid_shadow) vid_update(0, 0, -1, -1);
}
