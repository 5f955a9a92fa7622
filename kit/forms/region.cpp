// Scroll regions: definition, build, drawing, processing with paging and row hooks, sr_cmd.
#include "kit/forms/region.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>

#include "kit/core/error_codes.h"
#include "kit/core/hooks.h"
#include "kit/display/video.h"
#include "kit/forms/field.h"
#include "kit/forms/region_scroll.h"
#include "kit/platform/keys.h"

namespace {

// The status a region keeps while the parent's check or store left the cursor on one of its
// fields: the next entry resumes there instead of at an end of the region.
constexpr std::int16_t SR_RESUME = FM_STAY;

void error_tone() {
    snd_tone(snd_error_tone.duration, snd_error_tone.freq);
}

int active_rows(const Form* rg) {
    return sr_active_rows(rg->rows, rg->data_rows);
}

// The template fields' variables for data row 0, kept behind the active-item array.
void** bases(Form* rg) {
    // Valid only once rg->count is set, since the count gives the place: with 15 items the
    // variables begin at active[15].
    return rg->active + rg->count;
}

// The template field of column j.
DataField* template_of(Form* rg, int j) {
    // Null for a column whose item is not a data field; callers skip such columns.
    KitNode* n = kl_nth(rg->items, j);
    return n && fm_tag_is(n->data, "DF") ? static_cast<DataField*>(n->data) : nullptr;
}

// The variable of column j for data row d: the stride (or the type's value size) apart, or,
// for a type without a value size in a region without a stride, the template's array of
// variable addresses.
void* variable_for(Form* rg, int j, int d) {
    void* base = bases(rg)[j];
    if (!base) return nullptr;
    const DataField* t = template_of(rg, j);
    const FieldType* type = t ? fld_type(t->head.type) : nullptr;
    // The stride word counts bytes (0 to 65535), so records above 32767 bytes stay a distance.
    const int stride =
        rg->stride ? static_cast<std::uint16_t>(rg->stride) : (type ? type->value_size : 0);
    // d is an absolute data row, not a visible one, because the base belongs to data row 0. With a
    // stride of 40, row 3 lies 120 bytes on.
    if (stride > 0) return static_cast<char*>(base) + static_cast<long>(d) * stride;
    return static_cast<void**>(base)[d];
}

DataField* field_at(Form* rg, int i) {
    void* item = rg->active[i];
    return fm_tag_is(item, "DF") ? static_cast<DataField*>(item) : nullptr;
}

// A hook that is not set counts as success. The hook receives the parent form, not the region.
bool hook(Form* rg, RegionHook which, Form* parent) {
    FormHook h = rg->region_hooks[which];
    return !h || h(parent);
}

void draw_background(Form* rg) {
    Window* w = rg->window;
    const int rows = active_rows(rg);
    for (KitNode* n = rg->background->next; n != rg->background; n = n->next) {
        if (!fm_tag_is(n->data, "TX")) continue;
        auto* t = static_cast<TextItem*>(n->data);
        std::string text(t->text ? t->text : "");
        // Short texts are filled up to the item's length; longer ones are written whole.
        if (static_cast<int>(text.size()) < t->length)
            text.resize(static_cast<std::size_t>(t->length), ' ');
        // A text of the template row repeats down the region.
        for (int i = 0; i < rows; ++i)
            wn_putsat(w, rg->top + t->row + i, rg->left + t->col, t->attr, 2, text.c_str());
    }
}

// ---- Item operations ----------------------------------------------------------------------------
void sr_draw(Form*, void* item) {
    auto* rg = static_cast<Form*>(item);
    if (!rg->active) return;
    Window* w = rg->window;
    // Drawing moves the window's cursor, which may belong to a field being edited, so it is put
    // back at the end.
    const std::int16_t kr = w->cur_row, kc = w->cur_col;
    draw_background(rg);
    for (int i = 0; i < rg->count; ++i)
        if (DataField* f = field_at(rg, i)) fld_draw(rg, f);
    w->cur_row = kr;
    w->cur_col = kc;
    rg->flags |= FM_DISPLAYED;
}

int sr_build(Form* parent, void* item) {
    auto* rg = static_cast<Form*>(item);
    (void)parent;
    // Builds the visible grid: one item per column and visible row, in row order, so item i stands
    // in row i / per_row and column i % per_row. Scrolling later changes what the items hold and
    // which variables they use, not the items themselves.
    const int per_row = kl_count(rg->items);
    const int rows = active_rows(rg);
    const int total = per_row * rows;
    // Library data can hold any widths and sizes: a negative width, or more items than the
    // item count holds, cannot be built.
    bool sound = total <= INT16_MAX;
    for (int j = 0; j < per_row && sound; ++j)
        if (DataField* t = template_of(rg, j)) sound = t->head.width >= 0;
    if (!sound) {
        TW_ERR = TWE_FORMAT;
        return 0;
    }
    std::size_t buffers = 0;
    for (int j = 0; j < per_row; ++j)
        if (DataField* t = template_of(rg, j))
            buffers +=
                static_cast<std::size_t>(rows) * (static_cast<std::size_t>(t->head.width) + 1);
    // One block holds three parts: the item pointers with the row 0 variables behind them, the
    // field copies, then the texts. For 3 columns and 5 rows that is 19 pointers and 12 copies, as
    // the template row serves as row 0.
    const std::size_t pointers = sizeof(void*) * static_cast<std::size_t>(total + per_row + 1);
    // With no active rows the difference is negative and must not reach the unsigned size.
    const std::size_t copies =
        sizeof(DataField) * static_cast<std::size_t>(std::max(total - per_row, 0));
    auto* block = static_cast<unsigned char*>(mem_get(pointers + copies + buffers));
    if (!block) return 0;
    rg->active = reinterpret_cast<void**>(block);
    // The count must be stored before bases is used below, which finds its place from it.
    rg->count = static_cast<std::int16_t>(total);
    rg->per_row = static_cast<std::int16_t>(per_row);
    rg->first_row = 0;
    rg->last_visible = static_cast<std::int16_t>(rg->rows - 1);
    auto* copy = reinterpret_cast<DataField*>(block + pointers);
    char* text = reinterpret_cast<char*>(block + pointers + copies);
    for (int j = 0; j < per_row; ++j) {
        KitNode* n = kl_nth(rg->items, j);
        // The template's own variable is saved before the loop below rebinds it; sr_unbuild puts
        // it back from here.
        bases(rg)[j] =
            fm_tag_is(n->data, "DF") ? static_cast<DataField*>(n->data)->head.variable : nullptr;
    }
    for (int i = 0; i < rows; ++i)
        for (int j = 0; j < per_row; ++j) {
            void* tmpl = kl_nth(rg->items, j)->data;
            DataField* f = nullptr;
            if (!fm_tag_is(tmpl, "DF")) {
                rg->active[i * per_row + j] = tmpl; // only data fields repeat down the rows
                continue;
            }
            if (i == 0) {
                // Row 0 is the template field itself, so scrolling changes the template's variable
                // as well.
                f = static_cast<DataField*>(tmpl);
            } else {
                // The copy shares the template's choice list, range, two-string list and
                // picture; only the template owns them.
                f = copy++;
                std::memcpy(f, tmpl, sizeof(DataField));
                f->head.row = static_cast<std::int16_t>(f->head.row + i);
            }
            f->head.variable = variable_for(rg, j, i);
            f->text = text;
            // Each buffer takes width + 1 bytes, just as the size was summed above; the two must
            // change together or the texts run past the block.
            std::memset(text, ' ', static_cast<std::size_t>(f->head.width));
            text[f->head.width] = '\0';
            text += f->head.width + 1;
            rg->active[i * per_row + j] = f;
        }
    if (rg->scratch_size > 0) {
        rg->scratch = static_cast<char*>(mem_get(static_cast<std::size_t>(rg->scratch_size)));
        if (!rg->scratch) return 0; // the parent's build fails and releases this one
    }
    rg->step = 1;
    // FM_REENTER rather than SR_RESUME, so the first entry starts at the end the parent comes
    // from.
    rg->status = FM_REENTER;
    rg->current = 0;
    return 1;
}

void sr_unbuild(Form*, void* item) {
    auto* rg = static_cast<Form*>(item);
    if (rg->active) {
        // The template row goes back to data row 0, as the next build expects.
        for (int j = 0; j < rg->per_row; ++j)
            if (DataField* t = template_of(rg, j)) t->head.variable = bases(rg)[j];
    }
    rg->first_row = 0;
    fm_unbuild(rg);
    rg->count = 0;
    rg->flags &= ~FM_DISPLAYED;
}

void sr_release(Form*, void* item) {
    fm_free(static_cast<Form*>(item));
}

int sr_check(Form*, void* item) {
    auto* rg = static_cast<Form*>(item);
    for (int i = 0; i < rg->count; ++i) {
        DataField* f = field_at(rg, i);
        // Skipped fields cannot be reached by the cursor, so a failure there could not be
        // corrected; they are not checked.
        if (!f || (f->head.options & IT_SKIP)) continue;
        if (!fld_check_item(rg, f)) {
            // The failing field becomes current and the status tells sr_enter to resume there, not
            // at the first or last item.
            rg->current = static_cast<std::int16_t>(i);
            rg->status = SR_RESUME;
            return 0;
        }
    }
    return 1;
}

int sr_store(Form*, void* item) {
    auto* rg = static_cast<Form*>(item);
    for (int i = 0; i < rg->count; ++i) {
        DataField* f = field_at(rg, i);
        // Fields with DF_NO_FILL are stored even when unchanged; others only when marked as
        // changed.
        if (!f || !(f->head.options & (IT_CHANGED | DF_NO_FILL))) continue;
        if (!fld_store(rg, f)) {
            rg->current = static_cast<std::int16_t>(i);
            rg->status = SR_RESUME;
            return 0;
        }
        // The mark goes field by field, so after a failure the next store does not repeat changed
        // fields already stored. The region's own flag falls only when all have succeeded.
        f->head.options &= ~IT_CHANGED;
    }
    rg->flags &= ~FM_CHANGED;
    return 1;
}

void sr_rect(Form* parent, void* item, ItemRect* r) {
    auto* rg = static_cast<Form*>(item);
    int r0, c0;
    fld_origin(parent, &r0, &c0);
    r->r1 = r0 + rg->top;
    // The last row is inclusive, but c2 below is one past the last column, as in the menu items'
    // rectangle.
    r->r2 = r0 + rg->top + rg->rows - 1;
    r->c1 = c0 + rg->left;
    r->c2 = c0 + rg->left + rg->width;
}

int sr_table(Form*, void*) {
    return KT_REGION;
}

// ---- Processing ----------------------------------------------------------------------------
// Scrolls by `shift` data rows. Changed fields of the rows that leave are stored first; a
// store that fails stops the scroll with *failing at that field.
bool scroll(Form* rg, Form* parent, int shift, int* failing) {
    const int rows = active_rows(rg), per_row = rg->per_row;
    // A shift larger than the region replaces every row: with 5 rows a shift of 12 gives n = 5 and
    // no row stays. A shift of -2 gives n = 2, and visible rows 3 and 4 leave.
    const int n = std::min(std::abs(shift), rows);
    const int leave_from = shift > 0 ? 0 : rows - n;
    for (int i = leave_from * per_row; i < (leave_from + n) * per_row; ++i) {
        DataField* f = field_at(rg, i);
        if (!f || !(f->head.options & (IT_CHANGED | DF_NO_FILL))) continue;
        if (!fld_store(rg, f)) {
            *failing = i;
            // Nothing has moved yet, so first_row, texts and variables still agree and the cursor
            // can stay on the failing field.
            return false;
        }
    }
    // The rows that stay move up or down with their texts and change marks.
    const int stay = rows - n;
    // Only texts and marks move; each field keeps its buffer and screen row. The copy leaves out
    // the terminator, which the build has set at the end of each buffer.
    auto move_row = [&](int from, int to) {
        for (int j = 0; j < per_row; ++j) {
            DataField* s = field_at(rg, from * per_row + j);
            DataField* d = field_at(rg, to * per_row + j);
            if (!s || !d) continue;
            std::memcpy(d->text, s->text, static_cast<std::size_t>(d->head.width));
            constexpr std::uint32_t marks = IT_CHANGED | IT_VALIDATED;
            d->head.options = (d->head.options & ~marks) | (s->head.options & marks);
        }
    };
    // The order keeps a row from being overwritten before it is read. With 5 rows and a shift of
    // 2, rows 2, 3, 4 go to 0, 1, 2 from the top; for -2, rows 2, 1, 0 go to 4, 3, 2 from the
    // bottom.
    if (shift > 0)
        for (int i = 0; i < stay; ++i)
            move_row(i + n, i);
    else
        for (int i = rows - 1; i >= n; --i)
            move_row(i - n, i);
    rg->first_row = static_cast<std::int16_t>(rg->first_row + shift);
    // Every field is bound to the variable of its new data row, which needs first_row already
    // moved. Drawing comes after, so that it works with the new variables.
    for (int i = 0; i < rows; ++i)
        for (int j = 0; j < per_row; ++j)
            if (DataField* f = field_at(rg, i * per_row + j))
                f->head.variable = variable_for(rg, j, rg->first_row + i);
    // The rows that come in still have old texts in their buffers and are drawn as new. The others
    // may hold input not stored yet and are only painted from the texts just moved.
    const int enter_from = shift > 0 ? stay : 0;
    for (int i = 0; i < rows; ++i)
        for (int j = 0; j < per_row; ++j) {
            DataField* f = field_at(rg, i * per_row + j);
            if (!f) continue;
            if (i >= enter_from && i < enter_from + n)
                fld_draw(rg, f);
            else
                fld_paint(rg, f, (f->head.options & IT_SKIP) ? f->head.skip_attr : f->head.attr);
        }
    wn_refresh(rg->window, 0, 0, -1, -1);
    // A failing hook returns false with *failing untouched; sr_enter tells it from a failed store
    // by the -1 it set there.
    return hook(rg, SR_SCROLLED, parent);
}

bool all_skipped(Form* rg) {
    for (int i = 0; i < rg->count; ++i) {
        // An item without a head counts as skipped, and a region without items gives true.
        const ItemHead* h = item_head(rg->active[i]);
        if (h && !(h->options & IT_SKIP)) return false;
    }
    return true;
}

// Passes the command on to the parent and leaves the region.
void to_parent(Form* parent, int status) {
    fm_cmd(parent, status);
}

// Leaves the region in the direction `dir`: the parent moves on by one item.
void leave_region(Form* parent, int dir) {
    // A dir of 0 counts as forward, so the parent's step is never 0.
    parent->step = static_cast<std::int16_t>(dir < 0 ? -1 : 1);
    parent->status = FM_MOVE;
}

int sr_enter(Form* parent, void* item) {
    auto* rg = static_cast<Form*>(item);
    // With no field to stop on, the region is passed over in the direction the parent was moving.
    // This is not a failure, hence the 1.
    if (!rg->active || rg->count <= 0 || all_skipped(rg)) {
        leave_region(parent, parent->step);
        return 1;
    }
    // Regions can lie inside regions; the attention flag below is also cleared in the outermost
    // form.
    Form* top = parent;
    while (top->kind == FM_KIND_REGION && top->owner)
        top = top->owner;
    constexpr std::uint32_t inherited = FM_AUTOSKIP;
    // Autoskip follows the parent on each entry, so a change there takes effect here. The other
    // two flags are fixed for regions, whatever the program set.
    rg->flags = (rg->flags & ~inherited) | (parent->flags & inherited) | FM_EDGE_MOVES;
    rg->flags &= ~static_cast<std::uint32_t>(FM_NEAREST);
    if (rg->status == SR_RESUME) {
        rg->status = FM_REENTER;
    } else if (parent->step < 0) {
        // Coming backwards, the cursor enters at the last visible item and keeps going back, so
        // that skipped items are passed in the right direction.
        rg->current = static_cast<std::int16_t>(rg->count - 1);
        rg->step = -1;
        rg->status = FM_REENTER;
    } else {
        rg->current = 0;
        rg->step = 1;
        rg->status = FM_REENTER;
    }
    // The loop runs as long as this value stands: anything that gives the parent a command, be it
    // a hook, a key or leave_region, ends it after the current pass.
    parent->status = FM_REENTER;
    const int per_row = rg->per_row;
    const int rows = active_rows(rg);
    bool before_due = true;
    int row_in = -1; // the data row whose entry hook ran
    int result = 1;
    while (parent->status == FM_REENTER) {
        // The before hook runs on entry and again after a page command, not for each field.
        if (before_due && !hook(rg, SR_BEFORE, parent)) {
            result = 0;
            break;
        }
        before_due = false;
        const int s = rg->status;
        // These commands concern the whole form. The exit hook of the current row runs first, and
        // if it fails the parent does not get the command.
        if (s == FM_EXIT || s == FM_QUIT || s == FM_PREV_FORM || s == FM_NEXT_FORM) {
            if (row_in >= 0 && !hook(rg, SR_ROW_EXIT, parent))
                result = 0;
            else
                to_parent(parent, s);
            break;
        }
        // An index into the active array that may point outside it for now; FM_REENTER leaves it
        // on the current item.
        int target = rg->current;
        int shift = 0;
        bool paged = false;
        if (s == FM_MOVE) {
            // The step can be a whole distance, not just 1 or -1: with 3 columns, sr_cmd asks for
            // the next row with a step of 3.
            target = rg->current + rg->step;
        } else if (s == FM_FIRST) {
            // These statuses mean the first and last visible items. Reaching the first or last
            // data row is up to sr_cmd, which sends a move instead.
            target = 0;
            rg->step = 1;
        } else if (s == FM_LAST) {
            target = rg->count - 1;
            rg->step = -1;
        } else if (s == FM_PAGE_UP || s == FM_PAGE_DOWN) {
            // Paging changes the data under the cursor, which stays in its cell. A shift of 0
            // means there is no further page, and only the tone sounds.
            shift = sr_page_shift(rg->first_row, rg->rows, rg->data_rows, s == FM_PAGE_DOWN);
            paged = true;
            if (shift == 0) error_tone();
        }
        if (!paged) {
            // An index outside the visible rows is turned into a scroll and an index inside them,
            // or into a stop at the end of the data.
            const SrMove m = sr_move(rg->first_row, rows, rg->data_rows, per_row, target);
            if (m.stopped) {
                // Past the first or last data row: the cursor leaves the region that way.
                if (row_in >= 0 && !hook(rg, SR_ROW_EXIT, parent)) {
                    result = 0;
                } else {
                    leave_region(parent, target < rg->current ? -1 : 1);
                }
                break;
            }
            shift = m.shift;
            target = m.index;
        }
        // The data row the cursor would land on: with first_row 4, a shift of 1, index 14 and 3
        // columns this is 4 + 1 + 4 = 9.
        const int new_row = rg->first_row + shift + target / per_row;
        // The exit hook must run before the scroll, while the old row's fields are still bound to
        // its variables. A move within the same data row does not call it.
        if (row_in >= 0 && new_row != row_in && !hook(rg, SR_ROW_EXIT, parent)) {
            result = 0;
            break;
        }
        if (shift != 0) {
            int failing = -1;
            if (!scroll(rg, parent, shift, &failing)) {
                if (failing < 0) { // the scrolled hook failed
                    result = 0;
                    break;
                }
                // The scroll did not take place, so the data row is worked out again below;
                // new_row no longer holds.
                target = failing; // the store failed: the cursor stays in that field
            }
        }
        rg->current = static_cast<std::int16_t>(target);
        const int data_row = sr_data_row(rg);
        // True on the first pass too, as row_in starts at -1. The row counts as entered only once
        // its hook has succeeded; before that no exit hook is due.
        if (data_row != row_in) {
            if (!hook(rg, SR_ROW_ENTRY, parent)) {
                result = 0;
                break;
            }
            row_in = data_row;
        }
        void* field = rg->active[rg->current];
        // The field's keys replace this status with their command. It equals SR_RESUME, so if the
        // loop ends with it unchanged, the next entry comes back to this field.
        rg->status = FM_STAY;
        const ItemOps* ops = fm_ops(field);
        if (!ops || !ops->enter) {
            // Items that cannot take the cursor, such as those without an enter operation, are
            // passed over.
            fm_cmd(rg, FM_ONWARD);
        } else if (!ops->enter(rg, field)) {
            result = 0;
            break;
        }
        if (rg->flags & FM_ATTENTION) {
            snd_tone(snd_attention_tone.duration, snd_attention_tone.freq);
            // The flag is cleared in the region and in the outermost form, so the tone sounds once
            // for one event.
            rg->flags &= ~FM_ATTENTION;
            top->flags &= ~FM_ATTENTION;
        }
        if (rg->status == FM_ONWARD) fm_cmd(rg, FM_ONWARD);
        // A field that is merely entered again has not been left, so the after hook waits.
        if (rg->status != FM_REENTER && !hook(rg, SR_AFTER, parent)) {
            result = 0;
            break;
        }
        // A page command is handled here, outside the fields: the before hook is due again.
        if (rg->status == FM_PAGE_UP || rg->status == FM_PAGE_DOWN) before_due = true;
    }
    // A status kept for resuming must survive the end of the loop; any other is reset, so that an
    // old command does not run on the next entry.
    if (rg->status != SR_RESUME) rg->status = FM_REENTER;
    rg->step = 1;
    return result;
}

// ---- Region keys ----------------------------------------------------------------------------
int k_row_up(Form* rg) {
    // FM_REENTER as the column command keeps the column, so the cursor moves straight up.
    sr_cmd(FM_PREV, FM_REENTER, rg);
    return 1;
}
int k_row_down(Form* rg) {
    sr_cmd(FM_NEXT, FM_REENTER, rg);
    return 1;
}
int k_page_up(Form* rg) {
    fm_cmd(rg, FM_PAGE_UP);
    return 1;
}
int k_page_down(Form* rg) {
    fm_cmd(rg, FM_PAGE_DOWN);
    return 1;
}
int k_first_row(Form* rg) {
    // Goes to the first data row and there to the first column that is not skipped.
    sr_cmd(FM_FIRST, FM_FIRST, rg);
    return 1;
}
int k_last_row(Form* rg) {
    sr_cmd(FM_LAST, FM_LAST, rg);
    return 1;
}
// The chain belongs to the form that holds the region.
int chain_move(Form* rg, int status) {
    Form* top = rg;
    while (top->kind == FM_KIND_REGION && top->owner)
        top = top->owner;
    // Without a neighbour in the chain the key only sounds the tone and the cursor stays.
    // Otherwise the command goes to the region, and sr_enter hands it on after the row's exit
    // hook.
    if (!(status == FM_NEXT_FORM ? top->next_form : top->prev_form)) {
        error_tone();
        return 1;
    }
    fm_cmd(rg, status);
    return 1;
}
int k_next_form(Form* rg) {
    return chain_move(rg, FM_NEXT_FORM);
}
int k_prev_form(Form* rg) {
    return chain_move(rg, FM_PREV_FORM);
}

} // namespace

const ItemOps sr_ops = {{'F', 'R'}, sr_draw,  sr_enter,   sr_check, sr_store,
                        sr_release, sr_build, sr_unbuild, sr_rect,  sr_table};

int sr_data_row(const Form* region) {
    // Before the build there are no columns to divide by, so the first row stands for the
    // cursor's.
    if (region->per_row <= 0) return region->first_row;
    // With first_row 10, 3 columns and current 7 this is 10 + 7 / 3 = 12.
    return region->first_row + std::max<int>(region->current, 0) / region->per_row;
}

void sr_cmd(int row_command, int column_command, Form* rg) {
    const int per_row = rg->per_row;
    // A region not built has no columns, and the divisions below need at least one.
    if (per_row <= 0 || rg->count <= 0) return;
    const int current = std::max<int>(rg->current, 0);
    const int data_row = rg->first_row + current / per_row;
    int row = data_row;
    switch (row_command) {
    case FM_REENTER:
        break;
    case FM_PREV:
        // The row stops at the first data row, and likewise at the last for FM_NEXT, so row keys
        // do not run off the data.
        row = data_row > 0 ? data_row - 1 : data_row;
        break;
    case FM_NEXT:
        row = data_row < rg->data_rows - 1 ? data_row + 1 : data_row;
        break;
    case FM_FIRST:
        row = 0;
        break;
    case FM_LAST:
        row = rg->data_rows - 1;
        break;
    default:
        // Any other value from 0 up is a data row number, limited to the last row; an unknown
        // negative one changes nothing.
        if (row_command >= 0) row = std::min(row_command, rg->data_rows - 1);
        break;
    }
    const int col = current % per_row;
    // The target counts from the first visible row and may lie off the screen: row 2 with
    // first_row 5, 3 columns and column 1 gives -8. sr_enter then has sr_move turn it into a
    // scroll.
    int target = (row - rg->first_row) * per_row + col;
    auto skipped = [&](int j) {
        const ItemHead* h = item_head(rg->active[j]);
        return h && (h->options & IT_SKIP);
    };
    switch (column_command) {
    case FM_REENTER:
        break;
    // From the first column this reaches the last column of the row before, since items are
    // numbered row by row.
    case FM_PREV:
        target -= 1;
        break;
    case FM_NEXT:
        target += 1;
        break;
    case FM_FIRST:
    case FM_LAST: {
        const bool first = column_command == FM_FIRST;
        int j = first ? 0 : per_row - 1;
        // Looks for the outermost column that is not skipped, judged by the items of the top
        // visible row. If all are skipped, j runs out of range and the clamp brings it back to an
        // edge column.
        while (j >= 0 && j < per_row && skipped(j))
            j += first ? 1 : -1;
        target = (row - rg->first_row) * per_row + std::clamp(j, 0, per_row - 1);
        break;
    }
    default:
        if (column_command >= 0)
            target = (row - rg->first_row) * per_row + std::min(column_command, per_row - 1);
        break;
    }
    // A move by 0 is no move. This is what keeps the cursor in the region when Up is pressed on
    // the first data row or Down on the last.
    if (target == current) {
        rg->status = FM_REENTER;
        return;
    }
    // The whole distance goes into the step, which sr_enter adds to the current index.
    rg->step = static_cast<std::int16_t>(target - current);
    rg->status = FM_MOVE;
}

Form* sr_def(int row, int col, int rows, int width, Form* parent, int data_rows,
             const std::uint8_t* border, std::uint8_t attr) {
    if (!parent || rows <= 0 || width <= 0) return nullptr;
    if (border) {
        if (!fm_box(parent, row, col, rows, width, border, attr)) return nullptr;
        if (!fm_fill(parent, row + 1, col + 1, rows - 2, width - 2, ' ', 3, attr)) return nullptr;
        ++row;
        ++col;
        // With a border, rows and width are outer sizes: 10 by 40 at (2, 5) leaves 8 by 38 for the
        // fields at (3, 6).
        rows -= 2;
        width -= 2;
    }
    auto* rg = static_cast<Form*>(mem_get(sizeof(Form)));
    if (!rg) return nullptr;
    // The parent's item list holds the region; the region is its own allocation, freed by
    // fm_free as a form.
    KitNode* node = kl_insert(parent->items, 0);
    if (!node) {
        // The region is not linked into any list yet, so nobody else would free it.
        mem_free(rg);
        return nullptr;
    }
    node->data = rg;
    rg->tag[0] = 'F';
    rg->tag[1] = 'R';
    rg->kind = FM_KIND_REGION;
    rg->help = kit_msg(21);
    // The region has no windows of its own; it draws and reports in those of its parent.
    rg->window = parent->window;
    rg->message = parent->message;
    rg->prompt = parent->prompt;
    // The list heads lie inside the form itself, so a region must not be copied or moved in
    // memory. An empty list is a head that points to itself.
    rg->items = &rg->items_head;
    rg->background = &rg->background_head;
    rg->items_head.next = rg->items_head.prev = &rg->items_head;
    rg->background_head.next = rg->background_head.prev = &rg->background_head;
    rg->hscroll = rg->vscroll = FM_STAY;
    rg->check = FM_CK_BOUND | FM_CK_LINKED | FM_CK_VARS | FM_CK_CHOICES;
    rg->step = 1;
    rg->status = FM_REENTER;
    rg->last = -1;
    rg->top = static_cast<std::int16_t>(row);
    rg->left = static_cast<std::int16_t>(col);
    rg->rows = static_cast<std::int16_t>(std::max(rows, 0));
    rg->width = static_cast<std::int16_t>(std::max(width, 0));
    rg->attr = attr;
    rg->data_rows = static_cast<std::int16_t>(std::max(data_rows, 0));
    rg->last_visible = static_cast<std::int16_t>(rg->rows - 1);
    // The way up: sr_enter and the chain keys follow the owner links to the outermost form.
    rg->owner = parent;
    // The region counts as one item of its parent, however many fields it holds.
    ++parent->count;
    return rg;
}

namespace {
constexpr int REGION_TABLE_SIZE = 48;
}
KeyEntry region_key_table[REGION_TABLE_SIZE];

namespace {
// The data-form keys as they are now (as shipped at start-up and after a reset), with the
// region's own in their places, then two free slots.
void build_table() {
    namespace key = plat::key;
    const struct {
        std::int16_t key;
        KeyHandler handler;
    } own[] = {{key::UP, k_row_up},
               {key::DOWN, k_row_down},
               {key::PGUP, k_page_up},
               {key::PGDN, k_page_down},
               {key::CTRL_HOME, k_first_row},
               {key::CTRL_END, k_last_row},
               {static_cast<std::int16_t>(key::SHIFT_F1 - 7), k_next_form},
               {static_cast<std::int16_t>(key::SHIFT_F1 - 6), k_prev_form}};
    int n = 0;
    for (const KeyEntry* e = df_keys; e->key != KEY_END && n < REGION_TABLE_SIZE - 5; ++e) {
        // Free slots of the data-form table are left out; the region's table gets its own two at
        // the end.
        if (e->key == KEY_FREE) continue;
        KeyEntry entry = *e;
        // A key the region redefines keeps its place in the table and changes only its handler.
        for (const auto& o : own)
            if (o.key == e->key) entry.handler = o.handler;
        region_key_table[n++] = entry;
    }
    // Region keys that the data-form table does not list are added behind the copied entries.
    for (const auto& o : own) {
        bool present = false;
        for (int i = 0; i < n; ++i)
            present = present || region_key_table[i].key == o.key;
        if (!present) region_key_table[n++] = {o.key, o.handler};
    }
    region_key_table[n++] = {KEY_FREE, nullptr};
    region_key_table[n++] = {KEY_FREE, nullptr};
    // The end mark is what stops a walk through the table, so it must stay last, behind the free
    // slots.
    region_key_table[n] = {KEY_END, nullptr};
}
} // namespace

// Runs after the forms layer's reset (registered after it), so the data-form keys it copies
// are those as shipped.
void sr_keys_reset() {
    build_table();
    // A reset takes the slot back even from a table of the program's own, whereas sr_install fills
    // it only when empty.
    kit_keytables[KT_REGION] = region_key_table;
}

void sr_install() {
    static bool made = false;
    // The table is built on the first call only, so installing again does not wipe bindings
    // changed since then.
    if (!made) {
        made = true;
        build_table();
    }
    if (!kit_keytables[KT_REGION]) kit_keytables[KT_REGION] = region_key_table;
    kit_on_reset(sr_keys_reset);
    key_name_handler(k_row_up, "previous data row");
    key_name_handler(k_row_down, "next data row");
    key_name_handler(k_page_up, "page up (32006)");
    key_name_handler(k_page_down, "page down (32007)");
    key_name_handler(k_first_row, "first data row");
    key_name_handler(k_last_row, "last data row");
    key_name_handler(k_next_form, "next form of the parent's chain");
    key_name_handler(k_prev_form, "previous form of the parent's chain");
    fm_set_ops(&sr_ops);
}
