// The form loop, the field loop, exit processing, confirmation, scrolling an item into view
// and moving between items.
#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "kit/display/video.h"
#include "kit/forms/field.h"
#include "kit/forms/form.h"

namespace {

void error_tone() {
    snd_tone(snd_error_tone.duration, snd_error_tone.freq);
}

bool moving(int status) {
    return status == FM_MOVE || status == FM_REENTER || status == FM_FIRST || status == FM_LAST;
}

bool skipped(void* item) {
    if (ItemHead* h = item_head(item)) return h->options & IT_SKIP;
    return false;
}

// Where the field loop leaves the form when it passes an end without a field to stop at.
int leave_status(Form* form) {
    return form->next_form ? FM_NEXT_FORM : FM_EXIT;
}

bool check_item(Form* form, void* item) {
    if (fm_tag_is(item, "DF")) return fld_check_item(form, static_cast<DataField*>(item));
    const ItemOps* ops = fm_ops(item);
    return !ops || !ops->check || ops->check(form, item);
}

bool item_changed(void* item) {
    if (ItemHead* h = item_head(item)) return h->options & (IT_CHANGED | DF_NO_FILL);
    return fm_tag_is(item, "FR"); // a region decides itself which rows to store
}

// Checks every item and the validation hook; -1 all passed, else the failing item's index
// (the current item when the hook failed).
int check_all(Form* form) {
    for (int i = 0; i < form->count; ++i) {
        void* item = form->active[i];
        if (skipped(item)) continue;
        if (!check_item(form, item)) return i;
    }
    if (form->validate) {
        const std::int16_t keep = form->status;
        form->status = FM_REENTER;
        const int ok = form->validate(form);
        form->status = keep;
        if (!ok) return std::max<int>(form->current, 0);
    }
    return -1;
}

// Stores every field that changed (or is stored on every accept); -1 done, else the index
// of the field whose store failed.
int store_all(Form* form) {
    if (!(form->flags & FM_CHANGED)) return -1;
    for (int i = 0; i < form->count; ++i) {
        void* item = form->active[i];
        if (!item_changed(item)) continue;
        const ItemOps* ops = fm_ops(item);
        if (ops && ops->store && !ops->store(form, item)) return i;
        if (ItemHead* h = item_head(item)) h->options &= ~IT_CHANGED;
    }
    form->flags &= ~FM_CHANGED;
    return -1;
}

// An item's position for the nearest-item search: a data field's own row and column (its
// label does not count), else the first cell of the item's rectangle.
bool item_pos(Form* form, void* item, int* row, int* col) {
    if (fm_tag_is(item, "DF")) {
        const ItemHead* h = item_head(item);
        fld_origin(form, row, col);
        *row += h->row;
        *col += h->col;
        return true;
    }
    const ItemOps* ops = fm_ops(item);
    if (!ops || !ops->rect) return false;
    ItemRect r{};
    ops->rect(form, item, &r);
    *row = r.r1;
    *col = r.c1;
    return true;
}

} // namespace

int fm_field_loop(Form* form) {
    form->flags |= FM_NONE_ENTERED;
    while (moving(form->status)) {
        if (form->count <= 0 || !form->active) {
            // Nothing can hold the cursor: left as a form whose fields are all skipped.
            form->status = static_cast<std::int16_t>(leave_status(form));
            break;
        }
        switch (form->status) {
        case FM_MOVE:
            form->current = static_cast<std::int16_t>(form->current + form->step);
            break;
        case FM_REENTER:
            form->status = FM_MOVE;
            break;
        case FM_FIRST:
            form->current = 0;
            form->step = 1;
            form->status = FM_MOVE;
            break;
        case FM_LAST:
            form->current = static_cast<std::int16_t>(form->count - 1);
            form->step = -1;
            form->status = FM_MOVE;
            break;
        }
        if (form->current < 0 || form->current >= form->count)
            form->current =
                static_cast<std::int16_t>(std::clamp<int>(form->current, 0, form->count - 1));
        void* item = form->active[form->current];
        if (auto* m = fm_tag_is(item, "MN") ? static_cast<MenuItem*>(item) : nullptr;
            m && m->sub && m->sub->kind == FM_KIND_MENU && (m->sub->flags & MN_PULLDOWN))
            m->head.options |= IT_PENDING_ENTER;
        const ItemOps* ops = fm_ops(item);
        if (!ops || !ops->enter) {
            fm_cmd(form, FM_ONWARD); // an item nobody can enter is passed over
        } else if (!ops->enter(form, item)) {
            if (form->prompt && (form->prompt->flags & WN_UP)) form->prompt->remove(form->prompt);
            return 0;
        }
        if (form->flags & FM_ATTENTION) {
            snd_tone(snd_attention_tone.duration, snd_attention_tone.freq);
            form->flags &= ~FM_ATTENTION;
        }
        if (form->status != FM_MOVE) continue;
        if (form->step == 0) form->step = 1;
        const int target = form->current + form->step;
        const bool none_entered = form->flags & FM_NONE_ENTERED;
        if (target < 0) {
            // With no field entered in this pass the form is left here too: with
            // wrap-around and a backward step it would circle for ever.
            if (none_entered)
                form->status = static_cast<std::int16_t>(leave_status(form));
            else
                form->status = (form->flags & FM_WRAP) ? FM_LAST : FM_FIRST;
        } else if (target >= form->count) {
            form->current = static_cast<std::int16_t>(form->count - 1);
            while (form->current > 0 && skipped(form->active[form->current]))
                --form->current;
            if (none_entered || (form->flags & FM_LEAVE_AT_END))
                form->status = static_cast<std::int16_t>(leave_status(form));
            else
                form->status = (form->flags & FM_WRAP) ? FM_FIRST : FM_LAST;
        }
    }
    if (form->prompt && (form->prompt->flags & WN_UP)) form->prompt->remove(form->prompt);
    return form->status;
}

int fm_confirm(Form* form, int message) {
    Window* p = form->prompt;
    const std::uint32_t flags = p->flags;
    if (p->flags & WN_UP) p->remove(p);
    if (!p->display(p)) return 0;
    const char* text = kit_msg(message);
    wn_putsat(p, 0, 0, p->text_attr, 2, text);
    wn_refresh(p, 0, 0, -1, -1);
    const int len = static_cast<int>(std::strlen(text));
    cur_set(p->top, p->left + std::min(len, p->right - p->left));
    bool yes = false;
    for (;;) {
        const int k = kb_getkey();
        if (k > 0 && k < 256 && ch_lower(k) == ch_lower(kit_yes_key)) {
            yes = true;
            break;
        }
        if (k > 0 && k < 256 && ch_lower(k) == ch_lower(kit_no_key)) break;
        error_tone();
    }
    p->remove(p);
    p->flags = flags & ~static_cast<std::uint32_t>(WN_UP | WN_VSHOWN);
    return yes ? 1 : 0;
}

int fm_loop(Form* form, int first) {
    if (!form) return 0;
    form->current = static_cast<std::int16_t>(first);
    form->status = FM_REENTER;
    bool before_due = true;
    std::vector<Form*> passed; // chain forms left in a row without a field entered
    for (;;) {
        if (before_due && form->before && !form->before(form)) return 0;
        before_due = false;
        int s = form->status;
        if (s >= 0 && s < FM_STAY) {
            fm_cmd(form, s);
            s = form->status;
        } else if (s == FM_ONWARD) {
            fm_cmd(form, s);
            s = form->status;
        } else if (!moving(s) && s != FM_EXIT && s != FM_QUIT && s != FM_PREV_FORM &&
                   s != FM_NEXT_FORM) {
            form->status = FM_REENTER; // a status the loop has no use for: edit on
            s = form->status;
        }
        if (moving(s)) {
            const int r = fm_field_loop(form);
            if (r == 0) return 0;
            s = form->status;
        }
        if (s == FM_EXIT || s == FM_PREV_FORM || s == FM_NEXT_FORM) {
            if (!(form->flags & FM_CHECKED)) {
                const int failing = check_all(form);
                if (failing >= 0) {
                    form->current = static_cast<std::int16_t>(failing);
                    form->status = FM_REENTER;
                    continue;
                }
                form->flags |= FM_CHECKED;
            }
            if ((form->flags & FM_CONFIRM_EXIT) && !fm_confirm(form, 17)) {
                form->status = FM_REENTER;
                continue;
            }
            const int failed = store_all(form);
            if (failed >= 0) {
                form->current = static_cast<std::int16_t>(failed);
                return 0;
            }
        } else if (s == FM_QUIT && (form->flags & FM_CONFIRM_QUIT) && !fm_confirm(form, 18)) {
            form->status = FM_REENTER;
            continue;
        }
        if (!moving(form->status)) {
            if (form->after && !form->after(form)) return 0;
            before_due = true;
        }
        s = form->status;
        if (s == FM_PREV_FORM || s == FM_NEXT_FORM) {
            Form* target = s == FM_PREV_FORM ? form->prev_form : form->next_form;
            if (!target) {
                form->status = FM_REENTER;
                continue;
            }
            // A chain that leads back to a form passed over without a field entered holds no
            // field that can take the cursor: it is left by exit instead of going round.
            if (form->flags & FM_NONE_ENTERED) {
                passed.push_back(form);
                if (std::find(passed.begin(), passed.end(), target) != passed.end()) {
                    form->status = FM_EXIT;
                    return FM_EXIT;
                }
            } else {
                passed.clear();
            }
            Window* a = form->window;
            fm_dn(form);
            if (fm_up(target)) {
                Window* b = target->window;
                if (vid_shadow)
                    vid_update(std::min(a->top, b->top), std::min(a->left, b->left),
                               std::max(a->bottom, b->bottom), std::max(a->right, b->right));
                form = target;
                form->status = FM_REENTER;
                if (form->current < 0 || form->current >= form->count) form->current = 0;
            } else {
                // The chain form cannot be shown: this form comes back and editing goes on.
                if (!fm_up(form)) return 0;
                form->status = FM_REENTER;
            }
            continue;
        }
        if (s == FM_EXIT || s == FM_QUIT) return s;
    }
}

int fm_proc(Form* form, int first) {
    int row = 0, col = 0;
    cur_get(&row, &col);
    if (!fm_up(form)) return 0;
    const int status = fm_loop(form, first);
    fm_dn(form);
    cur_set(row, col);
    return status;
}

bool fm_into_view(Form* form, const ItemRect& r, int* drow, int* dcol) {
    Window* w = form->window;
    *drow = *dcol = 0;
    if (!(w->flags & WN_VSCREEN) || !w->vscreen) return false;
    const bool inner = w->flags & WN_INNER;
    wn_inner(w);
    const int h = w->bottom - w->top + 1, wd = w->right - w->left + 1;
    if (!inner) wn_outer(w);
    const int R0 = w->org_row, C0 = w->org_col;
    const int VR = w->vscreen->rows, VC = w->vscreen->cols;
    const int r1 = r.r1, r2 = r.r2, c1 = r.c1, c2 = r.c2;

    int C = C0;
    if (!(C0 <= c1 && c2 <= C0 + wd - 1)) {
        int mode = form->hscroll;
        // 32000, and a step of 0 or below that only library data can give (0 means "stay"),
        // choose the edge the item lies beyond.
        if (mode == FM_STAY || mode < 0) mode = c1 < C0 ? 32002 : 32001;
        if (mode == 0) {
            C = C0;
        } else if (mode == 32001) {
            C = wd >= c2 - c1 ? c2 - wd : c1;
        } else if (mode == 32002) {
            C = c1;
        } else if (mode == 32003) {
            C = wd > c2 - c1 ? c1 - (wd - (c2 - c1)) / 2 - 1 : c1;
        } else {
            const int n = mode;
            if (c1 < C0) {
                C = c1 / n * n;
            } else {
                C = std::max(c1 - wd, 0) / n * n;
                while (C + wd - 1 < c2 && C + n <= c1 && C + n + wd - 1 < VC)
                    C += n;
            }
            C = std::min(C, VC - wd);
        }
    }
    int R = R0;
    if (!(R0 <= r1 && r2 <= R0 + h - 1)) {
        const int mode = form->vscroll;
        if (mode == 32004)
            R = r1 < R0 ? r2 - h + 1 : r1;
        else if (mode >= 1 && mode != FM_STAY)
            R = std::min(r1 / mode * mode, VR - h);
        else
            R = r1 < R0 ? r1 : r2 - h + 1; // 32000, and 0 or below chosen the same way
    }
    if (R != R0) R = std::clamp(R, 0, std::max(VR - h, 0));
    if (C != C0) C = std::clamp(C, 0, std::max(VC - wd, 0));
    if (R == R0 && C == C0) return false;
    w->org_row = static_cast<std::int16_t>(R);
    w->org_col = static_cast<std::int16_t>(C);
    *drow = R - R0;
    *dcol = C - C0;
    return true;
}

void fm_move_vertical(Form* form, int dir) {
    if (!(form->flags & FM_NEAREST)) {
        fm_cmd(form, dir < 0 ? FM_PREV : FM_NEXT);
        return;
    }
    Window* w = form->window;
    const int crow = w->cur_row, ccol = w->cur_col;
    int span = w->bottom - w->top + 1;
    if ((w->flags & WN_VSCREEN) && w->vscreen) span = w->vscreen->rows;
    int best = -1, best_dist = INT_MAX;
    for (int i = 0; i < form->count; ++i) {
        void* item = form->active[i];
        if (i == form->current || (fm_tag_is(item, "DF") && skipped(item))) continue;
        int row, col;
        if (!item_pos(form, item, &row, &col)) continue;
        int dr = (row - crow) * dir; // rows in the direction of travel
        if (dr == 0) continue;       // on the cursor's row: neither above nor below
        if (dr < 0) {
            if (!(form->flags & FM_WRAP)) continue;
            dr += span;
            if (dr <= 0) continue;
        }
        const int dist = dr + std::abs(col - ccol);
        if (dist < best_dist) {
            best_dist = dist;
            best = i;
        }
    }
    if (best >= 0) fm_cmd(form, best);
}

void fm_move_edge(Form* form, int dir) {
    if (!(form->flags & FM_EDGE_MOVES)) {
        error_tone();
        return;
    }
    if (!(form->flags & FM_NEAREST)) {
        fm_cmd(form, dir < 0 ? FM_PREV : FM_NEXT);
        return;
    }
    Window* w = form->window;
    const int crow = w->cur_row, ccol = w->cur_col;
    int best = -1, best_dist = INT_MAX;
    for (int i = 0; i < form->count; ++i) {
        void* item = form->active[i];
        if (i == form->current || (fm_tag_is(item, "DF") && skipped(item))) continue;
        int row, col;
        if (!item_pos(form, item, &row, &col) || row != crow) continue;
        const int d = (col - ccol) * dir;
        if (d > 0 && d < best_dist) {
            best_dist = d;
            best = i;
        }
    }
    if (best >= 0) fm_cmd(form, best);
}
