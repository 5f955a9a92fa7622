// Menus: getting a menu ready and on the screen, the menu loop, hiding and showing a chain.
#include "kit/forms/menu.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "kit/core/error_codes.h"
#include "kit/display/video.h"
#include "kit/forms/menu_geom.h"

namespace {

// Brings a menu onto the screen, runs its field loop and takes it down again; it can also hide and
// show a chain of open menus. mn_run calls mn_up, mn_loop and fm_dn in that order, and mn_up sizes
// and places the window before fm_up displays it. The sizing and placing code gathers window edges
// and item positions, leaves the arithmetic to the menu_geom functions and writes the result back.
// That work needs outer coordinates, which OuterCoords holds for the length of a scope. The loop
// goes round again only for the four statuses tested here.
bool in_field_loop_set(int status) {
    return status == FM_MOVE || status == FM_REENTER || status == FM_FIRST || status == FM_LAST;
}

// Keeps a window in outer coordinates for the life of the object.
class OuterCoords {
  public:
    // Notes the mode before wn_outer changes it. A window that was already outer stays outer at
    // the end, so guards can be nested and only the one that made the switch undoes it.
    explicit OuterCoords(Window* w) : w_(w), inner_(w->flags & WN_INNER) { wn_outer(w); }
    ~OuterCoords() {
        if (inner_) wn_inner(w_);
    }
    OuterCoords(const OuterCoords&) = delete;
    OuterCoords& operator=(const OuterCoords&) = delete;

  private:
    Window* w_;
    bool inner_;
};

// Takes items with a common head first, then nested regions tagged "FR"; anything else yields a
// default extent.
MnExtent extent_of_active(void* item) {
    if (const ItemHead* h = item_head(item)) return mn_extent_item(h->row, h->col, h->width);
    if (fm_tag_is(item, "FR")) {
        const Form* r = static_cast<const Form*>(item);
        return mn_extent_area(r->top, r->left, r->rows, r->width);
    }
    return {};
}

MnExtent extent_of_background(void* item) {
    if (fm_tag_is(item, "TX")) {
        const auto* t = static_cast<const TextItem*>(item);
        // An explicit length wins over the string's own; a null text without a length counts as 0.
        const int len =
            t->length > 0 ? t->length : (t->text ? static_cast<int>(std::strlen(t->text)) : 0);
        return mn_extent_text(t->row, t->col, len);
    }
    if (fm_tag_is(item, "BO")) {
        const auto* b = static_cast<const BoxItem*>(item);
        return mn_extent_area(b->row, b->col, b->height, b->width);
    }
    if (fm_tag_is(item, "FL")) {
        const auto* f = static_cast<const FillItem*>(item);
        return mn_extent_area(f->row, f->col, f->height, f->width);
    }
    if (fm_tag_is(item, "LI")) {
        const auto* l = static_cast<const LineItem*>(item);
        // A line drawn from its far end runs up or left from the point: it reaches the point.
        if (l->line_flags & WN_LINE_FAREND) return mn_extent_item(l->row, l->col, 1);
        return (l->line_flags & WN_LINE_VERT) ? mn_extent_vline(l->row, l->col, l->length)
                                              : mn_extent_hline(l->row, l->col, l->length);
    }
    return {};
}

// Takes the maximum of each dimension, not a sum: extents of 3 by 20 and 8 by 10 give 8 by 20. The
// active array must have been built, which mn_autosize sees to first.
MnExtent contents_of(Form* menu) {
    MnExtent all;
    auto grow = [&](MnExtent e) {
        all.rows = std::max(all.rows, e.rows);
        all.cols = std::max(all.cols, e.cols);
    };
    for (int i = 0; i < menu->count; ++i)
        grow(extent_of_active(menu->active[i]));
    // The background list is circular and its head holds no item, so the walk starts at the node
    // after the head and stops on reaching it again.
    if (menu->background)
        for (KitNode* n = menu->background->next; n != menu->background; n = n->next)
            grow(extent_of_background(n->data));
    return all;
}

MnRect rect_of(const Window* w) {
    return {w->top, w->left, w->bottom, w->right};
}

// The menus of a chain that mn_hide and mn_show work on, from `menu` upwards.
std::vector<Form*> chain_of(int mode, Form* menu) {
    std::vector<Form*> set;
    if (mode == MN_CHAIN_ALL || mode == MN_CHAIN_INNER) {
        for (Form* m = menu; m; m = m->parent)
            set.push_back(m);
        // For a menu without a parent this leaves the set empty, and hide_or_show then reports
        // success without touching the screen.
        if (mode == MN_CHAIN_INNER) set.pop_back(); // the outermost stays
    } else {
        set.push_back(menu);
    }
    return set;
}

// Exchanges what the screen shows under the window with its save-under contents.
void swap_with_saved(Window* w, std::uint8_t* buffer) {
    // Without a save-under there is nothing to exchange. Otherwise a second call undoes the first,
    // which is why hiding and showing can share this function.
    if (!w->saved) return;
    OuterCoords outer(w);
    const std::uint32_t vs = w->flags & WN_VSCREEN;
    // The flag is off while the area is measured and copied, so the calls work on the window's
    // screen rectangle, and is put back afterwards. hide_or_show measures the same way, so its
    // buffer is large enough.
    w->flags &= ~static_cast<std::uint32_t>(WN_VSCREEN);
    const int size = wn_size(w, WN_RGN_AREA);
    wn_block(w, WN_BLOCK_READ, WN_CELLS, WN_RGN_AREA, buffer);
    wn_block(w, WN_BLOCK_WRITE, WN_CELLS, WN_RGN_AREA, w->saved);
    std::memcpy(w->saved, buffer, static_cast<std::size_t>(size));
    w->flags |= vs;
}

int hide_or_show(int mode, Form* menu, bool show) {
    if (!menu) return 0;
    std::vector<Form*> set = chain_of(mode, menu);
    if (set.empty()) return 1;
    // Starts inside out, so the first window sets all four edges. Windows on rows 2 to 10 and 5 to
    // 14 give 2 to 14.
    MnRect all{vid_screen.rows, vid_screen.cols, 0, 0};
    int largest = 0;
    for (Form* m : set) {
        Window* w = m->window;
        OuterCoords outer(w);
        all.top = std::min<int>(all.top, w->top);
        all.left = std::min<int>(all.left, w->left);
        all.bottom = std::max<int>(all.bottom, w->bottom);
        all.right = std::max<int>(all.right, w->right);
        const std::uint32_t vs = w->flags & WN_VSCREEN;
        w->flags &= ~static_cast<std::uint32_t>(WN_VSCREEN);
        largest = std::max(largest, wn_size(w, WN_RGN_AREA));
        w->flags |= vs;
    }
    auto* buffer =
        static_cast<std::uint8_t*>(mem_get(static_cast<std::size_t>(std::max(largest, 2))));
    // Fails before any window has been changed, so the chain stays as it was.
    if (!buffer) return 0;
    // Reporting is switched off during the swaps; the rectangle around all the windows is then
    // reported once, not window by window.
    const std::int16_t reporting = vid_shadow;
    vid_shadow = 0;
    // Hiding starts at the menu itself, whose save-under holds what its parents showed, and works
    // outwards. Showing must go the opposite way, or overlapping windows would exchange the wrong
    // cells.
    if (show) std::reverse(set.begin(), set.end()); // from the uppermost down to the menu
    for (Form* m : set) {
        Window* w = m->window;
        swap_with_saved(w, buffer);
        // The swap does not look at WN_UP, so hide and show calls for a menu must alternate.
        const std::uint32_t bits = WN_UP | ((w->flags & WN_VSCREEN) ? WN_VSHOWN : 0u);
        if (show)
            w->flags |= bits;
        else
            w->flags &= ~bits;
    }
    vid_shadow = reporting;
    if (reporting) vid_update(all.top, all.left, all.bottom, all.right);
    vid_flush();
    mem_free(buffer);
    return 1;
}

} // namespace

int mn_autosize(Form* menu) {
    if (menu->flags & FM_PREPARED) return 1;
    Window* w = menu->window;
    if (!menu->active && !fm_build(menu)) return 0;
    int inner_rows = 0, inner_cols = 0;
    {
        // The working size is measured with the present margins and border, before the new margins
        // are set below.
        const bool inner = w->flags & WN_INNER;
        wn_inner(w);
        inner_rows = w->bottom - w->top + 1;
        inner_cols = w->right - w->left + 1;
        if (!inner) wn_outer(w);
    }
    OuterCoords outer(w);
    MnSizeIn in;
    in.flags = menu->flags;
    in.window = rect_of(w);
    in.border = w->border != nullptr;
    in.shows_vscreen = (w->flags & WN_VSCREEN) && w->vscreen;
    in.inner_rows = inner_rows;
    in.inner_cols = inner_cols;
    in.contents = contents_of(menu);
    in.screen_rows = vid_screen.rows;
    in.screen_cols = vid_screen.cols;
    const MnSizeOut out = mn_size_rect(in);
    // The window's edges and margins are still unchanged at this point; the reason goes to TW_ERR.
    if (!out.ok) {
        TW_ERR = out.error;
        return 0;
    }
    w->lmargin = w->rmargin = static_cast<std::int16_t>(out.margin);
    w->tmargin = w->bmargin = 0;
    w->top = static_cast<std::int16_t>(out.window.top);
    w->left = static_cast<std::int16_t>(out.window.left);
    w->bottom = static_cast<std::int16_t>(out.window.bottom);
    w->right = static_cast<std::int16_t>(out.window.right);
    if (out.make_vscreen) {
        // A virtual screen too small in either dimension is detached before it is freed, so the
        // window does not keep a pointer to it; one that is large enough is used again.
        if (w->vscreen && (w->vscreen->rows < out.vs_rows || w->vscreen->cols < out.vs_cols)) {
            Screen* old = w->vscreen;
            wn_vscreen(w, nullptr);
            vs_free(old);
        }
        if (!w->vscreen) {
            Screen* vs = vs_def(out.vs_rows, out.vs_cols, w->text_attr);
            if (!vs) return 0;
            wn_vscreen(w, vs);
            wn_outer(w); // wn_vscreen works in inner coordinates
            w->flags &= ~static_cast<std::uint32_t>(WN_FOLLOW);
        }
    }
    return 1;
}

int mn_place(Form* menu) {
    Form* parent = menu->parent;
    if (!parent) return 1;
    if (!parent->active && !fm_build(parent)) return 0;
    // When the parent's current item has no item head, the menu stays where it is and the call
    // still succeeds.
    const ItemHead* item = item_head(fm_current(parent));
    if (!item) return 1;
    Window* W = menu->window;
    Window* P = parent->window;
    OuterCoords outer_w(W);
    OuterCoords outer_p(P);
    const int b = P->border ? 1 : 0;
    // Screen columns of the parent's item: column 3, origin 0, window left 10, margin 1 and a
    // border give 3 + 10 + 1 + 1 = 15, and a width of 8 ends at 22.
    const int c1 = item->col - P->org_col + P->left + P->lmargin + b;
    const int c2 = c1 + item->width - 1;
    // The final + 1 makes this the row below the item: window top 2, origin 0, item row 4, no top
    // margin and a border put the item on row 7 and r on 8.
    const int r = P->top - P->org_row + item->row + P->tmargin + b + 1;
    const int h = W->bottom - W->top + 1, w = W->right - W->left + 1;
    const MnPlaced placed = mn_place_rect(c1, c2, r, h, w, vid_screen.rows, vid_screen.cols,
                                          parent->flags & MN_DIR_BITS);
    // The direction starts from the parent's and the one used is stored here, so a submenu of this
    // menu goes on from it.
    menu->flags = (menu->flags & ~MN_DIR_BITS) | placed.direction;
    W->top = static_cast<std::int16_t>(placed.rect.top);
    W->left = static_cast<std::int16_t>(placed.rect.left);
    W->bottom = static_cast<std::int16_t>(placed.rect.bottom);
    W->right = static_cast<std::int16_t>(placed.rect.right);
    return 1;
}

// Moves the prompt window to a row worked out from the menu's outer bottom edge, keeping its
// column and width. It must run after sizing and placing, which set that edge.
void mn_descpos(Form* menu) {
    Window* M = menu->window;
    Window* D = menu->prompt;
    if (!D) return;
    OuterCoords outer_m(M);
    const bool inner = D->flags & WN_INNER;
    wn_outer(D);
    const int height = D->bottom - D->top + 1, width = D->right - D->left + 1;
    const int top = mn_descpos_top(M->bottom, height, vid_screen.rows);
    wn_mov(D, top, D->left, std::max(height, 1), width);
    if (inner) wn_inner(D);
}

int mn_up(Form* menu) {
    int ok = 1;
    if ((menu->flags & FM_FROM_LIBRARY) && !(menu->flags & FM_PREPARED) &&
        (menu->check & (FM_CK_LINKED | FM_CK_TREE)) != (FM_CK_LINKED | FM_CK_TREE)) {
        fm_item_check(menu);
        if (!(menu->check & FM_CK_LINKED)) {
            TW_ERR = TWE_NO_SUBMENU;
            ok = 0;
        }
    }
    if (ok && !(menu->flags & FM_DISPLAYED)) {
        // Sizing comes before placing because mn_place needs the final height and width. A menu
        // already displayed skips both, and only its prompt may move.
        if (menu->flags & (MN_FIT | MN_VSIZE)) ok = mn_autosize(menu);
        if (ok && (menu->flags & MN_PLACE)) ok = mn_place(menu);
        if (ok) ok = fm_up(menu);
    }
    if (ok && (menu->flags & MN_PROMPT_BELOW)) mn_descpos(menu);
    kit_report("mn_up");
    return ok;
}

int mn_loop(Form* menu, int first) {
    int cursor_row = 0, cursor_col = 0;
    cur_get(&cursor_row, &cursor_col);
    cur_set(vid_screen.rows, 0);
    menu->current = static_cast<std::int16_t>(first);
    fm_cmd(menu, FM_REENTER);
    // Makes the first pass enter the field loop, just as a later FM_REENTER does.
    int status = FM_REENTER;
    for (;;) {
        if (menu->before && !menu->before(menu)) {
            status = 0;
            break;
        }
        if (in_field_loop_set(status)) status = fm_field_loop(menu);
        if (!in_field_loop_set(status) && menu->after) {
            // The after hook can send the loop round again by setting menu->status to one of the
            // four statuses and returning nonzero. It also runs when the field loop failed, but
            // the result then stays 0.
            status = (menu->after(menu) && status != 0) ? menu->status : 0;
        }
        if (status == 0 || menu->status == FM_EXIT || menu->status == FM_QUIT) break;
        // Only the statuses of the field loop go round again; any other ends the loop (it
        // would come back unchanged on every pass).
        if (!in_field_loop_set(status)) break;
    }
    cur_set(cursor_row, cursor_col);
    return status;
}

int mn_run(Form* menu, int first) {
    if (!mn_up(menu)) return 0;
    const int status = mn_loop(menu, first);
    // The menu may have been taken down during the loop, so the flag is checked first.
    if (menu->flags & FM_DISPLAYED) fm_dn(menu);
    return status;
}

// The menus' cells move into their save-unders, so mn_show can bring them back without redrawing.
int mn_hide(int mode, Form* menu) {
    return hide_or_show(mode, menu, false);
}

int mn_show(int mode, Form* menu) {
    return hide_or_show(mode, menu, true);
}
