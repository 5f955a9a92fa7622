// Cell access for the window modules: canvases, attribute translation, clipped cell runs.
#include <cstring>

#include "kit/display/video.h"
#include "kit/display/window_impl.h"

namespace wn_detail {

// A null target stands for the physical screen.
Screen* target_of(const Window* w) {
    return w->target ? w->target : &vid_screen;
}

// For a window with a virtual screen the canvas is the whole virtual screen, whatever part is
// visible, so drawing coordinates do not include the scroll origin.
Canvas canvas_of(Window* w) {
    if ((w->flags & WN_VSCREEN) && w->vscreen)
        return {w->vscreen, 0, 0, w->vscreen->rows, w->vscreen->cols};
    return {target_of(w), w->top, w->left, inner_height(w), inner_width(w)};
}

std::uint8_t xlat_kit(std::uint8_t attr) {
    return vid_attr_map_on ? vid_attr_map[attr] : attr;
}

// The global switch wins: while it is off, even a window's own map is ignored.
std::uint8_t xlat(const Window* w, std::uint8_t attr) {
    if (!vid_attr_map_on) return attr;
    return w->attr_map ? w->attr_map[attr] : vid_attr_map[attr];
}

namespace {
// Bytes of source consumed per cell by a screen-form operation.
int src_step(int op) {
    switch (op) {
    case 0:
    case 1:
        return 2;
    case 2:
    case 5:
        return 1;
    // Operations 3, 4 and 6 repeat one character or read none, so clipping on the left must not
    // advance their source.
    default:
        return 0;
    }
}
} // namespace

void put_run(Screen* s, int row, int col, const void* src, int count, int op, std::uint8_t attr) {
    if (!s || !s->buffer || count <= 0 || row < 0 || row >= s->rows) return;
    const auto* p = static_cast<const std::uint8_t*>(src);
    // Column -3 with 10 characters in operation 2 becomes column 0 with 7 characters, starting at
    // the fourth source byte.
    if (col < 0) {
        count += col;
        p += -col * src_step(op);
        col = 0;
    }
    if (col + count > s->cols) count = s->cols - col;
    if (count <= 0) return;
    std::uint8_t* dst = s->buffer + 2 * (static_cast<long>(row) * s->cols + col);
    // The memory form of the overlap-safe copy 0 is 9 (8 copies forward only, and a scroll
    // to the right inside one row overlaps).
    const int code = (op == 0 && s->kind != 0) ? 9 : op + s->kind;
    // No table is passed, so callers hand in an attribute that is already translated.
    vid_cells(p, dst, count, code, attr, nullptr);
}

// Reads back characters or whole cells. Clipped positions leave their bytes in the destination
// untouched, so a caller that needs defined contents there must fill them first.
void get_run(Screen* s, int row, int col, void* dst, int count, bool chars) {
    if (!s || !s->buffer || count <= 0 || row < 0 || row >= s->rows) return;
    auto* p = static_cast<std::uint8_t*>(dst);
    if (col < 0) {
        count += col;
        p += -col * (chars ? 1 : 2);
        col = 0;
    }
    if (col + count > s->cols) count = s->cols - col;
    if (count <= 0) return;
    const std::uint8_t* from = s->buffer + 2 * (static_cast<long>(row) * s->cols + col);
    const bool memory = s->kind != 0;
    vid_cells(from, p, count, (chars ? 16 : 8) + (memory ? 1 : 0), 0, nullptr);
}

std::uint8_t char_at(const Screen* s, int row, int col) {
    // The 0 for a position outside is no box character, so it never takes part in joining.
    if (!s || !s->buffer || row < 0 || row >= s->rows || col < 0 || col >= s->cols) return 0;
    return s->buffer[2 * (static_cast<long>(row) * s->cols + col)];
}

void flush_if_shown(const Window* w) {
    if (target_of(w)->kind != 0) return;
    // Changes to a virtual screen that is not being shown have not reached the display.
    if ((w->flags & WN_VSCREEN) && !(w->flags & WN_VSHOWN)) return;
    vid_flush();
}

void touched(Window* w, int first_row, int first_col, int last_row, int last_col) {
    if ((w->flags & WN_VSCREEN) && w->vscreen) {
        wn_refresh(w, first_row, first_col, last_row, last_col);
        return;
    }
    // Window positions become screen positions here by adding the window's top left corner.
    if ((w->flags & WN_SHADOWBUF) && vid_shadow)
        vid_update(w->top + first_row, w->left + first_col, w->top + last_row, w->left + last_col);
}

} // namespace wn_detail
