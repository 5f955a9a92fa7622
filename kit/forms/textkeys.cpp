// The key tables of text fields (slot 8 multi-line, slot 9 one-line) and their handlers.
#include <iterator>
#include <string>

#include "kit/display/video.h"
#include "kit/display/window.h"
#include "kit/forms/choice.h"
#include "kit/forms/field.h"
#include "kit/forms/list.h"
#include "kit/forms/textedit.h"
#include "kit/forms/textfield.h"
#include "kit/platform/keys.h"

namespace key = plat::key;

namespace {

TextField* current(Form* form) {
    return tf_of(fm_current(form));
}

// After every key: the form window's cursor goes to the field's cursor, and a form window
// showing a virtual screen scrolls to show it (through the form's scroll hook). 0 when the
// hook fails.
int follow(Form* form, TextField* tf) {
    Window* w = form->window;
    int r0, c0;
    fld_origin(form, &r0, &c0);
    const int row = r0 + tf->ed.head.row + tf->ed.window.cur_row;
    const int col = c0 + tf->ed.head.col + tf->ed.window.cur_col;
    if ((w->flags & WN_VSCREEN) && w->vscreen) {
        Form* top = form;
        while (top->kind == FM_KIND_REGION && top->owner)
            top = top->owner;
        int drow = 0, dcol = 0;
        if (fm_into_view(top, ItemRect{row, row, col, col + 1}, &drow, &dcol)) {
            if (top->scroll_hook && !top->scroll_hook(top, drow, dcol)) return 0;
            wn_refresh(w, 0, 0, -1, -1);
        }
    }
    wn_cursor(w, row, col);
    return 1;
}

// An editing key: refused with VAL_ERR 15 in a display-only field; a change marks the field
// and the form changed.
template <bool (*Op)(TextField*)> int edit(Form* form) {
    TextField* tf = current(form);
    if (!tf) return 1;
    if (tf->ed.head.options & DF_DISPLAY_ONLY) {
        VAL_ERR = VE_DISPLAY_ONLY;
        return 1;
    }
    if (Op(tf)) tf_mark_changed(form, tf);
    return follow(form, tf);
}

template <void (*Op)(TextField*)> int move(Form* form) {
    TextField* tf = current(form);
    if (!tf) return 1;
    Op(tf);
    return follow(form, tf);
}

int k_type(Form* form) {
    TextField* tf = current(form);
    if (!tf) return 1;
    const int c = kb_last_key;
    if (!ch_isprint(c)) {
        ted::beep();
        return 1;
    }
    if (tf->ed.head.options & DF_DISPLAY_ONLY) {
        VAL_ERR = VE_DISPLAY_ONLY;
        return 1;
    }
    if (ted::type(tf, c, form->flags & FM_INSERT)) tf_mark_changed(form, tf);
    return follow(form, tf);
}

// Shift-F3: the text as the variable holds it. A restore is no change: the field's marks are
// cleared, so an accept does not store the round trip over the variable.
int k_restore(Form* form) {
    TextField* tf = current(form);
    if (!tf) return 1;
    if (tf->ed.head.options & DF_DISPLAY_ONLY) {
        VAL_ERR = VE_DISPLAY_ONLY;
        return 1;
    }
    tf_refill(form, tf, true);
    return follow(form, tf);
}

int k_insert(Form* form) {
    TextField* tf = current(form);
    if (!tf) return 1;
    if (!(tf->ed.head.options & DF_SHIFTABLE)) {
        ted::beep();
        return 1;
    }
    form->flags ^= FM_INSERT;
    cur_shape((form->flags & FM_INSERT) ? 2 : 0);
    return 1;
}

} // namespace

int tf_choice(Form* form) {
    // ch_run places the list by the field's window and copies the chosen row in; the
    // cursor then goes behind the text, as typing would leave it.
    TextField* tf = current(form);
    ListObj* list = tf ? tf->ed.head.choice : nullptr;
    if (list) list->status = 0;
    const int result = ch_run(form);
    if (!list || list->status != FM_EXIT) return result;
    ted::end(tf);
    return follow(form, tf);
}

namespace {

constexpr std::int16_t k(int code) {
    return static_cast<std::int16_t>(code);
}
constexpr std::int16_t F(int n) {
    return k(key::F1 - (n - 1));
}
constexpr std::int16_t SHIFT_F(int n) {
    return k(key::SHIFT_F1 - (n - 1));
}
constexpr std::int16_t CTRL_F(int n) {
    return k(key::CTRL_F1 - (n - 1));
}

struct Named {
    std::int16_t key;
    KeyHandler handler;
    const char* name;
};

// Keys both tables share.
const Named COMMON[] = {
    {k(key::BACKSPACE), edit<ted::backspace>, "delete before the cursor, join at a line start"},
    {k(key::DEL), edit<ted::del>, "delete at the cursor"},
    {SHIFT_F(6), edit<ted::del_to_end>, "delete to the end of the line"},
    {CTRL_F(6), edit<ted::del_word>, "delete the word"},
    {F(6), edit<ted::del_line>, "delete the line"},
    {SHIFT_F(3), k_restore, "restore from the variable"},
    {k(key::HOME), move<ted::home>, "start of the line"},
    {k(key::END), move<ted::end>, "end of the line"},
    {k(key::LEFT), move<ted::left>, "one column left"},
    {k(key::RIGHT), move<ted::right>, "one column right"},
    {k(key::CTRL_LEFT), move<ted::word_left>, "previous word"},
    {k(key::CTRL_RIGHT), move<ted::word_right>, "next word"},
    {k(key::PGUP), move<ted::page_up>, "page up"},
    {k(key::PGDN), move<ted::page_down>, "page down"},
    {k(key::INS), k_insert, "switch insert mode"},
};
const Named MULTI_ONLY[] = {
    {k(key::UP), move<ted::up>, "line up"},
    {k(key::DOWN), move<ted::down>, "line down"},
    {k(key::CTRL_PGUP), move<ted::first_line>, "first line"},
    {k(key::CTRL_PGDN), move<ted::last_line>, "last line"},
    {k(key::ENTER), edit<ted::split>, "split the line"},
    {F(4), edit<ted::reflow>, "reflow the paragraph"},
    {SHIFT_F(4), edit<ted::join_next>, "join words of the next line"},
    {F(5), edit<ted::insert_empty>, "insert an empty line"},
};
// Field and form movement: the data-form table's handlers for the same keys. In the one-line
// table Up and Enter are the previous / next field too.
const std::int16_t MOVES[] = {
    k(key::TAB), F(8),        k(key::SHIFT_TAB), F(7),
    SHIFT_F(8),  SHIFT_F(7),  k(key::CTRL_HOME), k(key::CTRL_END),
    k(key::F10), k(key::ESC),
};
constexpr int FREE_SLOTS = 4;
constexpr std::size_t TABLE_SIZE =
    std::size(COMMON) + std::size(MULTI_ONLY) + std::size(MOVES) + 1 + FREE_SLOTS + 1;

KeyHandler df_handler(int code) {
    const KeyEntry* e = key_find(code, df_keys);
    return e ? e->handler : nullptr;
}

void fill(KeyEntry* table, bool multi) {
    std::size_t n = 0;
    auto put = [&](std::int16_t code, KeyHandler h) {
        if (h) table[n++] = {code, h};
    };
    for (const Named& e : COMMON)
        put(e.key, e.handler);
    if (multi) {
        for (const Named& e : MULTI_ONLY)
            put(e.key, e.handler);
    } else {
        put(k(key::UP), df_handler(key::SHIFT_TAB));
        put(k(key::DOWN), df_handler(key::TAB));
        put(k(key::ENTER), df_handler(key::TAB));
    }
    for (std::int16_t code : MOVES)
        put(code, df_handler(code));
    put(KEY_DEFAULT, k_type);
    while (n < TABLE_SIZE - 1)
        table[n++] = {KEY_FREE, nullptr};
    table[n] = {KEY_END, nullptr};
}

} // namespace

KeyEntry tf_keys_multi[TABLE_SIZE];
KeyEntry tf_keys_line[TABLE_SIZE];

void tf_keys_reset() {
    fill(tf_keys_multi, true);
    fill(tf_keys_line, false);
    kit_keytables[KT_EDIT_MULTI] = tf_keys_multi;
    kit_keytables[KT_EDIT_LINE] = tf_keys_line;
}

void tf_install() {
    fm_set_ops(&tf_ops);
    for (const Named& e : COMMON)
        key_name_handler(e.handler, e.name);
    for (const Named& e : MULTI_ONLY)
        key_name_handler(e.handler, e.name);
    key_name_handler(k_type, "type the character, wrapping words");
    tf_keys_reset();
    kit_on_reset(tf_keys_reset);
}
