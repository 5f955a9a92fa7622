// Making forms and their items, finding them, commands, and the forms layer's start-up steps.
#include <algorithm>
#include <cstdint>
#include <cstring>

#include "kit/core/hooks.h"
#include "kit/display/video.h"
#include "kit/forms/field.h"
#include "kit/forms/form.h"
#include "kit/forms/menu.h"
#include "kit/forms/textfield.h"

namespace {

// Builds forms as heap records with two circular lists, one for items the cursor can visit and one
// for background drawing, and links each finished form into fm_list. The item makers append nodes
// to those lists, and the lookups walk them or use the form's active array. fm_cmd turns a
// movement request into the step and status that the field loop reads. The window start-up hook
// has to run before the first fm_def, because it sets up the template windows that fm_def clones
// and empties fm_list.
void init_head(KitNode* head) {
    // An empty list is a head that points at itself, so a walk that stops on reaching the head
    // ends at once.
    head->next = head->prev = head;
    head->data = nullptr;
}

// A new payload node at the end of `list`, zero-filled, `extra` bytes after the item.
template <class T> T* append(KitNode* list, const char* tag, std::size_t extra = 0) {
    KitNode* node = kl_insert(list, sizeof(T) + extra);
    if (!node) return nullptr;
    T* item = static_cast<T*>(node->data);
    std::memcpy(item, tag, 2); // every kit record starts with its tag
    return item;
}

// The caller must have reserved strlen(text) + 1 extra bytes in append. The copy shares the item's
// block, so the caller's string may go away afterwards.
char* text_after(void* item, std::size_t size, const char* text) {
    char* copy = static_cast<char*>(item) + size;
    std::memcpy(copy, text, std::strlen(text) + 1);
    return copy;
}

} // namespace

Form* fm_def(std::int32_t options_low, std::int32_t options_high, int row, int col, int height,
             int width, std::uint8_t attr, const std::uint8_t* border, int vrows, int vcols) {
    // Both option halves at -1 ask for a data form; for it the special values -2 and -3 below are
    // not interpreted.
    const bool data = options_low == -1 && options_high == -1;
    std::uint32_t placement = 0;
    if (!data) {
        // A -2 in either coordinate drops both. This comes before the fit below, which subtracts
        // row and col from the screen size.
        if (row == -2 || col == -2) {
            row = col = 0;
            placement |= MN_PLACE;
        }
        if (vrows == -3 || vcols == -3) placement |= MN_VSIZE;
        if (height == -3 || width == -3) {
            placement |= MN_FIT;
            // A -3 in either size recomputes both. With 25 screen rows, row 5 and vrows 10, the
            // height is min(20, 10) = 10; with vrows 0 it stays 20.
            height = vid_screen.rows - row;
            width = vid_screen.cols - col;
            if (!(placement & MN_VSIZE)) {
                if (vrows > 0) height = std::min(height, vrows);
                if (vcols > 0) width = std::min(width, vcols);
            }
        }
    }

    auto* form = static_cast<Form*>(mem_get(sizeof(Form)));
    if (!form) return nullptr;
    form->tag[0] = 'F';
    form->tag[1] = 'R';
    form->hscroll = form->vscroll = FM_STAY;
    form->message = &wn_message;
    form->window = &form->win;
    form->prompt = &form->prompt_win;
    init_head(&form->items_head);
    init_head(&form->background_head);
    form->items = &form->items_head;
    form->background = &form->background_head;
    form->current = 0;
    form->last = -1;

    Window* w = form->window;
    // The windows get their own shadow and scroll-bar records: fm_free releases them.
    if (!wn_clone(form->prompt, &wn_prompt) || !wn_clone(w, data ? &wn_dataform : &wn_menu)) {
        wn_free(form->prompt);
        mem_free(form);
        return nullptr;
    }
    if (data) {
        form->kind = FM_KIND_DATA;
        form->help = kit_msg(20);
        form->flags = FM_DATA_FLAGS;
    } else {
        form->kind = FM_KIND_MENU;
        form->help = kit_msg(22);
        // The mask keeps the sign bits of a negative low half out of the high half: high 2 and low
        // -1 give 0x2FFFF.
        const std::uint32_t options = (static_cast<std::uint32_t>(options_high) << 16) |
                                      (static_cast<std::uint32_t>(options_low) & 0xFFFFu);
        form->flags = options | FM_MENU_FLAGS | placement;
        // The flag is set although no virtual screen is attached yet; the block below that makes
        // one is skipped for MN_VSIZE.
        if (placement & MN_VSIZE) w->flags |= WN_VSCREEN;
    }
    w->text_attr = w->border_attr = w->title_attr = attr;
    w->border = border;
    wn_mov(w, row, col, height, width);

    // Both virtual sizes must be positive, so a 0 in either leaves the form without a virtual
    // screen of its own.
    if (vrows > 0 && vcols > 0 && !(form->flags & MN_VSIZE)) {
        Screen* vs = vs_def(vrows, vcols, attr);
        if (!vs) {
            // Both windows lie inside the form record, so what they hold is released before the
            // form's memory.
            wn_free(w);
            wn_free(form->prompt);
            mem_free(form);
            return nullptr;
        }
        wn_vscreen(w, vs);
        w->flags &= ~static_cast<std::uint32_t>(WN_BLANK_EOL);
    }
    // Linked only once nothing can fail any more, and at the front, so fm_find meets the newest
    // form first.
    form->next_in_list = fm_list;
    fm_list = form;
    return form;
}

TextItem* fm_text(Form* form, int row, int col, std::uint8_t attr, const char* text, int length) {
    if (!form || !text) return nullptr;
    auto* t = append<TextItem>(form->background, "TX", std::strlen(text) + 1);
    if (!t) return nullptr;
    t->row = static_cast<std::int16_t>(row);
    t->col = static_cast<std::int16_t>(col);
    t->attr = attr;
    t->text = text_after(t, sizeof(TextItem), text);
    // A negative length takes the whole text: "Name:" with -1 gives 5, while a given 3 is kept as
    // 3.
    t->length = static_cast<std::int16_t>(length < 0 ? std::strlen(text) : length);
    t->ident = -1;
    return t;
}

BoxItem* fm_box(Form* form, int row, int col, int height, int width, const std::uint8_t* border,
                std::uint8_t attr) {
    if (!form) return nullptr;
    auto* b = append<BoxItem>(form->background, "BO");
    if (!b) return nullptr;
    b->row = static_cast<std::int16_t>(row);
    b->col = static_cast<std::int16_t>(col);
    b->height = static_cast<std::int16_t>(height);
    b->width = static_cast<std::int16_t>(width);
    // Only the pointer is kept, so the border characters must outlive the box.
    b->border = border;
    b->attr = attr;
    return b;
}

LineItem* fm_line(Form* form, int row, int col, int length, const std::uint8_t* border,
                  std::uint8_t attr, int line_flags) {
    if (!form) return nullptr;
    auto* l = append<LineItem>(form->background, "LI");
    if (!l) return nullptr;
    l->row = static_cast<std::int16_t>(row);
    l->col = static_cast<std::int16_t>(col);
    l->length = static_cast<std::int16_t>(length);
    l->border = border;
    l->attr = attr;
    l->line_flags = static_cast<std::int16_t>(line_flags);
    return l;
}

FillItem* fm_fill(Form* form, int row, int col, int height, int width, int ch, int op,
                  std::uint8_t attr) {
    if (!form) return nullptr;
    auto* f = append<FillItem>(form->background, "FL");
    if (!f) return nullptr;
    f->row = static_cast<std::int16_t>(row);
    f->col = static_cast<std::int16_t>(col);
    f->height = static_cast<std::int16_t>(height);
    f->width = static_cast<std::int16_t>(width);
    // Without this test the cast would turn a ch of -1 into character 255 instead of a blank.
    f->ch = static_cast<std::uint8_t>(ch < 0 ? ' ' : ch);
    f->op = static_cast<std::int16_t>(op < 0 ? 4 : op);
    f->attr = attr;
    return f;
}

MenuItem* fm_menuitem(Form* menu, int row, int col, const char* text, int letter, FormHook action) {
    if (!menu || !text) return nullptr;
    auto* m = append<MenuItem>(menu->items, "MN", std::strlen(text) + 1);
    if (!m) return nullptr;
    m->head.type = FT_MENU;
    m->head.row = static_cast<std::int16_t>(row);
    m->head.col = static_cast<std::int16_t>(col);
    m->head.width = static_cast<std::int16_t>(std::strlen(text));
    m->head.active_attr = 9;
    m->head.attr = 8;
    m->head.skip_attr = 10;
    m->text = text_after(m, sizeof(MenuItem), text);
    m->letter = static_cast<std::int16_t>(letter);
    m->letter_attr = 14;
    m->action = action;
    // The count covers the items list only, not the background. fm_current and the field loop use
    // it as their upper bound.
    ++menu->count;
    return m;
}

Form* fm_find(const char* name) {
    if (!name) return nullptr;
    // Forms without a name are passed over; of two with the same name the newer one is returned.
    for (Form* f = fm_list; f; f = f->next_in_list)
        if (f->name && std::strcmp(f->name, name) == 0) return f;
    return nullptr;
}

void* fm_itemn(int n, Form* form) {
    if (!form || n < 0) return nullptr;
    // Once the active array exists it decides the numbering; until then n is a position in the
    // items list.
    if (form->active) return n < form->count ? form->active[n] : nullptr;
    KitNode* node = kl_nth(form->items, n);
    return node ? node->data : nullptr;
}

void* fm_item(Form* form, const char* name) {
    if (!form || !name) return nullptr;
    // Walks the list rather than the active array, so it works before that array exists. The first
    // match wins, and a nested form is matched by its own name.
    for (KitNode* node = form->items->next; node != form->items; node = node->next) {
        const char* item_name = nullptr;
        if (ItemHead* h = item_head(node->data))
            item_name = h->name;
        else if (fm_tag_is(node->data, "FR"))
            item_name = static_cast<Form*>(node->data)->name;
        if (item_name && std::strcmp(item_name, name) == 0) return node->data;
    }
    return nullptr;
}

void* fm_current(Form* form) {
    if (!form || form->current < 0 || form->current >= form->count) return nullptr;
    return fm_itemn(form->current, form);
}

void fm_cmd(Form* form, int value) {
    if (!form) return;
    if (value == FM_PREV || value == FM_NEXT) {
        form->step = static_cast<std::int16_t>(value == FM_PREV ? -1 : 1);
        form->status = FM_MOVE;
    } else if (value < FM_STAY) {
        // A field index; one below 0 moves before the first field (wrap-around or the first).
        // The distance is kept in 16 bits without wrapping round to the other direction.
        form->step =
            static_cast<std::int16_t>(std::clamp<int>(value - form->current, INT16_MIN, INT16_MAX));
        // From field 3, value 7 stores step 4 and value 1 stores step -2. The current index
        // changes only when the field loop adds the step.
        form->status = FM_MOVE;
    } else if (value == FM_ONWARD) {
        // The direction of travel; a region's own step when the cursor is in one. A step
        // of 0 (nothing moved yet) counts as forward.
        int step = form->step;
        void* item = fm_current(form);
        if (fm_tag_is(item, "FR")) step = static_cast<Form*>(item)->step;
        // Only the direction survives: a step of 4 left by a jump becomes 1, and -3 becomes -1.
        form->step = static_cast<std::int16_t>(step < 0 ? -1 : 1);
        form->status = FM_MOVE;
    } else {
        // Other values pass through unchanged for the loops to act on, and the last step is kept.
        form->status = static_cast<std::int16_t>(value);
    }
}

int forms_choice_hook() {
    // On a 25-row screen the window starts at row 17 and takes 6 rows, down to row 22.
    wn_set(&wn_choice, vid_screen.rows - 8, 0, 6, vid_screen.cols, wn_single, 15);
    wn_margins(&wn_choice, 1, 1);
    return 1;
}

int forms_window_hook() {
    fm_list = nullptr;
    const int rows = vid_screen.rows, cols = vid_screen.cols;
    // One row less than the screen leaves the last row to wn_message: with 25 rows, forms get rows
    // 0 to 23 and messages row 24.
    wn_set(&wn_dataform, 0, 0, rows - 1, cols, wn_single, 1);
    wn_dataform.flags &= ~static_cast<std::uint32_t>(WN_BLANK_EOL);
    wn_set(&wn_menu, 0, 0, rows - 1, cols, wn_single, 1);
    wn_menu.flags &= ~static_cast<std::uint32_t>(WN_BLANK_EOL);
    wn_set(&wn_message, rows - 1, 0, 1, cols, nullptr, 6);
    wn_margins(&wn_message, 1, 1);
    // The hook can run again, so the old picture list is released before a new one replaces it.
    kl_free(fm_pictures);
    fm_pictures = kl_new();
    if (!fm_pictures) kit_fatal_nomem();
    return 1;
}

void forms_install() {
    kit_set_startup(KIT_HOOK_CHOICE, forms_choice_hook);
    kit_set_startup(KIT_HOOK_FORMS, forms_window_hook);
    kit_on_reset(forms_reset_state);
    // Registering a tag again replaces its entry, so a repeated install takes no further slots.
    fm_set_ops(&df_ops);
    fm_set_ops(&mn_item_ops);
    fld_name_handlers();
    // A table put in place before the install is kept; forms_reset_state, in contrast, sets both
    // slots unconditionally.
    if (!kit_keytables[KT_APP]) kit_keytables[KT_APP] = kit_app_keys;
    if (!kit_keytables[KT_DATA]) kit_keytables[KT_DATA] = df_keys;
    // The rest of the layer: lists, choice lists, scroll regions, menus, text fields.
    forms_menus_install();
    tf_install();
}
