// Window records: the kit's windows, definition, copying, virtual screens, coordinates,
// margins, the cursor and the origin that follows it.
#include <algorithm>
#include <cstring>
#include <initializer_list>
#include <set>

#include "kit/display/kit.h"
#include "kit/display/window.h"
#include "kit/display/window_impl.h"

using namespace wn_detail;

// The joining in wn_line recognises this set and the double one by content, and their characters
// must lie within B3h-DAh to have masks.
const std::uint8_t wn_single[8] = {0xC4, 0xC4, 0xB3, 0xB3, 0xDA, 0xBF, 0xD9, 0xC0};
const std::uint8_t wn_double[8] = {0xCD, 0xCD, 0xBA, 0xBA, 0xC9, 0xBB, 0xBC, 0xC8};
// Top and bottom differ in this set, so the two edges cannot be swapped when drawing.
const std::uint8_t wn_solid[8] = {0xDF, 0xDC, 0xDB, 0xDB, 0xDB, 0xDB, 0xDB, 0xDB};
const std::uint8_t wn_blank[8] = {0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20};
const std::uint8_t wn_shaded[8] = {0xB2, 0xB2, 0xB2, 0xB2, 0xB2, 0xB2, 0xB2, 0xB2};
const std::uint8_t wn_asterisk[8] = {0x2A, 0x2A, 0x2A, 0x2A, 0x2A, 0x2A, 0x2A, 0x2A};

namespace {

// The named bits are wrap, blank to end of line, advance, save-under, inner and shadow-buffer
// reporting. WN_UP is absent, so the window starts as not displayed.
constexpr std::uint32_t WN0_FLAGS = 0x000F0497u;

// Frees what the kit windows hold from an earlier start-up, so a rebuilt kit leaks nothing.
// The records are byte copies of each other, so a buffer may be shared: each goes once.
void drop_buffers(std::initializer_list<Window*> windows) {
    std::set<void*> blocks;
    for (Window* w : windows) {
        // A record without the tag has not been built yet, and its pointers are not looked at.
        if (w->tag[0] != 'W' || w->tag[1] != 'N') continue;
        blocks.insert({w->image, w->saved, w->sbar});
        if (w->shadow) blocks.insert({w->shadow, w->shadow[0].saved, w->shadow[1].saved});
    }
    // Freeing waits until every pointer is collected, because the strip buffers are read out of
    // shadow records that are freed here too.
    for (void* b : blocks)
        mem_free(b);
}

// Gives `w` its own copies of the template's shadow and scroll-bar records.
bool copy_subrecords(Window* w) {
    const Shadow* shadow = w->shadow;
    const ScrollBar* sbar = w->sbar;
    // The template's pointers are dropped before anything is allocated, so a failure cannot leave
    // the window pointing at records it does not own.
    w->shadow = nullptr;
    w->sbar = nullptr;
    if (shadow) {
        auto* s = static_cast<Shadow*>(mem_get(2 * sizeof(Shadow)));
        if (!s) return false;
        s[0] = shadow[0];
        s[1] = shadow[1];
        // The saved cells belong to the template, so the copy starts without any.
        s[0].saved = s[1].saved = nullptr;
        w->shadow = s;
    }
    if (sbar) {
        auto* b = static_cast<ScrollBar*>(mem_get(sizeof(ScrollBar)));
        if (!b) {
            mem_free(w->shadow);
            w->shadow = nullptr;
            return false;
        }
        *b = *sbar;
        b->vthumb = b->hthumb = -1;
        w->sbar = b;
    }
    return true;
}

// 25 rows and a height of 10 give row 7; a window larger than the screen starts at 0.
int centred(int screen, int size) {
    return screen - size < 0 ? 0 : (screen - size) / 2;
}

} // namespace

// Needs vid_screen filled in first, since all sizes come from it.
void wn_kit_windows() {
    const int rows = vid_screen.rows;
    const int cols = vid_screen.cols;
    // Must precede the rebuild, which overwrites the only pointers to these buffers.
    drop_buffers({&wn0, &wn_template, &wn_clearwin, &wn_prompt});

    Window w{};
    w.tag[0] = 'W';
    w.tag[1] = 'N';
    w.top = 0;
    w.left = 0;
    w.bottom = static_cast<std::int16_t>(rows - 1);
    w.right = static_cast<std::int16_t>(cols - 1);
    w.scroll_allow = -1;
    w.flags = WN0_FLAGS;
    w.title_pos = 1;
    w.hstep = 1;
    w.vstep = 1;
    w.target = &vid_screen;
    w.display = wn_up;
    w.remove = wn_dn;
    wn0 = w;
    // The template has to be complete before wn_set below, which copies it.
    wn_copy(&wn_template, &wn0);
    wn_copy(&wn_clearwin, &wn0);

    // The fresh template has no shadow or scroll-bar record, so nothing is allocated here and the
    // call cannot fail.
    wn_set(&wn_prompt, rows - 1, 0, 1, cols, nullptr, 7);
    wn_margins(&wn_prompt, 1, 1);
}

// Only the buffers go. The records keep their old pointers, so they must be reset before they are
// used again.
void wn_detail::free_kit_windows() {
    drop_buffers({&wn0, &wn_template, &wn_clearwin, &wn_prompt, &wn_choice, &wn_dataform, &wn_menu,
                  &wn_message});
}

// A shallow copy: both records then share every buffer, and whatever the destination held is
// forgotten, not freed.
void wn_copy(Window* dst, const Window* src) {
    std::memcpy(dst, src, sizeof(Window));
}

int wn_clone(Window* dst, const Window* src) {
    wn_copy(dst, src);
    dst->saved = dst->image = nullptr;
    // Clearing WN_ALLOCATED keeps wn_free from freeing a record that the caller owns.
    dst->flags &= ~static_cast<std::uint32_t>(WN_UP | WN_VSHOWN | WN_ALLOCATED);
    return copy_subrecords(dst) ? 1 : 0;
}

int wn_set(Window* w, int row, int col, int height, int width, const std::uint8_t* border,
           std::uint8_t attr) {
    wn_copy(w, &wn_template);
    w->tag[0] = 'W';
    w->tag[1] = 'N';
    w->saved = nullptr;
    w->flags &= ~(WN_UP | WN_VSHOWN | WN_ALLOCATED);
    if (!copy_subrecords(w)) return 0;
    // Clears WN_INNER so that the bounds set below count as outer ones and the closing wn_inner
    // really shrinks them. With a border and no margins, row 5 and height 10 give rows 5 to 14
    // outside and 6 to 13 inside.
    wn_outer(w);
    const Screen* s = target_of(w);
    // -1 asks for centring on the target screen, separately for each axis.
    if (row == -1) row = centred(s->rows, height);
    if (col == -1) col = centred(s->cols, width);
    w->top = static_cast<std::int16_t>(row);
    w->left = static_cast<std::int16_t>(col);
    w->bottom = static_cast<std::int16_t>(row + height - 1);
    w->right = static_cast<std::int16_t>(col + width - 1);
    w->text_attr = w->border_attr = w->title_attr = attr;
    w->border = border;
    wn_inner(w);
    return 1;
}

Window* wn_def(int row, int col, int height, int width, const std::uint8_t* border,
               std::uint8_t attr) {
    auto* w = static_cast<Window*>(mem_get(sizeof(Window)));
    if (!w) return nullptr;
    if (!wn_set(w, row, col, height, width, border, attr)) {
        mem_free(w);
        return nullptr;
    }
    // Set last because wn_set clears it; wn_free relies on it to free the record as well.
    w->flags |= WN_ALLOCATED;
    return w;
}

Screen* vs_def(int rows, int cols, std::uint8_t attr) {
    if (rows <= 0 || cols <= 0) return nullptr;
    const std::size_t cells = static_cast<std::size_t>(rows) * static_cast<std::size_t>(cols);
    // Header and cells share one block, so a single free releases both. A screen of 25 by 80 needs
    // 4000 bytes behind the header.
    auto* block = static_cast<std::uint8_t*>(mem_get(sizeof(Screen) + 2 * cells));
    if (!block) return nullptr;
    auto* s = reinterpret_cast<Screen*>(block);
    s->tag[0] = 'S';
    s->tag[1] = 'C';
    // put_run adds this value to an operation code to reach its memory form: 3 becomes 11.
    s->kind = 8;
    s->rows = static_cast<std::int16_t>(rows);
    s->cols = static_cast<std::int16_t>(cols);
    s->fill_attr = attr;
    s->buffer = block + sizeof(Screen);
    // The cells hold the translated attribute, while fill_attr keeps the logical one.
    const std::uint8_t video = xlat_kit(attr);
    for (std::size_t i = 0; i < cells; ++i) {
        s->buffer[2 * i] = ' ';
        s->buffer[2 * i + 1] = video;
    }
    return s;
}

void vs_free(Screen* s) {
    mem_free(s);
}

// Attaches a virtual screen, or detaches it when given null. The window does not own the screen:
// neither path frees one, and wn_free does not either.
int wn_vscreen(Window* w, Screen* vs) {
    if (vs) {
        wn_inner(w);
        w->vscreen = vs;
        w->flags |= WN_VSCREEN | WN_FOLLOW;
        if (w->flags & WN_UP) w->flags |= WN_VSHOWN;
        if (w->sbar) w->sbar->flags |= WN_SB_VSCREEN;
        w->org_row = w->org_col = 0;
        if (w->flags & WN_UP) {
            wn_refresh(w, 0, 0, -1, -1);
            draw_sbars(w);
        }
        return 1;
    }
    // The cursor goes from virtual to window coordinates while the origin is still known: row 30
    // with origin 20 becomes row 10.
    if (w->flags & WN_VSCREEN) {
        w->cur_row = static_cast<std::int16_t>(w->cur_row - w->org_row);
        w->cur_col = static_cast<std::int16_t>(w->cur_col - w->org_col);
    }
    w->flags &= ~(WN_VSCREEN | WN_VSHOWN);
    w->vscreen = nullptr;
    if (w->sbar) w->sbar->flags &= static_cast<std::uint8_t>(~WN_SB_VSCREEN);
    w->org_row = w->org_col = 0;
    return 1;
}

void wn_free(Window* w) {
    if (!w) return;
    mem_free(w->image);
    mem_free(w->saved);
    mem_free(w->sbar);
    // The strip buffers are reached through the shadow array, so they go before it.
    if (w->shadow) {
        mem_free(w->shadow[0].saved);
        mem_free(w->shadow[1].saved);
        mem_free(w->shadow);
    }
    w->image = w->saved = nullptr;
    w->sbar = nullptr;
    w->shadow = nullptr;
    // Comes last, since the fields above are still written. A record owned by the caller survives
    // with null pointers.
    if (w->flags & WN_ALLOCATED) mem_free(w);
}

// Mode 0 removes the given bars, -1 adds them with moving thumbs, and other modes add them
// without.
int wn_sbar(int mode, Window* w, std::uint32_t bits) {
    bits &= WN_HBAR | WN_VBAR;
    if (mode == 0) {
        // The scroll-bar record stays allocated and is used again if a bar is turned back on.
        w->flags &= ~bits;
        return 1;
    }
    if (!w->sbar) {
        auto* b = static_cast<ScrollBar*>(mem_get(sizeof(ScrollBar)));
        if (!b) return 0;
        b->vthumb = b->hthumb = -1;
        w->sbar = b;
    }
    if (mode == -1)
        w->flags |= bits | WN_THUMBS;
    else
        w->flags = (w->flags | bits) & ~static_cast<std::uint32_t>(WN_THUMBS);
    // The virtual screen may have been attached before this record existed, so its flag is brought
    // into line here.
    if (w->flags & WN_VSCREEN)
        w->sbar->flags |= WN_SB_VSCREEN;
    else
        w->sbar->flags &= static_cast<std::uint8_t>(~WN_SB_VSCREEN);
    return 1;
}

// The flag makes a second call harmless. Border and margins must not change while it is set, or
// wn_outer will not restore the original bounds.
void wn_inner(Window* w) {
    if (w->flags & WN_INNER) return;
    const int b = w->border ? 1 : 0;
    w->left = static_cast<std::int16_t>(w->left + w->lmargin + b);
    w->right = static_cast<std::int16_t>(w->right - w->rmargin - b);
    w->top = static_cast<std::int16_t>(w->top + w->tmargin + b);
    w->bottom = static_cast<std::int16_t>(w->bottom - w->bmargin - b);
    w->flags |= WN_INNER;
}

void wn_outer(Window* w) {
    if (!(w->flags & WN_INNER)) return;
    const int b = w->border ? 1 : 0;
    w->left = static_cast<std::int16_t>(w->left - w->lmargin - b);
    w->right = static_cast<std::int16_t>(w->right + w->rmargin + b);
    w->top = static_cast<std::int16_t>(w->top - w->tmargin - b);
    w->bottom = static_cast<std::int16_t>(w->bottom + w->bmargin + b);
    w->flags &= ~static_cast<std::uint32_t>(WN_INNER);
}

void wn_margins(Window* w, int left, int right) {
    const bool inner = w->flags & WN_INNER;
    // The old margins have to be undone before they are replaced. An outer left edge of 0 with
    // margin 1 stands at 1, goes back to 0, and moves to 3 for a new margin of 3.
    wn_outer(w);
    w->lmargin = static_cast<std::int16_t>(left);
    w->rmargin = static_cast<std::int16_t>(right);
    if (inner) wn_inner(w);
}

int wn_normalise(Window* w) {
    const Canvas c = canvas_of(w);
    // The column carries into the row first; what is still negative then becomes 0.
    int row = w->cur_row, col = w->cur_col;
    // Column 85 at width 80 moves to the next row, column 5. Division truncates towards zero, so
    // column -1 borrows no row and is set to 0 below. The test also avoids dividing by zero.
    if (c.width > 0) {
        row += col / c.width;
        col %= c.width;
    }
    row = std::max(row, 0);
    col = std::max(col, 0);
    int below = 0;
    if (row >= c.height) {
        row = std::max(c.height, 0);
        col = 0;
        below = 1;
    }
    w->cur_row = static_cast<std::int16_t>(row);
    w->cur_col = static_cast<std::int16_t>(col);
    return below;
}

void wn_cursor(Window* w, int row, int col) {
    w->cur_row = static_cast<std::int16_t>(row);
    w->cur_col = static_cast<std::int16_t>(col);
    wn_normalise(w);
    // The record is updated in any case; the hardware cursor only moves for a displayed window on
    // the physical screen.
    if (!(w->flags & WN_UP) || target_of(w)->kind != 0) return;
    int r = w->cur_row, c = w->cur_col;
    if (w->flags & WN_VSCREEN) {
        r -= w->org_row;
        c -= w->org_col;
    }
    // A cursor scrolled out of view leaves the hardware cursor where it was.
    if (r < 0 || c < 0 || r >= inner_height(w) || c >= inner_width(w)) return;
    cur_set(w->top + r, w->left + c);
}

namespace {
// One axis of the origin-follows-cursor rule.
int follow_axis(int cursor, int origin, int visible, int step, int virt) {
    // Moves back by at least one step, or further to reach the cursor: origin 10, step 5 and
    // cursor 8 give 5.
    if (cursor < origin) return std::max(0, std::min(cursor, origin - step));
    if (cursor >= origin + visible)
        return std::max(0, std::min(virt - visible, std::max(origin + step, cursor - visible + 1)));
    return origin;
}
} // namespace

// Returns 1 only when the origin moved, after repainting if the virtual screen is shown. The
// hardware cursor is not touched.
int wn_follow(Window* w) {
    if (!(w->flags & WN_VSCREEN) || !w->vscreen) return 0;
    const int row =
        follow_axis(w->cur_row, w->org_row, inner_height(w), w->vstep, w->vscreen->rows);
    const int col = follow_axis(w->cur_col, w->org_col, inner_width(w), w->hstep, w->vscreen->cols);
    if (row == w->org_row && col == w->org_col) return 0;
    w->org_row = static_cast<std::int16_t>(row);
    w->org_col = static_cast<std::int16_t>(col);
    if (w->flags & WN_VSHOWN) {
        wn_refresh(w, 0, 0, -1, -1);
        if (w->flags & WN_THUMBS) draw_sbars(w);
    }
    return 1;
}
