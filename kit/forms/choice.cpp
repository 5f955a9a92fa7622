// Choice lists: F2 in a data field or a memory-file text field opens the item's list under,
// over or on the item and copies the chosen row into it.
#include "kit/forms/choice.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "kit/display/video.h"
#include "kit/forms/field.h"
#include "kit/forms/list.h"
#include "kit/forms/textfield.h"
#include "kit/memfile/memfile.h"

namespace {

constexpr int MSG_CHOICE_PROMPT = 19;
constexpr std::int16_t VE_SECTION_EMPTY = 88; // the list's section is missing or has no rows
constexpr std::int16_t VE_PROMPT_FAILED = 72; // the prompt copy could not be displayed

// Screen position of an item of `form` (a region's items count from the region's corner).
void screen_pos(Form* form, const ItemHead* h, int* row, int* col) {
    Window* w = form->window;
    const bool inner = w->flags & WN_INNER;
    wn_inner(w);
    int r = h->row, c = h->col;
    if (form->kind == FM_KIND_REGION) {
        r += form->top;
        c += form->left;
    }
    if ((w->flags & WN_VSCREEN) && w->vscreen) {
        r -= w->org_row;
        c -= w->org_col;
    }
    *row = w->top + r;
    *col = w->left + c;
    if (!inner) wn_outer(w);
}

// The screen rectangle of a field: a data field's one row, or a text field's window rows.
struct ItemSpot {
    int top, bottom, left, width;
};

ItemSpot item_spot(Form* form, void* item) {
    ItemHead* h = item_head(item);
    ItemSpot s{};
    screen_pos(form, h, &s.top, &s.left);
    const TextField* tf = tf_of(item);
    s.bottom = s.top + (tf ? std::max<int>(tf->height, 1) : 1) - 1;
    s.width = h->width;
    return s;
}

// Where the list window goes: under the field in the upper half of the screen, over it in
// the lower half, never over the prompt line, moved left at the right screen edge.
void place_list(Form* form, const ItemSpot& at, ListObj* list, int rows, int longest) {
    Window* w = &list->win;
    const int frow = at.top, fcol = at.left;
    if (list->options & LS_OVER_FIELD) {
        wn_outer(w);
        w->border = nullptr;
        w->lmargin = w->rmargin = w->tmargin = w->bmargin = 0;
        wn_mov(w, frow, fcol, 1, at.width);
        wn_inner(w);
        list->width = static_cast<std::int16_t>(at.width);
        return;
    }
    if (list->options & LS_KEEP_PLACE) return;
    const MemFile* mf = ls_memfile(list);
    const int markers = (mf && (mf->flags & MF_LIST_MARKERS)) ? 2 : 0;
    const int frame = w->border ? 2 : 0;
    int height = w->tmargin + w->bmargin + rows + markers + frame;
    int width = std::max<int>(at.width, longest) + w->lmargin + w->rmargin + frame;
    const int screen_rows = vid_screen.rows, screen_cols = vid_screen.cols;
    // The list may not cover the prompt line where it lies on the list's side of the field.
    int limit_below = screen_rows, limit_above = -1;
    if (Window* p = form->prompt) {
        const bool inner = p->flags & WN_INNER;
        wn_outer(p);
        if (p->top > at.bottom) limit_below = std::min<int>(limit_below, p->top);
        if (p->bottom < frow) limit_above = std::max<int>(limit_above, p->bottom);
        if (inner) wn_inner(p);
    }
    int top = 0;
    if (frow < screen_rows / 2) {
        top = at.bottom + 1;
        height = std::min(height, std::max(limit_below - top, 1));
    } else {
        const int bottom = frow - 1;
        height = std::max(std::min(height, bottom - limit_above), 1);
        top = bottom - height + 1;
    }
    width = std::min(width, screen_cols);
    const int left = std::min(fcol, screen_cols - width);
    wn_mov(w, top, std::max(left, 0), height, width);
    wn_inner(w);
    list->width = static_cast<std::int16_t>(w->right - w->left + 1);
}

// Copies a row into the field's text, cut to the width and padded with blanks.
void take_row(DataField* f, const char* row) {
    const int width = f->head.width;
    const int n = row ? std::min<int>(static_cast<int>(std::strlen(row)), width) : 0;
    std::memset(f->text, ' ', static_cast<std::size_t>(width));
    if (n > 0) std::memcpy(f->text, row, static_cast<std::size_t>(n));
}

// Makes a row a text field's text, shown and marked changed (field and form) by the
// text-field module. A one-line field takes the row cut to its width, as a data field does;
// a field of several lines lays the row out over its lines, and what does not fit is cut.
// The cursor goes to the field's start, where the field's own cursor now is.
void take_text(Form* form, TextField* tf, const std::string& row) {
    std::string text = row;
    if (tf->lines == 1 && tf->line_width >= 0 && text.size() > std::size_t(tf->line_width))
        text.resize(static_cast<std::size_t>(tf->line_width));
    if (!tf_settext(form, tf, text.c_str())) return;
    int r0 = 0, c0 = 0;
    fld_origin(form, &r0, &c0);
    wn_cursor(form->window, r0 + tf->ed.head.row, c0 + tf->ed.head.col);
}

} // namespace

int ch_run(Form* form) {
    void* item = fm_current(form);
    ItemHead* head = item_head(item);
    if (!head || !head->choice) {
        VAL_ERR = VE_NO_CHOICES;
        return 1;
    }
    ListObj* list = head->choice;
    int rows = 0, longest = 0;
    if (!ls_section_size(list, &rows, &longest) || rows == 0) {
        VAL_ERR = VE_SECTION_EMPTY;
        TW_ERR = TWE_NONE;
        return 1;
    }
    auto* f = fm_tag_is(item, "DF") ? static_cast<DataField*>(item) : nullptr;
    TextField* tf = tf_of(item);
    if (f || tf) place_list(form, item_spot(form, item), list, rows, longest);

    // The prompt goes into a save-under copy of the form's prompt window.
    Window prompt{};
    bool prompt_up = false;
    const char* text = kit_msg(MSG_CHOICE_PROMPT);
    if (text[0] && form->prompt) {
        wn_copy(&prompt, form->prompt);
        prompt.saved = prompt.image = nullptr;
        prompt.sbar = nullptr;
        prompt.shadow = nullptr;
        prompt.flags = (prompt.flags | WN_SAVE) & ~static_cast<std::uint32_t>(WN_UP | WN_ALLOCATED);
        if (!wn_up(&prompt)) {
            wn_free(&prompt);
            VAL_ERR = VE_PROMPT_FAILED;
            TW_ERR = TWE_NONE;
            return 1;
        }
        prompt_up = true;
        wn_putsat(&prompt, 0, 0, prompt.text_attr, 2, text);
    }
    int start = -1;
    if (f) {
        start = ls_find_row(list, f->text, f->head.width);
    } else if (tf) {
        std::string shown(tf_gettext(tf, nullptr, 0) + 1, '\0');
        shown.resize(tf_gettext(tf, shown.data(), shown.size()));
        start = ls_find_row(list, shown.c_str(), static_cast<int>(shown.size()));
    }
    if (start < 0) start = std::max<int>(list->chosen, 0);
    const int result = ls_run(start, list);
    if (prompt_up) {
        wn_dn(&prompt);
        wn_free(&prompt);
    }
    if (result == 0) {
        VAL_ERR = static_cast<std::int16_t>(fm_kit_err_msg ? fm_kit_err_msg(TW_ERR) : TW_ERR);
        TW_ERR = TWE_NONE;
        return 1;
    }
    if (result == FM_EXIT && ((f && f->text) || tf)) {
        MemFile* mf = ls_memfile(list);
        const char* kept = mf->keyword;
        std::string restore = kept ? kept : "";
        mf_kwdset(list->section, mf);
        const char* chosen = mf_row(list->chosen, mf);
        const std::string row = chosen ? chosen : "";
        mf_kwdset(kept ? restore.c_str() : nullptr, mf);
        if (f) {
            take_row(f, row.c_str());
            fld_show(form);
            f->head.options =
                (f->head.options | IT_CHANGED) & ~static_cast<std::uint32_t>(IT_VALIDATED);
            form->flags |= FM_CHANGED;
            form->flags &= ~static_cast<std::uint32_t>(FM_CHECKED);
        } else {
            take_text(form, tf, row);
        }
        if (list->options & LS_MOVE_ON) fm_cmd(form, FM_ONWARD);
    }
    return 1;
}
