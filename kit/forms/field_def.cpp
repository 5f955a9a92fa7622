// Defining data fields, drawing them, and the "DF" item operations.
#include <algorithm>
#include <cstring>

#include "kit/core/error_codes.h"
#include "kit/forms/field.h"

namespace {

// The options a picture gives: shiftable when every editable position (other than "!" and
// "@" of the type's set) carries the same character, literals when some position is not
// editable.
std::uint32_t picture_options(const FieldType* t, const char* picture) {
    // In "99/99", with '9' in the type's set and '/' outside it, the slash sets literals and the
    // four equal 9s keep the field shiftable. A second kind of editable character, as in "9A",
    // clears only the shiftable option.
    std::uint32_t options = 0;
    char common = 0;
    bool same = true, literals = false;
    for (const char* p = picture; *p; ++p) {
        if (!std::strchr(t->picture_set, *p)) {
            literals = true;
            continue;
        }
        if (*p == '!' || *p == '@') continue;
        if (!common)
            common = *p;
        else if (*p != common)
            same = false;
    }
    if (same) options |= DF_SHIFTABLE;
    if (literals) options |= DF_LITERALS;
    return options;
}

void grow_scratch(Form* form, const FieldType* t, int width) {
    // Room for two buffers, each at least the field's text with its terminator. With value_size 2,
    // longest 8 and width 5 this is 6 + 8 = 14. The form keeps the largest need of its fields, so
    // the size never shrinks here.
    const int need = std::max<int>(t->value_size, width + 1) + std::max<int>(t->longest, width + 1);
    form->scratch_size = static_cast<std::int16_t>(std::max<int>(form->scratch_size, need));
}

void df_draw_op(Form* form, void* item) {
    fld_draw(form, static_cast<DataField*>(item));
}

int df_check_op(Form* form, void* item) {
    // fld_check looks only at the current item, so the form's current index is pointed at this
    // item for the call and put back afterwards.
    const std::int16_t keep = form->current;
    for (int i = 0; i < form->count; ++i)
        if (form->active[i] == item) form->current = static_cast<std::int16_t>(i);
    const int ok = fld_check(form);
    form->current = keep;
    return ok;
}

int df_store_op(Form* form, void* item) {
    return fld_store(form, static_cast<DataField*>(item));
}

void df_release_op(Form*, void* item) {
    auto* f = static_cast<DataField*>(item);
    if (f->head.choice) {
        // An installed release hook takes over the whole list; without one, the window's resources
        // are freed before the list that contains the window.
        if (fm_list_release) {
            fm_list_release(f->head.choice);
        } else {
            wn_free(&f->head.choice->win);
            mem_free(f->head.choice);
        }
        f->head.choice = nullptr;
    }
    mem_free(f->toggle);
    f->toggle = nullptr;
    mem_free(f->range);
    f->range = nullptr;
    if (fm_pictures && f->picture)
        for (KitNode* n = fm_pictures->next; n != fm_pictures; n = n->next)
            if (n->data == f->picture) {
                // The search has to end here, because the removed node can no longer be used to
                // reach the next one.
                kl_remove(n);
                break;
            }
    f->picture = nullptr;
}

// The rectangle covers field and label together. r2 is the last row itself, while c2 is one past
// the last column: a label at column 2 of length 5 and a field at column 7 of width 4 give c1 = 2
// and c2 = 11.
void df_rect_op(Form* form, void* item, ItemRect* r) {
    auto* f = static_cast<DataField*>(item);
    int r0, c0;
    fld_origin(form, &r0, &c0);
    r->r1 = r->r2 = r0 + f->head.row;
    r->c1 = c0 + f->head.col;
    r->c2 = r->c1 + f->head.width;
    if (const TextItem* l = f->label) {
        r->r1 = std::min(r->r1, r0 + l->row);
        r->r2 = std::max(r->r2, r0 + l->row);
        r->c1 = std::min(r->c1, c0 + l->col);
        r->c2 = std::max(r->c2, c0 + l->col + l->length);
    }
}

int df_table_op(Form* form, void*) {
    return form->kind == FM_KIND_REGION ? KT_REGION : KT_DATA;
}

} // namespace

// The entries are positional and must follow the member order of ItemOps. fld_check handles "DF"
// items directly instead of through this table, which keeps df_check_op from calling itself
// without end.
const ItemOps df_ops = {
    {'D', 'F'},    df_draw_op, fld_enter, df_check_op, df_store_op,
    df_release_op, nullptr,    nullptr,   df_rect_op,  df_table_op,
};

void fld_origin(Form* form, int* row, int* col) {
    const bool region = form && form->kind == FM_KIND_REGION;
    *row = region ? form->top : 0;
    *col = region ? form->left : 0;
}

// The label is created first, then the field's node, and the form's count rises only when both
// exist. The returned field lives inside its node in form->items, so the list owns it.
DataField* df_def(int row, int col, int field_col, Form* form, void* variable, int type,
                  const char* picture, const char* label) {
    if (!form || !picture) return nullptr;
    const FieldType* t = fld_type(type);
    if (!t) {
        // A type without a slot would call through a null pointer: refused.
        TW_ERR = TWE_FORMAT;
        kit_report("df_def");
        return nullptr;
    }
    TextItem* label_item = nullptr;
    // The negative codes work only with a label: "Name:" at column 4 with field_col -1 puts the
    // field at column 9. Without a label they all fall back to row and col.
    int frow = row, fcol = field_col >= 0 ? field_col : col;
    if (label && *label) {
        const std::uint8_t attr =
            form->kind == FM_KIND_REGION ? form->attr : form->window->text_attr;
        label_item = fm_text(form, row, col, attr, label);
        if (!label_item) return nullptr;
        const int len = static_cast<int>(std::strlen(label));
        if (field_col == -1)
            fcol = col + len;
        else if (field_col == -2)
            frow = row + 1, fcol = col;
        else if (field_col == -3)
            frow = row - 1, fcol = col;
    }
    KitNode* node = kl_insert(form->items, sizeof(DataField));
    if (!node) {
        // Takes the new label out of the background again, so that a failed call leaves no label
        // without a field. The search starts at the list's end.
        if (label_item)
            for (KitNode* n = form->background->prev; n != form->background; n = n->prev)
                if (n->data == label_item) {
                    kl_remove(n);
                    break;
                }
        return nullptr;
    }
    auto* f = static_cast<DataField*>(node->data);
    f->head.tag[0] = 'D';
    f->head.tag[1] = 'F';
    f->head.type = static_cast<std::int16_t>(type);
    f->head.row = static_cast<std::int16_t>(frow);
    f->head.col = static_cast<std::int16_t>(fcol);
    f->head.width = static_cast<std::int16_t>(std::strlen(picture));
    f->head.options = t->default_options | picture_options(t, picture);
    f->head.active_attr = 9;
    f->head.attr = 8;
    f->head.skip_attr = 10;
    f->head.variable = variable;
    if (variable) f->head.readiness |= IT_RD_BOUND;
    // Only the pointer is kept, so the picture must live as long as the field uses it.
    f->picture = picture;
    f->label = label_item;
    f->on_char = 'y';
    f->off_char = 'n';
    ++form->count;
    grow_scratch(form, t, f->head.width);
    return f;
}

int df_range(DataField* f, const void* min, const void* max) {
    const FieldType* t = f ? fld_type(f->head.type) : nullptr;
    if (!t || !t->set_range) return 0;
    return t->set_range(f, min, max);
}

// "Yes" and "No" give width 3 and the picture "XXX". The two words are not copied and must outlive
// the field, while the picture sits in the toggle's block and goes when that block is freed.
int df_toggle(Form* form, DataField* f, const char* on, const char* off, std::uint8_t on_attr,
              std::uint8_t off_attr) {
    if (!f || !on || !off) return 0;
    const int width = static_cast<int>(std::max(std::strlen(on), std::strlen(off)));
    // The block holds the list and the field's picture of that width.
    auto* t = static_cast<TwoStrings*>(mem_get(sizeof(TwoStrings) + width + 1));
    if (!t) return 0;
    char* picture = reinterpret_cast<char*>(t + 1);
    std::memset(picture, 'X', static_cast<std::size_t>(width));
    // The old block is freed only after the new one was obtained, so running out of memory leaves
    // the field as it was.
    mem_free(f->toggle);
    t->on = on;
    t->off = off;
    t->on_attr = on_attr;
    t->off_attr = off_attr;
    f->toggle = t;
    f->picture = picture;
    f->head.width = static_cast<std::int16_t>(width);
    if (const FieldType* type = fld_type(f->head.type)) grow_scratch(form, type, width);
    return 1;
}

void fld_paint(Form* form, DataField* f, std::uint8_t attr) {
    if (!f->text) return;
    Window* w = form->window;
    int r0, c0;
    fld_origin(form, &r0, &c0);
    // The window's cursor position is saved and restored, so repainting a field does not move it.
    const std::int16_t keep_row = w->cur_row, keep_col = w->cur_col;
    for (int i = 0; i < f->head.width; ++i) {
        int ch = static_cast<std::uint8_t>(f->text[i]);
        // Masking touches only typed characters: literals and blanks of a hidden field are painted
        // as they are.
        if ((f->head.options & DF_HIDDEN) && fld_editable(f, i) && ch != ' ')
            ch = kit_mask_char ? static_cast<std::uint8_t>(kit_mask_char) : ' ';
        wn_fill(w, r0 + f->head.row, c0 + f->head.col + i, ch, 3, 1, attr);
    }
    w->cur_row = keep_row;
    w->cur_col = keep_col;
}

void fld_fit_width(DataField* f) {
    if (f->head.width < 0) f->head.width = 0;
    if (f->toggle) return;
    // The count stops at the width, so a picture longer than the field is not read further. Width
    // 8 with "99/99" becomes 5, and width 3 stays 3.
    const std::size_t fits =
        f->picture ? strnlen(f->picture, static_cast<std::size_t>(f->head.width)) : 0;
    f->head.width = static_cast<std::int16_t>(fits);
}

void fld_blank(DataField* f) {
    for (int i = 0; i < f->head.width; ++i)
        f->text[i] = (f->toggle || fld_editable(f, i)) ? ' ' : f->picture[i];
    // The text buffer therefore needs width + 1 characters.
    f->text[f->head.width] = '\0';
}

void fld_draw(Form* form, DataField* f) {
    if (!f->text) return;
    const FieldType* t = fld_type(f->head.type);
    // The text is about to be rebuilt from the variable, so earlier edits and an earlier check no
    // longer apply.
    f->head.options &= ~(IT_CHANGED | IT_VALIDATED);
    // The blank picture must be in place before format runs, because format expects an already
    // filled text; it is also what remains when the variable is not shown.
    fld_blank(f);
    if (t && f->head.variable && !(f->head.options & (DF_NO_FILL | DF_HIDDEN))) {
        const int r = t->format(f, f->head.variable, f->text);
        if (r == 0) {
            // A failed format may have left part of a value behind, so the text is blanked again.
            // It then no longer matches the variable, hence the changed mark.
            fld_blank(f);
            f->head.options |= IT_CHANGED;
        } else if (r < 0) {
            // Too wide for the field: overflow marks, and nothing to store unless edited.
            for (int i = 0; i < f->head.width; ++i)
                if (fld_editable(f, i)) f->text[i] = '*';
            // Marking the field validated lets fld_check_item pass the asterisks, which a type's
            // check could otherwise refuse.
            f->head.options |= IT_VALIDATED;
        }
    }
    fld_paint(form, f, (f->head.options & IT_SKIP) ? f->head.skip_attr : f->head.attr);
}

// Paints the text as it stands without reading the variable, so a row that ch_run has just copied
// in is kept. Items other than data fields are left alone.
void fld_show(Form* form) {
    void* item = fm_current(form);
    if (!fm_tag_is(item, "DF")) return;
    auto* f = static_cast<DataField*>(item);
    fld_paint(form, f, f->head.active_attr);
}
