// Entering and leaving a field, and the data-form key table with its handlers.
#include <algorithm>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include "kit/display/video.h"
#include "kit/forms/field.h"
#include "kit/platform/keys.h"

namespace key = plat::key;

namespace {

void error_tone() {
    snd_tone(snd_error_tone.duration, snd_error_tone.freq);
}

// Gives nullptr when the current item is of another kind, such as a menu item, so a handler must
// test the result before it touches field data.
DataField* current_field(Form* form) {
    void* item = fm_current(form);
    return fm_tag_is(item, "DF") ? static_cast<DataField*>(item) : nullptr;
}

// Positions come out in ascending order, so front() is the leftmost and back() the rightmost
// editable column; the shifting in delete_at and k_type rests on that.
std::vector<int> editable_positions(const DataField* f) {
    std::vector<int> pos;
    for (int i = 0; i < f->head.width; ++i)
        if (fld_editable(f, i)) pos.push_back(i);
    return pos;
}

int first_pos(const DataField* f) {
    for (int i = 0; i < f->head.width; ++i)
        if (fld_editable(f, i)) return i;
    return -1;
}
int last_pos(const DataField* f) {
    for (int i = f->head.width - 1; i >= 0; --i)
        if (fld_editable(f, i)) return i;
    return -1;
}
// The search starts behind `pos` and steps over the picture's literals: with the picture 99/99,
// position 1 leads to 3, and 4 gives -1.
int next_pos(const DataField* f, int pos) {
    for (int i = pos + 1; i < f->head.width; ++i)
        if (fld_editable(f, i)) return i;
    return -1;
}
int prev_pos(const DataField* f, int pos) {
    for (int i = pos - 1; i >= 0; --i)
        if (fld_editable(f, i)) return i;
    return -1;
}

// The hardware cursor shows in the item, except in menu items, check-mark fields shown as
// words and hidden fields without a printable mask (unless the kit forces it).
bool shows_cursor(void* item) {
    if (kit_force_cursor) return true;
    if (!fm_tag_is(item, "DF")) return fm_tag_is(item, "ED");
    auto* f = static_cast<DataField*>(item);
    if (f->toggle) return false;
    if ((f->head.options & DF_HIDDEN) && !ch_isprint(static_cast<std::uint8_t>(kit_mask_char)))
        return false;
    return true;
}

// The edit position is derived from the window's cursor column. With the form origin at 5, the
// field at column 10 and cur_col at 18, the result is 3. Drawing code must therefore put cur_col
// back, and the result lies outside the field whenever the cursor does.
int cursor_pos(Form* form, const DataField* f) {
    int r0, c0;
    fld_origin(form, &r0, &c0);
    return form->window->cur_col - (c0 + f->head.col);
}

void set_pos(Form* form, DataField* f, int pos) {
    int r0, c0;
    fld_origin(form, &r0, &c0);
    Window* w = form->window;
    w->cur_row = static_cast<std::int16_t>(r0 + f->head.row);
    // A `pos` of -1, meaning no editable position, lands on the field's first column. The window's
    // cursor is updated even when no hardware cursor is shown, because cursor_pos reads it.
    w->cur_col = static_cast<std::int16_t>(c0 + f->head.col + std::max(pos, 0));
    if (shows_cursor(f)) wn_cursor(w, w->cur_row, w->cur_col);
}

void set_insert(Form* form, bool on) {
    if (on)
        form->flags |= FM_INSERT;
    else
        form->flags &= ~FM_INSERT;
    cur_shape(on ? 2 : 0);
}

void clear_field(Form* form, DataField* f) {
    fld_blank(f);
    fld_mark_changed(form, f);
    set_pos(form, f, (f->head.options & DF_RTL) ? last_pos(f) : first_pos(f));
    fld_paint(form, f, f->head.active_attr);
}

// Literals do not count, so a field showing nothing but its slashes is still blank; so is a field
// without any editable position.
bool all_blank(const DataField* f) {
    for (int i = 0; i < f->head.width; ++i)
        if (fld_editable(f, i) && f->text[i] != ' ') return false;
    return true;
}

void show_prompt(Form* form, const char* prompt) {
    Window* p = form->prompt;
    if (!p) return;
    if (prompt) {
        // A window already up is cleared only when it has more than one row. A null prompt takes
        // the window down.
        if (!(p->flags & WN_UP))
            p->display(p);
        else if (p->bottom > p->top)
            wn_clr(p);
        wn_putsat(p, 0, 0, p->text_attr, 2, prompt);
    } else if (p->flags & WN_UP) {
        p->remove(p);
    }
}

// Brings the item into view; calls the scroll hook when the origin moved. 0 on failure.
int into_view(Form* form, void* item) {
    // Scrolling concerns the outermost form, so the walk goes up from a region through its owners,
    // and the hook called below is that form's, not the region's.
    Form* top = form;
    while (top->kind == FM_KIND_REGION && top->owner)
        top = top->owner;
    Window* w = form->window;
    if (!(w->flags & WN_VSCREEN) || !w->vscreen) return 1;
    const ItemOps* ops = fm_ops(item);
    if (!ops || !ops->rect) return 1;
    ItemRect r{};
    ops->rect(form, item, &r);
    int drow = 0, dcol = 0;
    // A result of 0 here means that nothing had to move, so hook and refresh are left out and the
    // call succeeds. Only a hook that returns 0 makes into_view fail.
    if (!fm_into_view(top, r, &drow, &dcol)) return 1;
    if (top->scroll_hook && !top->scroll_hook(top, drow, dcol)) return 0;
    wn_refresh(w, 0, 0, -1, -1);
    return 1;
}

// Leaving a field; `callback` says whether the exit callback is due. 0 on failure.
int leave(Form* form, void* item, bool callback) {
    ItemHead* h = item_head(item);
    int ok = 1;
    // A refusing exit callback only sets the result. The painting and the reset of insert mode
    // below still run, so the item does not keep its active look.
    if (callback && h->exit && !h->exit(form)) ok = 0;
    // Read after the callback, so that a quit requested there counts too. Quitting skips both the
    // reformatting and the storing.
    const bool quitting = form->status == FM_QUIT;
    Window* w = form->window;
    if (fm_tag_is(item, "DF")) {
        auto* f = static_cast<DataField*>(item);
        const FieldType* t = fld_type(h->type);
        // The text goes through the type's store and format to get its standard look, for instance
        // a 7 typed at the left moves to the right edge. Blank fields are passed over, because
        // int_store reads blanks as 0 and the field would then show a 0 that nobody typed.
        if (t && f->text && !quitting && !all_blank(f) &&
            (h->options & (DF_REFORMAT | DF_RJUST | DF_LTRIM | DF_SEPARATORS))) {
            // string_store fills width + 1 bytes whatever value_size says, so the buffer must hold
            // the larger of the two. The form's scratch area serves when it is big enough, a local
            // one otherwise.
            const std::size_t need =
                static_cast<std::size_t>(std::max<int>(t->value_size, h->width + 1));
            std::vector<char> local;
            char* scratch = form->scratch;
            if (!scratch || static_cast<std::size_t>(form->scratch_size) < need) {
                local.assign(need, 0);
                scratch = local.data();
            } else {
                std::memset(scratch, 0, need);
            }
            // The text is blanked before format writes into it, so the typed characters are kept
            // aside and put back when format reports failure with 0 or less. If store refuses the
            // text, it stays as typed.
            std::string keep(f->text, static_cast<std::size_t>(h->width));
            if (t->store(f, f->text, scratch)) {
                fld_blank(f);
                if (t->format(f, scratch, f->text) <= 0)
                    std::memcpy(f->text, keep.data(), keep.size());
            }
        }
        // A hidden field is filled with blanks instead of being painted. The cursor is saved
        // around wn_fill and put back afterwards.
        if (h->options & DF_HIDDEN) {
            int r0, c0;
            fld_origin(form, &r0, &c0);
            const std::int16_t kr = w->cur_row, kc = w->cur_col;
            wn_fill(w, r0 + h->row, c0 + h->col, ' ', 4, h->width, h->attr);
            w->cur_row = kr;
            w->cur_col = kc;
        } else {
            fld_paint(form, f, h->attr);
        }
        // Comes after the reformatting, so that fld_store works on the final text.
        if ((h->options & DF_STORE_ON_LEAVE) && !quitting) {
            if (!fld_store(form, f)) ok = 0;
            h->options &= ~IT_CHANGED;
        }
    } else if (const ItemOps* ops = fm_ops(item); ops && ops->draw) {
        ops->draw(form, item);
    }
    form->last = form->current;
    // Insert mode ends with the item; fld_enter turns it on again for items that have
    // DF_START_INSERT.
    set_insert(form, false);
    return ok;
}

// An item without an operations table, or without a check function in it, passes.
bool item_check(Form* form, void* item) {
    const ItemOps* ops = fm_ops(item);
    if (fm_tag_is(item, "DF")) return fld_check_item(form, static_cast<DataField*>(item));
    return !ops || !ops->check || ops->check(form, item);
}

// ---- Key handlers ---------------------------------------------------------------------------
int k_next(Form* form) {
    fm_cmd(form, FM_NEXT);
    return 1;
}
int k_prev(Form* form) {
    fm_cmd(form, FM_PREV);
    return 1;
}
int k_next_form(Form* form) {
    if (form->next_form)
        fm_cmd(form, FM_NEXT_FORM);
    else
        error_tone();
    return 1;
}
int k_prev_form(Form* form) {
    if (form->prev_form)
        fm_cmd(form, FM_PREV_FORM);
    else
        error_tone();
    return 1;
}
int k_first(Form* form) {
    fm_cmd(form, FM_FIRST);
    return 1;
}
int k_last(Form* form) {
    fm_cmd(form, FM_LAST);
    return 1;
}
int k_exit(Form* form) {
    fm_cmd(form, FM_EXIT);
    return 1;
}
int k_quit(Form* form) {
    fm_cmd(form, FM_QUIT);
    return 1;
}
int k_up(Form* form) {
    fm_move_vertical(form, -1);
    return 1;
}
int k_down(Form* form) {
    fm_move_vertical(form, 1);
    return 1;
}

int k_left_right(Form* form, int dir) {
    DataField* f = current_field(form);
    if (!f) {
        fm_move_edge(form, dir);
        return 1;
    }
    // These fields have no positions to step through, so the arrow goes straight to fm_move_edge
    // when FM_EDGE_MOVES is set and reports an error otherwise.
    if ((f->head.options & DF_DISPLAY_ONLY) || f->toggle) {
        if (form->flags & FM_EDGE_MOVES)
            fm_move_edge(form, dir);
        else
            VAL_ERR = VE_DISPLAY_ONLY;
        return 1;
    }
    // Moving inside the text means that it is to be edited, so the next typed character must no
    // longer clear or regroup it.
    form->flags &= ~FM_REPLACE;
    const int pos = cursor_pos(form, f);
    const int np = dir < 0 ? prev_pos(f, pos) : next_pos(f, pos);
    // No editable position is left in that direction, so the arrow acts on the form instead of the
    // field.
    if (np < 0)
        fm_move_edge(form, dir);
    else
        set_pos(form, f, np);
    return 1;
}
int k_left(Form* form) {
    return k_left_right(form, -1);
}
int k_right(Form* form) {
    return k_left_right(form, 1);
}

int k_home_end(Form* form, bool end) {
    DataField* f = current_field(form);
    if (!f || (f->head.options & DF_RTL)) {
        error_tone();
        return 1;
    }
    set_pos(form, f, end ? last_pos(f) : first_pos(f));
    return 1;
}
int k_home(Form* form) {
    return k_home_end(form, false);
}
int k_end(Form* form) {
    return k_home_end(form, true);
}

// Editing keys refuse a display-only field with VAL_ERR 15.
DataField* editable_field(Form* form) {
    // A null result covers both cases, no data field and a refused one, so callers just return 1.
    // The error is shown by fld_enter at the start of its next pass.
    DataField* f = current_field(form);
    if (f && (f->head.options & DF_DISPLAY_ONLY)) {
        VAL_ERR = VE_DISPLAY_ONLY;
        return nullptr;
    }
    return f;
}

int k_insert(Form* form) {
    DataField* f = editable_field(form);
    if (!f) return 1;
    // Insert mode needs a field whose text may shift. It has no use in right-to-left fields, where
    // k_type shifts the text without looking at the flag.
    if (!(f->head.options & DF_SHIFTABLE) || (f->head.options & DF_RTL)) {
        error_tone();
        return 1;
    }
    set_insert(form, !(form->flags & FM_INSERT));
    return 1;
}

// Deletes the character at `pos`: the editable characters behind it move left and the last
// editable position is blanked (right-to-left: those before it move right, the first is
// blanked).
void delete_at(Form* form, DataField* f, int pos) {
    // With ABCD and `pos` 1 the text becomes ACD and a blank; right to left it becomes a blank and
    // ACD.
    const std::vector<int> ed = editable_positions(f);
    const auto it = std::find(ed.begin(), ed.end(), pos);
    // On a literal nothing happens and the field is not marked changed. Past this test `ed` has at
    // least one element, which front() and back() need.
    if (it == ed.end()) return;
    const std::size_t k = static_cast<std::size_t>(it - ed.begin());
    if (f->head.options & DF_RTL) {
        for (std::size_t i = k; i > 0; --i)
            f->text[ed[i]] = f->text[ed[i - 1]];
        f->text[ed.front()] = ' ';
    } else {
        for (std::size_t i = k; i + 1 < ed.size(); ++i)
            f->text[ed[i]] = f->text[ed[i + 1]];
        f->text[ed.back()] = ' ';
    }
    fld_mark_changed(form, f);
    fld_paint(form, f, f->head.active_attr);
}

int k_delete(Form* form) {
    DataField* f = editable_field(form);
    if (!f) return 1;
    if (!(f->head.options & DF_SHIFTABLE)) {
        error_tone();
        return 1;
    }
    form->flags &= ~FM_REPLACE;
    delete_at(form, f, cursor_pos(form, f));
    return 1;
}

int k_backspace(Form* form) {
    DataField* f = editable_field(form);
    if (!f) return 1;
    if (!(f->head.options & DF_SHIFTABLE)) {
        error_tone();
        return 1;
    }
    form->flags &= ~FM_REPLACE;
    const int pos = cursor_pos(form, f);
    // Typing right to left leaves the cursor in place, so the newest character stands under it and
    // is deleted there. Left to right it stands one editable position before the cursor.
    if (f->head.options & DF_RTL) {
        delete_at(form, f, pos);
        return 1;
    }
    const int prev = prev_pos(f, pos);
    if (prev < 0) {
        error_tone();
        return 1;
    }
    set_pos(form, f, prev);
    delete_at(form, f, prev);
    return 1;
}

int k_clear(Form* form) {
    DataField* f = editable_field(form);
    if (!f) return 1;
    form->flags &= ~FM_REPLACE;
    clear_field(form, f);
    return 1;
}

int k_clear_end(Form* form) {
    DataField* f = editable_field(form);
    if (!f) return 1;
    if (f->head.options & DF_RTL) {
        error_tone();
        return 1;
    }
    form->flags &= ~FM_REPLACE;
    // Starts at column 0 if the cursor lies left of the field. Literals stay, since only editable
    // positions are blanked.
    for (int i = std::max(cursor_pos(form, f), 0); i < f->head.width; ++i)
        if (fld_editable(f, i)) f->text[i] = ' ';
    fld_mark_changed(form, f);
    fld_paint(form, f, f->head.active_attr);
    return 1;
}

int k_restore(Form* form) {
    DataField* f = current_field(form);
    if (!f) return 1;
    const FieldType* t = fld_type(f->head.type);
    // Blanked first, because a format may write fewer characters than the field holds. Hidden
    // fields, fields without a variable and those of an unknown type stay blank.
    fld_blank(f);
    if (t && f->head.variable && !(f->head.options & DF_HIDDEN) &&
        t->format(f, f->head.variable, f->text) <= 0)
        fld_blank(f);
    f->head.options &= ~(IT_CHANGED | IT_VALIDATED);
    fld_paint(form, f, f->head.active_attr);
    fm_cmd(form, FM_REENTER);
    return 1;
}

int k_choice(Form* form) {
    // The choice list hangs on a hook; with none installed the key only sets an error for
    // fld_enter to show.
    if (fm_choice_run) return fm_choice_run(form);
    VAL_ERR = VE_NO_CHOICES;
    return 1;
}

int k_type(Form* form) {
    DataField* f = current_field(form);
    // A local copy, because the picture check may rewrite the character: an e accepted by
    // pic_number is stored as E.
    int c = kb_last_key;
    if (!f) {
        error_tone();
        return 1;
    }
    if (f->head.options & DF_DISPLAY_ONLY) {
        VAL_ERR = VE_DISPLAY_ONLY;
        return 1;
    }
    // Codes outside 1 to 255 do not fit one character of text. An on/off field changes only as a
    // whole word, through k_space.
    if (c < 1 || c > 255 || f->toggle) {
        error_tone();
        return 1;
    }
    int pos = cursor_pos(form, f);
    const PictureEntry* e =
        pos >= 0 && pos < f->head.width ? fld_picture_entry(f->picture[pos]) : nullptr;
    if (!e || !e->check(&c)) {
        error_tone();
        return 1;
    }
    const bool rtl = f->head.options & DF_RTL;
    // Set by fld_enter, this flag makes the first typed character special and is used up here. It
    // is tested after the picture check, so a refused key leaves it in force.
    if (form->flags & FM_REPLACE) {
        form->flags &= ~FM_REPLACE;
        if (f->head.options & DF_FIRST_CLEARS) {
            clear_field(form, f);
            // clear_field has moved the cursor, so the old position no longer holds.
            pos = cursor_pos(form, f);
        } else if (f->head.options & DF_SEPARATORS) {
            // With a comma as separator, " 1,234" turns into " 1234 ": the characters close up and
            // blanks fill the width. The grouping would no longer fit once digits change; leave
            // formats the text again.
            std::string t;
            int removed = 0;
            for (int i = 0; i < f->head.width; ++i) {
                if (f->text[i] == kit_separator)
                    ++removed;
                else
                    t += f->text[i];
            }
            t.resize(static_cast<std::size_t>(f->head.width), ' ');
            std::memcpy(f->text, t.data(), t.size());
            for (int n = 0; n < removed; ++n)
                if (int np = next_pos(f, pos); np >= 0) pos = np;
            set_pos(form, f, pos);
        }
    }
    const std::vector<int> ed = editable_positions(f);
    if (ed.empty()) return 1;
    const auto it = std::find(ed.begin(), ed.end(), pos);
    if (it == ed.end()) {
        error_tone();
        return 1;
    }
    const std::size_t k = static_cast<std::size_t>(it - ed.begin());
    if (rtl) {
        // Typing 3 at the right end of "  12" gives " 123": the characters up to the cursor move
        // left and the freed place takes the new one. A filled first position means there is no
        // room, so the key is refused rather than losing a character.
        if (f->text[ed.front()] != ' ') {
            error_tone();
            return 1;
        }
        for (std::size_t i = 0; i < k; ++i)
            f->text[ed[i]] = f->text[ed[i + 1]];
    } else if (form->flags & FM_INSERT) {
        // The last position must be blank, or the shift would push its character out of the field.
        if (f->text[ed.back()] != ' ') {
            error_tone();
            return 1;
        }
        // Runs from the end down to the cursor, so that no character is overwritten before it has
        // been copied: "AC  " with the cursor on C and B typed becomes "ABC ".
        for (std::size_t i = ed.size() - 1; i > k; --i)
            f->text[ed[i]] = f->text[ed[i - 1]];
    }
    f->text[pos] = static_cast<char>(c);
    fld_mark_changed(form, f);
    fld_paint(form, f, f->head.active_attr);
    // A left-to-right field counts as full once its last editable position has been typed, even
    // with blanks before it; a right-to-left one when its first position is filled. Without
    // FM_AUTOSKIP the cursor then stays where it is.
    const bool full = rtl ? f->text[ed.front()] != ' ' : next_pos(f, pos) < 0;
    if (!rtl && !full) set_pos(form, f, next_pos(f, pos));
    if (full && (form->flags & FM_AUTOSKIP)) {
        Form* top = form;
        while (top->kind == FM_KIND_REGION && top->owner)
            top = top->owner;
        top->flags |= FM_ATTENTION;
        form->flags |= FM_ATTENTION;
        fm_cmd(form, FM_NEXT);
    }
    return 1;
}

int k_space(Form* form) {
    DataField* f = current_field(form);
    if (!f || !f->toggle) return k_type(form);
    if (f->head.options & DF_DISPLAY_ONLY) {
        VAL_ERR = VE_DISPLAY_ONLY;
        return 1;
    }
    // The text holds the word itself, so the present state is read from it and the other word
    // written. Resizing pads or cuts the word to exactly the width that is copied.
    std::string word = fld_toggle_on(f, f->text) ? f->toggle->off : f->toggle->on;
    word.resize(static_cast<std::size_t>(f->head.width), ' ');
    std::memcpy(f->text, word.data(), word.size());
    fld_mark_changed(form, f);
    fld_paint(form, f, f->head.active_attr);
    return 1;
}

struct Named {
    KeyHandler handler;
    const char* name;
};
// fld_name_handlers takes its names from this list, so a handler newly added to DF_KEYS needs a
// row here as well to get one.
const Named NAMES[] = {
    {k_type, "type the character"},
    {k_space, "switch on/off text, else type"},
    {k_next, "next field"},
    {k_prev, "previous field"},
    {k_next_form, "next form of the chain"},
    {k_prev_form, "previous form of the chain"},
    {k_first, "first field"},
    {k_last, "last field"},
    {k_exit, "exit (accept)"},
    {k_quit, "quit (abandon)"},
    {k_up, "previous or nearest field above"},
    {k_down, "next or nearest field below"},
    {k_left, "previous position or field"},
    {k_right, "next position or field"},
    {k_home, "first position"},
    {k_end, "last position"},
    {k_insert, "switch insert mode"},
    {k_delete, "delete at the cursor"},
    {k_backspace, "delete before the cursor"},
    {k_clear, "clear the field"},
    {k_clear_end, "clear to the end"},
    {k_restore, "restore from the variable"},
    {k_choice, "open the choice list"},
};

} // namespace

namespace {
// Function key codes run downward from F1, so F1 - 7 is F8. KEY_DEFAULT leads to k_type, and
// KEY_END closes the table.
constexpr KeyEntry DF_KEYS[] = {
    {key::ENTER, k_next},
    {key::TAB, k_next},
    {static_cast<std::int16_t>(key::F1 - 7), k_next}, // F8
    {key::SHIFT_TAB, k_prev},
    {static_cast<std::int16_t>(key::F1 - 6), k_prev},            // F7
    {static_cast<std::int16_t>(key::SHIFT_F1 - 7), k_next_form}, // Shift-F8
    {static_cast<std::int16_t>(key::SHIFT_F1 - 6), k_prev_form}, // Shift-F7
    {key::CTRL_HOME, k_first},
    {key::CTRL_END, k_last},
    {key::F10, k_exit},
    {key::ESC, k_quit},
    {key::UP, k_up},
    {key::DOWN, k_down},
    {key::LEFT, k_left},
    {key::RIGHT, k_right},
    {key::HOME, k_home},
    {key::END, k_end},
    {key::INS, k_insert},
    {key::DEL, k_delete},
    {key::BACKSPACE, k_backspace},
    {static_cast<std::int16_t>(key::F1 - 5), k_clear},           // F6
    {static_cast<std::int16_t>(key::SHIFT_F1 - 5), k_clear_end}, // Shift-F6
    {static_cast<std::int16_t>(key::SHIFT_F1 - 2), k_restore},   // Shift-F3
    {static_cast<std::int16_t>(key::F1 - 1), k_choice},          // F2
    {key::SPACE, k_space},
    {KEY_DEFAULT, k_type},
    {KEY_FREE, nullptr},
    {KEY_FREE, nullptr},
    {KEY_END, nullptr},
};
} // namespace

// The writable working table. DF_KEYS itself stays constant, so changed bindings can be undone
// with fld_keys_reset.
KeyEntry df_keys[std::size(DF_KEYS)];

void fld_keys_reset() {
    std::copy(std::begin(DF_KEYS), std::end(DF_KEYS), df_keys);
}

namespace {
// The initializer fills the table during static initialization. The language does not fix its
// order against other source files, so their static initializers must not count on df_keys being
// filled.
const int df_keys_ready = (fld_keys_reset(), 0);
}

void fld_name_handlers() {
    for (const Named& n : NAMES)
        key_name_handler(n.handler, n.name);
}

// Changed text must be validated again, and the forms around it checked again. The walk goes from
// a region to its owner and stops after the first form that is not a region.
void fld_mark_changed(Form* form, DataField* f) {
    f->head.options = (f->head.options | IT_CHANGED) & ~static_cast<std::uint32_t>(IT_VALIDATED);
    for (Form* p = form; p; p = p->kind == FM_KIND_REGION ? p->owner : nullptr)
        p->flags = (p->flags | FM_CHANGED) & ~static_cast<std::uint32_t>(FM_CHECKED);
}

// Runs one item from entry to exit: places the cursor, paints the active look, calls the entry
// callback, then handles keys until form->status is no longer FM_STAY. The result is 0 when
// scrolling, the entry callback or a key handler fails, else what leave returns. Menu items come
// through here too, so field-only steps test `f`.
int fld_enter(Form* form, void* item) {
    ItemHead* h = item_head(item);
    if (!h) return 1;
    // Returns before FM_NONE_ENTERED is cleared, so that flag survives if only skipped items were
    // met.
    if (h->options & IT_SKIP) {
        fm_cmd(form, FM_ONWARD);
        return 1;
    }
    form->flags &= ~FM_NONE_ENTERED;
    Window* w = form->window;
    auto* f = fm_tag_is(item, "DF") ? static_cast<DataField*>(item) : nullptr;
    int r0, c0;
    fld_origin(form, &r0, &c0);
    int pos = 0;
    if (f && !f->toggle) pos = std::max((h->options & DF_RTL) ? last_pos(f) : first_pos(f), 0);
    w->cur_row = static_cast<std::int16_t>(r0 + h->row);
    w->cur_col = static_cast<std::int16_t>(c0 + h->col + pos);
    if (f) {
        fld_paint(form, f, h->active_attr);
    } else {
        const std::int16_t kr = w->cur_row, kc = w->cur_col;
        wn_fill(w, r0 + h->row, c0 + h->col, ' ', 4, h->width, h->active_attr);
        w->cur_row = kr;
        w->cur_col = kc;
    }
    // Must come before the entry callback, which may set another status; the key loop then does
    // not start.
    form->status = FM_STAY;
    form->flags |= FM_REPLACE;
    if (h->options & DF_START_INSERT) set_insert(form, true);
    show_prompt(form, h->prompt);
    if (!into_view(form, item)) {
        leave(form, item, false);
        return 0;
    }
    if (shows_cursor(item)) wn_cursor(w, w->cur_row, w->cur_col);
    if (h->entry) {
        if (!h->entry(form)) {
            leave(form, item, false);
            return 0;
        }
        // A move requested by the callback holds only if the item passes its check; quitting is
        // not checked.
        if (form->status != FM_STAY && form->status != FM_QUIT && !item_check(form, item))
            form->status = FM_STAY;
    }
    // Makes the first key an F2, just once, so that the choice list opens without a key press.
    bool auto_f2 = h->choice && (h->choice->options & LS_AUTO_OPEN);
    const int slot = [&] {
        const ItemOps* ops = fm_ops(item);
        return ops && ops->table ? ops->table(form, item) : static_cast<int>(KT_DATA);
    }();
    while (form->status == FM_STAY) {
        // Handlers and checks only need to set VAL_ERR: it is shown here before the next key and
        // then cleared, with the code kept in kit_last_val_err.
        if (VAL_ERR) {
            fld_show_message(form);
            kit_last_val_err = VAL_ERR;
            VAL_ERR = 0;
        }
        if (fm_before_key) fm_before_key(form);
        int k;
        // A pending Enter is used once and comes before the automatic F2. Both supplied keys also
        // go into kb_last_key, because k_type reads the key from there.
        if (h->options & IT_PENDING_ENTER) {
            h->options &= ~IT_PENDING_ENTER;
            k = key::ENTER;
            kb_last_key = static_cast<std::int16_t>(k);
        } else if (auto_f2) {
            auto_f2 = false;
            k = key::F1 - 1;
            kb_last_key = static_cast<std::int16_t>(k);
        } else {
            k = kb_getkey();
        }
        // An old message is taken down only when the next key is at hand, so it stays readable
        // while the form waits.
        if (form->message && (form->message->flags & WN_UP)) form->message->remove(form->message);
        // The application's table goes first and can override a form key; only -1 passes the key
        // on to the item's own table. The slot is bounds-tested because it may come from the
        // item's operations.
        int r = key_run(k, form, kit_keytables[KT_APP]);
        if (r == -1 && slot >= 0 && slot < KT_COUNT) r = key_run(k, form, kit_keytables[slot]);
        if (r == 0) {
            leave(form, item, false);
            return 0;
        }
        if (r == -1) error_tone();
        // A failed check puts FM_STAY back, so the item stays current and the next pass shows the
        // error the check has set.
        if (form->status != FM_STAY && form->status != FM_QUIT && !item_check(form, item))
            form->status = FM_STAY;
    }
    return leave(form, item, true);
}

// Menu items placed in a form: entered like fields, drawn as their text.
namespace {
void mn_draw_plain(Form* form, void* item) {
    auto* m = static_cast<MenuItem*>(item);
    Window* w = form->window;
    const std::int16_t kr = w->cur_row, kc = w->cur_col;
    // A null text gives blanks and a negative width counts as 0. Longer text is cut, so the loop
    // writes exactly the item's width.
    std::string text(m->text ? m->text : "");
    text.resize(static_cast<std::size_t>(std::max<int>(m->head.width, 0)), ' ');
    int r0, c0;
    fld_origin(form, &r0, &c0);
    const std::uint8_t attr = (m->head.options & IT_SKIP) ? m->head.skip_attr : m->head.attr;
    for (std::size_t i = 0; i < text.size(); ++i)
        wn_fill(w, r0 + m->head.row, c0 + m->head.col + static_cast<int>(i),
                static_cast<std::uint8_t>(text[i]), 3, 1, attr);
    w->cur_row = kr;
    w->cur_col = kc;
}
void mn_release(Form* form, void* item) {
    auto* m = static_cast<MenuItem*>(item);
    // The submenu is freed only when all these conditions hold; otherwise its memory is left
    // alone. The pointer is dropped in both cases.
    if ((form->flags & FM_FROM_LIBRARY) && (m->head.readiness & IT_RD_LOADED) && m->sub &&
        (m->sub->check & FM_CK_ON_DEMAND))
        fm_free(m->sub);
    m->sub = nullptr;
}
void mn_rect(Form* form, void* item, ItemRect* r) {
    auto* h = item_head(item);
    int r0, c0;
    fld_origin(form, &r0, &c0);
    r->r1 = r->r2 = r0 + h->row;
    r->c1 = c0 + h->col;
    r->c2 = r->c1 + h->width;
}
// fld_enter takes its second key table from here, so menu items do not use the data-field keys.
int mn_table(Form*, void*) {
    return KT_MENU;
}
} // namespace

// The initializers are positional and must follow the member order of ItemOps. With no check
// function given, item_check never holds a menu item back.
const ItemOps mn_item_ops = {
    {'M', 'N'}, mn_draw_plain, fld_enter, nullptr, nullptr,
    mn_release, nullptr,       nullptr,   mn_rect, mn_table,
};
