// Binding a loaded object to the application: routine names through the routine table, and
// the fields to places in a data record or to variables of their own.
#include <algorithm>
#include <cstring>

#include "kit/dialogs/dialogs.h"
#include "kit/dialogs/dl_build.h"
#include "kit/forms/field.h"
#include "kit/forms/textfield.h"

namespace {

// Connects a loaded object to the application in two separate passes. The routine pass walks the
// items, going down into regions, and puts each function whose stored name is in the application's
// table into the matching slot. The record pass walks the same items with a Binder, which gives a
// field its own variable, a named place in the record or the next place of the default layout.
// Measuring a record runs that same layout with no memory behind it. Results are left in the check
// bits of forms and the readiness bits of items.
DlRoutineFn lookup(const DlRoutine* table, const char* name) {
    if (!table || !name || !*name) return nullptr;
    for (const DlRoutine* r = table; r->name; ++r)
        if (std::strcmp(r->name, name) == 0) return r->fn;
    return nullptr;
}

// A name that the table lacks leaves the slot as it was, so a hook set earlier survives; `names`
// must have more than `i` slots.
template <class T> void bind(T* slot, const DlRoutine* table, char** names, int i) {
    if (!names) return;
    if (DlRoutineFn fn = lookup(table, names[i])) *slot = reinterpret_cast<T>(fn);
}

void bind_item(void* item, const DlRoutine* table) {
    ItemHead* h = item_head(item);
    if (!h || !h->routine_names) return;
    bind(&h->entry, table, h->routine_names, 0);
    bind(&h->exit, table, h->routine_names, 1);
    // The third name is the validation routine of data fields and memory-file text fields.
    if (fm_tag_is(item, "DF"))
        bind(&static_cast<DataField*>(item)->check, table, h->routine_names, 2);
    if (TextField* tf = tf_of(item)) bind(&tf->check, table, h->routine_names, 2);
    if (fm_tag_is(item, "MN")) {
        auto* mi = static_cast<MenuItem*>(item);
        // An action that is already set stays, such as the one build_field takes from a call
        // keyword. Entry and exit hooks, in contrast, are replaced whenever their names are found.
        if (!mi->action) bind(&mi->action, table, h->routine_names, 2);
    }
}

void bind_object(Form* form, const DlRoutine* table) {
    if (char** names = form->routine_names) {
        // A region's name block is indexed by hook number, that of other objects by the FM_R_
        // constants, so the two must not be read alike.
        if (form->kind == FM_KIND_REGION) {
            for (int i = 0; i < SR_HOOKS; ++i)
                bind(&form->region_hooks[i], table, names, i);
        } else {
            bind(&form->scroll_hook, table, names, FM_R_SCROLL);
            bind(&form->before, table, names, FM_R_BEFORE);
            bind(&form->after, table, names, FM_R_AFTER);
            if (form->kind != FM_KIND_MENU) bind(&form->validate, table, names, FM_R_VALIDATE);
        }
    }
    for (KitNode* n = form->items->next; n != form->items; n = n->next) {
        if (fm_tag_is(n->data, "FR"))
            bind_object(static_cast<Form*>(n->data), table);
        else
            bind_item(n->data, table);
    }
    // Set even if some names were not found: the bit says that the names were looked up, not that
    // each has a routine.
    form->check |= FM_CK_BOUND;
}

const DlPlace* place_of(const DlBinding* b, const char* name) {
    if (!b || !name) return nullptr;
    for (const DlPlace* p = b->places; p && p->field; ++p)
        if (std::strcmp(p->field, name) == 0) return p;
    return nullptr;
}

const DlVar* var_of(const DlBinding* b, const char* name) {
    if (!b || !name) return nullptr;
    for (const DlVar* v = b->vars; v && v->field; ++v)
        if (std::strcmp(v->field, name) == 0) return v;
    return nullptr;
}

std::size_t align_up(std::size_t n, std::size_t unit) {
    // Rounds up to a multiple of `unit`: 5 with unit 2 gives 6, and 6 stays 6. The unit must not
    // be 0.
    return (n + unit - 1) / unit * unit;
}

// The value an item holds: its size and alignment unit (text fields: their lines).
DlValueShape shape_of(void* item) {
    // Each line takes its width and one byte more, so 3 lines of 20 characters need 3 * 21 = 63
    // bytes.
    if (TextField* tf = tf_of(item))
        return {static_cast<std::size_t>(tf->lines) *
                    (static_cast<std::size_t>(tf->line_width) + 1),
                1};
    const ItemHead* h = item_head(item);
    return dl_value_shape(h->type, h->width);
}

struct Binder {
    std::uint8_t* record;
    std::size_t record_size;
    const DlBinding* binding;

    // Gives the item its variable; false when it stays unbound.
    bool attach(void* item, void* variable, std::size_t size) {
        ItemHead* h = item_head(item);
        // A place that is too small leaves the item unbound, so the form engine never gets a
        // variable shorter than the value; a larger place is accepted.
        if (size < shape_of(item).size) return false;
        if (TextField* tf = tf_of(item))
            tf_bind(tf, static_cast<char*>(variable), size);
        else
            h->variable = variable;
        h->readiness |= IT_RD_BOUND;
        return true;
    }

    // Binds the fields of `form` from `base` (the record, or a region's first row) with the
    // default layout over `limit` bytes; returns the layout's size. All bound: *all stays true.
    std::size_t layout(Form* form, std::uint8_t* base, std::size_t limit, bool* all) {
        std::size_t at = 0;
        for (KitNode* n = form->items->next; n != form->items; n = n->next) {
            void* item = n->data;
            if (fm_tag_is(item, "FR")) {
                auto* region = static_cast<Form*>(item);
                const std::size_t unit =
                    (region->region_flags & (DL_SR_VALUES2 | DL_SR_VALUES4)) ? 2 : 1;
                // Rounding the row keeps two-byte alignment from one row to the next: a row of 5
                // bytes with binary values gets a stride of 6.
                const std::size_t row = align_up(static_cast<std::size_t>(region->row_size), unit);
                const std::size_t rows =
                    static_cast<std::size_t>(std::max<int>(region->data_rows, 1));
                at = align_up(at, unit);
                // Room is needed for all rows, although only the first is bound below; later rows
                // are reached by the stride.
                const bool fits = base && at + row * rows <= limit;
                bool region_all = fits;
                // Without room the fields are still walked, but with a null base and limit 0, so
                // those that depend on the default layout stay unbound.
                layout(region, fits ? base + at : nullptr, fits ? row : 0, &region_all);
                region->stride = static_cast<std::int16_t>(row);
                if (region_all) region->check |= FM_CK_LINKED;
                *all = *all && region_all;
                at += row * rows;
                continue;
            }
            ItemHead* h = item_head(item);
            // Items without a head and menu items hold no value: they take no room and do not
            // affect *all.
            if (!h || fm_tag_is(item, "MN")) continue;
            // A variable wins over a named place when a field has both. Neither moves `at`, so the
            // next default field closes the gap.
            if (const DlVar* v = var_of(binding, h->name)) {
                const bool ok = attach(item, v->variable, v->size);
                if (ok && v->flag) h->options |= DF_FLAG_VAR;
                *all = *all && ok;
                continue;
            }
            if (const DlPlace* p = place_of(binding, h->name)) {
                // The offset is tested first so that the subtraction cannot wrap: in a record of
                // 100 bytes, offset 90 with size 20 fails because only 10 are left. Offsets count
                // from the start of the record, also for fields inside a region.
                const bool ok = record && p->offset <= record_size &&
                                p->size <= record_size - p->offset &&
                                attach(item, record + p->offset, p->size);
                *all = *all && ok;
                continue;
            }
            const DlValueShape s = shape_of(item);
            at = align_up(at, s.align);
            const bool ok = base && at + s.size <= limit && attach(item, base + at, s.size);
            *all = *all && ok;
            // Moves on even when the field was not bound, so the returned size is complete. A text
            // of width 4 takes bytes 0-4, a two-byte value after it is aligned to 6, and the size
            // becomes 8.
            at += s.size;
        }
        return at;
    }
};

} // namespace

void dl_bind_routines(Form* form, const DlRoutine* routines) {
    static const DlRoutine empty[] = {{nullptr, nullptr}};
    // A null table still makes the walk, which marks the object and its regions as bound.
    if (form) bind_object(form, routines ? routines : empty);
}

std::size_t dl_bind_record(Form* form, void* record, std::size_t record_size,
                           const DlBinding* binding) {
    if (!form) return 0;
    Binder b{static_cast<std::uint8_t*>(record), record ? record_size : 0, binding};
    bool all = true;
    const std::size_t size = b.layout(form, b.record, b.record_size, &all);
    // One unbound field, also inside a region, keeps the bit from being set; a form without fields
    // gets it, as nothing turned `all` false.
    if (all) form->check |= FM_CK_VARS;
    return size;
}

// With a null base nothing is bound, but each region's stride is set as in a real binding. Fields
// that a DlBinding would place elsewhere are counted here, so the result can be larger than what
// dl_bind_record returns.
std::size_t dl_record_size(Form* form) {
    if (!form) return 0;
    Binder b{nullptr, 0, nullptr};
    bool all = true;
    return b.layout(form, nullptr, 0, &all);
}
