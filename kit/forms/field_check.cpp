// Validating and storing fields, and showing validation messages.
#include <cstdio>
#include <cstring>
#include <string>

#include "kit/display/video.h"
#include "kit/forms/field.h"

// Runs the checks from cheapest to most specific and stops at the first failure: required, inner
// blanks, the type's check, then the field's own check. Success is remembered in IT_VALIDATED, so
// code that changes the text must clear that flag, as ch_run and fld_draw do, or the new text is
// passed unchecked.
int fld_check_item(Form* form, DataField* f) {
    Form* top = form;
    // FM_DISPLAYED is read from the outermost form, so a region's field climbs through its owners
    // first.
    while (top->kind == FM_KIND_REGION && top->owner)
        top = top->owner;
    if (!(top->flags & FM_DISPLAYED) || !f->text) return 1;
    if (f->head.options & IT_VALIDATED) return 1;
    // Blank: no editable position holds a character. Inner blank: a blank followed by a
    // non-blank among the editable positions (a leading blank counts; trailing ones do not).
    bool blank = true, inner_blank = false, gap = false;
    for (int i = 0; i < f->head.width; ++i) {
        // Literals are skipped: with '/' as a literal in "99/99", the text "  /  " counts as
        // blank, and "12/ 4" has an inner blank because the 4 follows one.
        if (!fld_editable(f, i)) continue;
        if (f->text[i] == ' ') {
            gap = true;
        } else {
            if (gap) inner_blank = true;
            blank = false;
        }
    }
    if ((f->head.options & DF_REQUIRED) && blank) {
        VAL_ERR = VE_REQUIRED;
        return 0;
    }
    if ((f->head.options & DF_NO_INNER_BLANKS) && inner_blank) {
        VAL_ERR = VE_INNER_BLANKS;
        return 0;
    }
    const FieldType* t = fld_type(f->head.type);
    if (t && t->type_check && !t->type_check(f, f->text)) return 0;
    if (f->check && !f->check(f->text, f->picture, form)) return 0;
    f->head.options |= IT_VALIDATED;
    return 1;
}

int fld_check(Form* form) {
    void* item = fm_current(form);
    if (fm_tag_is(item, "DF")) return fld_check_item(form, static_cast<DataField*>(item));
    const ItemOps* ops = fm_ops(item);
    return !ops || !ops->check || ops->check(form, item);
}

int fld_store(Form*, DataField* f) {
    const FieldType* t = fld_type(f->head.type);
    if (!t || !f->text) return 0;
    // A field without a variable counts as stored, but keeps its IT_CHANGED flag.
    if (!f->head.variable) return 1;
    if (!t->store(f, f->text, f->head.variable)) return 0;
    f->head.options &= ~IT_CHANGED;
    return 1;
}

void fld_show_message(Form* form) {
    Window* m = form->message;
    if (!m) return;
    if (!m->display(m)) return;
    const char* text = fm_val_text ? fm_val_text(VAL_ERR) : nullptr;
    std::string line;
    if (text) {
        line = text;
    } else {
        char buf[40];
        std::snprintf(buf, sizeof buf, "No message for VAL_ERR = %d", VAL_ERR);
        line = buf;
    }
    // The extra text serves one message only, so it is emptied once it has been appended.
    if (kit_extra_text[0]) {
        line += ' ';
        line += kit_extra_text;
        kit_extra_text[0] = '\0';
    }
    // The message line holds one row: a longer text is cut at its edge.
    const bool inner = m->flags & WN_INNER;
    // The width is measured on the inner area, then the window returns to the mode it was in.
    wn_inner(m);
    const int width = m->right - m->left + 1;
    if (!inner) wn_outer(m);
    if (width > 0 && static_cast<int>(line.size()) > width)
        line.resize(static_cast<std::size_t>(width));
    wn_putsat(m, 0, 0, m->text_attr, 2, line.c_str());
    wn_refresh(m, 0, 0, -1, -1);
    snd_tone(snd_message_tone.duration, snd_message_tone.freq);
}
