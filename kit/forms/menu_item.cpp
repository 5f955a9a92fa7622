// Menu items: drawing with the selection letter and the mark column, the "MN" item
// operations, and the ready-made actions MENUCALL, FORMCALL and CHECKMARK.
#include <algorithm>
#include <cstring>
#include <string>

#include "kit/core/error_codes.h"
#include "kit/display/video.h"
#include "kit/forms/field.h"
#include "kit/forms/menu.h"

namespace {

MenuItem* current_item(Form* form) {
    void* item = fm_current(form);
    return fm_tag_is(item, "MN") ? static_cast<MenuItem*>(item) : nullptr;
}

// Writes exactly `text` at (row, col) without moving the window cursor.
void put_exact(Window* w, int row, int col, std::uint8_t attr, const std::string& text) {
    // Cursor and wrap flag are the window's own state, shared with other writers, so both are put
    // back after the write.
    const std::int16_t r = w->cur_row, c = w->cur_col;
    const std::uint32_t wrap = w->flags & WN_WRAP;
    w->flags &= ~static_cast<std::uint32_t>(WN_WRAP);
    wn_putsat(w, row, col, attr, 2, text.c_str());
    w->flags |= wrap;
    w->cur_row = r;
    w->cur_col = c;
}

std::uint8_t normal_attr(const MenuItem* it) {
    return (it->head.options & IT_SKIP) ? it->head.skip_attr : it->head.attr;
}

void draw_op(Form* form, void* item) {
    auto* it = static_cast<MenuItem*>(item);
    mn_draw_item(form, it, normal_attr(it));
}

void release_op(Form* form, void* item) {
    auto* it = static_cast<MenuItem*>(item);
    // A linked object loaded for this item alone goes with it.
    if ((form->flags & FM_FROM_LIBRARY) && (it->head.readiness & IT_RD_LOADED) && it->sub &&
        (it->sub->check & FM_CK_ON_DEMAND)) {
        // The item's link is cleared before the free, so it never points at a released form. A
        // sub-form that fails one of the tests above is left alone.
        Form* sub = it->sub;
        it->sub = nullptr;
        fm_free(sub);
    }
}

void rect_op(Form* form, void* item, ItemRect* r) {
    const auto* it = static_cast<const MenuItem*>(item);
    int r0, c0;
    fld_origin(form, &r0, &c0);
    r->r1 = r->r2 = r0 + it->head.row;
    r->c1 = c0 + it->head.col;
    // c2 is one past the last cell, while r2 is the item's row itself: width 10 from column 5
    // gives c2 = 15.
    r->c2 = r->c1 + it->head.width;
}

int table_op(Form*, void*) {
    return KT_MENU;
}

// Whether `sub` is `form` or one of the forms above it: running it again from here would
// recurse without end (library data can link a menu to itself or to a menu above it).
bool already_open(const Form* form, const Form* sub) {
    // The walk starts at the form itself, so a self-link is caught too. It relies on the parent
    // links that mn_menucall and fm_formcall set before they run a sub-form.
    for (const Form* m = form; m; m = m->parent)
        if (m == sub) return true;
    return false;
}

} // namespace

const ItemOps mn_ops = {{'M', 'N'}, draw_op, fld_enter, nullptr, nullptr,
                        release_op, nullptr, nullptr,   rect_op, table_op};

void mn_draw_item(Form* menu, MenuItem* it, std::uint8_t attr) {
    Window* w = menu->window;
    const bool vscreen = (w->flags & WN_VSCREEN) && w->vscreen;
    // With neither a virtual screen nor a displayed window there is nothing to draw on.
    if (!vscreen && !(w->flags & WN_UP)) return;
    const std::uint32_t reporting = w->flags & WN_SHADOWBUF;
    // The flag stays off during the separate writes and returns before wn_refresh, which sees it
    // as the caller left it.
    w->flags &= ~static_cast<std::uint32_t>(WN_SHADOWBUF);
    const bool inner = w->flags & WN_INNER;
    wn_inner(w);
    int r0, c0;
    fld_origin(menu, &r0, &c0);
    const int row = r0 + it->head.row, col0 = c0 + it->head.col;
    const int width = std::max<int>(it->head.width, 0);
    std::string text = it->text ? it->text : "";
    // This both pads and cuts, so the item always covers its full width: at width 6 "Open" gains
    // two blanks and "Settings" becomes "Settin".
    text.resize(static_cast<std::size_t>(width), ' ');
    put_exact(w, row, col0, attr, text);
    // The letter gets its own colour only on an item in its normal attribute, so the bar stays in
    // one colour. A letter beyond the width has been cut off and is passed over.
    if ((menu->flags & MN_LETTERS) && attr == it->head.attr && it->letter_attr != attr &&
        it->letter >= 0 && it->letter < width)
        wn_fill(w, row, col0 + it->letter, ' ', 4, 1, it->letter_attr);
    if (menu->mark_char) {
        // The mark goes in the column left of the item. An unchecked item writes a blank there,
        // which wipes a mark that was just flipped off.
        const int col = col0 > 0 ? col0 - 1 : 0;
        const char mark =
            (it->head.options & MN_CHECK_MARK) ? static_cast<char>(menu->mark_char) : ' ';
        put_exact(w, row, col, attr, std::string(1, mark));
    }
    w->flags |= reporting;
    if (w->flags & WN_UP) wn_refresh(w, 0, 0, -1, -1);
    if (!inner) wn_outer(w);
}

int mn_menucall(Form* menu) {
    MenuItem* item = current_item(menu);
    Form* sub = item ? item->sub : nullptr;
    if (!sub || already_open(menu, sub)) {
        TW_ERR = TWE_NO_SUBMENU;
        kit_report("mn_up");
        return MN_FAIL;
    }
    // Both links are saved because the sub-menu may hang under another item or menu as well; every
    // exit from here on must go through restore.
    Form* const kept_sub = menu->sub;
    Form* const kept_parent = sub->parent;
    auto restore = [&] {
        menu->sub = kept_sub;
        sub->parent = kept_parent;
    };
    menu->sub = sub;
    sub->parent = menu;
    Window* prompt = menu->prompt;
    if (prompt && (prompt->flags & WN_UP) && prompt->remove) prompt->remove(prompt);
    // A sub-menu opens on the item it was left on; a negative current counts as item 0.
    if (mn_run(sub, std::max<int>(sub->current, 0)) == 0) {
        restore(); // no dangling open sub-form after a failure
        return MN_FAIL;
    }
    if (prompt && item->head.prompt) {
        const std::uint32_t reporting = prompt->flags & WN_SHADOWBUF;
        prompt->flags &= ~static_cast<std::uint32_t>(WN_SHADOWBUF);
        const int shown = prompt->display ? prompt->display(prompt) : wn_up(prompt);
        if (!shown) {
            prompt->flags |= reporting;
            restore();
            return MN_FAIL;
        }
        wn_clr(prompt);
        wn_putsat(prompt, 0, 0, prompt->text_attr, 2, item->head.prompt);
        prompt->flags |= reporting;
        // The update takes screen positions that include the border, so the window is switched to
        // outer coordinates for it and back afterwards.
        if (reporting && vid_shadow) {
            const bool inner = prompt->flags & WN_INNER;
            wn_outer(prompt);
            vid_update(prompt->top, prompt->left, prompt->bottom, prompt->right);
            if (inner) wn_inner(prompt);
        }
    }
    restore();
    // Closing does not travel in this result: the sub-menu's Enter handler has already sent
    // FM_EXIT up the parent links, which is why they are restored only after mn_run.
    return MN_STAY;
}

int fm_formcall(Form* form) {
    void* item = fm_current(form);
    Form* sub = fm_tag_is(item, "MN") ? static_cast<MenuItem*>(item)->sub : nullptr;
    if (!sub || already_open(form, sub)) return MN_FAIL;
    Form* const kept_sub = form->sub;
    Form* const kept_parent = sub->parent;
    form->sub = sub;
    sub->parent = form;
    const int status = fm_proc(sub, 0);
    form->sub = kept_sub;
    sub->parent = kept_parent;
    // The mark becomes the action result that k_enter reads: a mark of -2 closes all menus, and a
    // mark of 2 closes this menu and the one above it, though not the outermost.
    return status == 0 ? static_cast<int>(MN_FAIL) : sub->mark;
}

int fm_checkmark(Form* form) {
    ItemHead* h = item_head(fm_current(form));
    if (h) h->options ^= MN_CHECK_MARK;
    // The changed flag is what makes mn_before_key redraw the items, so the new mark shows before
    // the next key.
    form->flags |= FM_CHANGED;
    return MN_STAY;
}

void mn_checkmark_item(Form* menu, MenuItem* item) {
    item->action = fm_checkmark;
    // A zero mark character turns the mark column off in mn_draw_item, so one is needed here; a
    // character already chosen stays.
    if (!menu->mark_char) menu->mark_char = static_cast<unsigned char>(kit_check_char);
}

void mn_submenu_item(MenuItem* item, Form* sub) {
    item->sub = sub;
    item->action = mn_menucall;
}
