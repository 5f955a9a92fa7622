// fm_libload: a form object from its records in a release 3.05 library.
#include <algorithm>

#include "lib205up/form305.h"

namespace {

enum : int {
    ITEM_FIELD = 1,
    ITEM_REGION = 5,
    ITEM_RADIO = 6,
    ITEM_MEMO = 7,
};
// An item with this bit stays where it was stored: rebuild does not move it.
constexpr int kColumnFlag = 0x4;
// Cleared on every loaded item; flatten_item sets it again on the children of a radio group when
// the form is saved.
constexpr int kGroupedFlag = 0x80;

bool read_rec(LbHandle* lib, int kind, FmRecord* out, std::int16_t* status) {
    *out = FmRecord::make(kind);
    return lb_read(out->mem.data(), out->desc(), lib, status) != 0;
}

// Reads the next record when it is of `kind`.
bool read_optional(LbHandle* lib, int kind, std::optional<FmRecord>* out, std::int16_t* status) {
    // The peek leaves the record unread, so another kind returns true with *out empty and the next
    // read meets the same record. False means a failed call, not an absent record.
    std::int32_t length;
    std::int16_t next;
    if (!lb_peek(lib, status, &length, &next)) return false;
    if (next != kind) return true;
    FmRecord r;
    if (!read_rec(lib, kind, &r, status)) return false;
    *out = std::move(r);
    return true;
}

struct Loader {
    LbHandle* lib;
    std::int16_t* status;
    int items = 0;  // F2 recounted
    int fields = 0; // F3 recounted

    bool item(FmItems* list, FmItem* parent, int depth) {
        const FmFields& F = fm_fields();
        // Checked before anything is read, so a damaged child count cannot drive the recursion
        // past the bound. The status is set here because no library call has failed.
        if (depth > kFmMaxDepth) {
            *status = LB_E_BADREC;
            return false;
        }
        auto it = std::make_unique<FmItem>();
        if (!read_rec(lib, -9, &it->header, status)) return false;
        it->header.set(F.i_flags, it->header.get(F.i_flags) & ~kGroupedFlag);
        ++items;
        const int kind = it->kind();
        const auto allowed = fm_item_records(kind);
        // Takes records while their kind belongs to this item kind and is not held yet. The first
        // other record, or a second one of the same kind, ends the item and stays unread for the
        // next read.
        for (;;) {
            std::int32_t length;
            std::int16_t next;
            if (!lb_peek(lib, status, &length, &next)) return false;
            if (std::find(allowed.begin(), allowed.end(), next) == allowed.end() || it->find(next))
                break;
            FmRecord r;
            if (!read_rec(lib, next, &r, status)) return false;
            it->records.push_back(std::move(r));
        }
        // The screen width of a toggle exceeds the stored one. With t_1 = 3 and t_2 = 5 the item
        // grows by 7, so a right column of 10 becomes 17. Writer::item subtracts widened again, so
        // the stored column does not drift from save to save.
        if (const FmRecord* t = it->find(-14)) {
            it->widened = t->get(F.t_1) + t->get(F.t_2) - 1;
            it->header.set(F.i_right, it->header.get(F.i_right) + it->widened);
        }
        if (kind == ITEM_REGION || kind == ITEM_MEMO) {
            ++fields;
        } else if (kind == ITEM_FIELD) {
            // Looks at the direct parent alone, with the nesting as stored; this is why the
            // counting happens here and not after rebuild.
            if (parent && parent->kind() == ITEM_REGION && !on_border(*it, *parent))
                ++parent->columns;
            else
                ++fields;
        }
        const int children = it->header.get(F.i_children);
        // Children follow their parent's records directly, depth first, and each adds to items. On
        // failure the unique_ptr frees the part of the subtree already read.
        for (int i = 0; i < children; ++i)
            if (!item(&it->children, it.get(), depth + 1)) return false;
        list->push_back(std::move(it));
        return true;
    }

    // A field on the border of a bordered scroll region is a field of the form, not a column.
    static bool on_border(const FmItem& f, const FmItem& region) {
        const FmFields& F = fm_fields();
        if (region.header.get(F.i_style) == 0) return false;
        const int top = f.header.get(F.i_top), left = f.header.get(F.i_left);
        // Compares just the field's top left corner. In a bordered region on rows 5 to 15, a field
        // on row 5 is a form field and one on row 6 is a column, unless it touches a side.
        return top == region.header.get(F.i_top) || top == region.header.get(F.i_bottom) ||
               left == region.header.get(F.i_left) || left == region.header.get(F.i_right);
    }
};

// The first item of `number` in a depth-first search; *depth gets its depth.
FmItem* find_number(FmItems& list, int number, int level, int* depth) {
    const FmFields& F = fm_fields();
    for (auto& it : list) {
        if (it->header.get(F.i_number) == number) {
            *depth = level;
            return it.get();
        }
        if (FmItem* found = find_number(it->children, number, level + 1, depth)) return found;
    }
    return nullptr;
}

int height(const FmItem& it) {
    int h = 0;
    for (const auto& c : it.children)
        h = std::max(h, height(*c));
    return h + 1;
}

// Root counts as its own content, so rebuild also refuses an item that names itself as parent.
bool contains(FmItem* root, const FmItem* wanted) {
    if (root == wanted) return true;
    for (auto& c : root->children)
        if (contains(c.get(), wanted)) return true;
    return false;
}

// Moves every item that names a parent under the first item of that number; the walk goes
// down only into scroll regions, and no item moves twice. An item stays where it is when the
// move would put it inside itself or nest the tree deeper than a form may be.
void rebuild(FmItems& top, FmItems& list, FmItem* owner) {
    const FmFields& F = fm_fields();
    // The index advances only past an item that stays; after an erase the next item already sits
    // at i.
    for (std::size_t i = 0; i < list.size();) {
        FmItem* it = list[i].get();
        const int parent = it->header.get(F.i_parent);
        if (!it->moved && it->kind() != ITEM_REGION && !(it->header.get(F.i_flags) & kColumnFlag) &&
            parent != 0) {
            int depth = 0;
            FmItem* target = find_number(top, parent, 1, &depth);
            // A target at depth 31 takes a childless item (31 + 1 = 32) but not one that has a
            // child (31 + 2 = 33).
            if (target && !contains(it, target) && depth + height(*it) <= kFmMaxDepth) {
                std::unique_ptr<FmItem> taken = std::move(list[i]);
                list.erase(list.begin() + static_cast<std::ptrdiff_t>(i));
                if (owner) owner->header.set(F.i_children, owner->header.get(F.i_children) - 1);
                // An item moved to the end of the list being walked is met again; without this
                // mark it would be taken and appended forever.
                taken->moved = true;
                target->header.set(F.i_children, target->header.get(F.i_children) + 1);
                target->children.push_back(std::move(taken));
                continue;
            }
        }
        if (it->kind() == ITEM_REGION) rebuild(top, it->children, it);
        ++i;
    }
}

} // namespace

// Reads the records in the fixed order that Writer::form stores them, then nests the items by
// parent number. Any failure returns null and frees what was built.
std::unique_ptr<FmForm> fm_libload(LbHandle* lib, std::int16_t* status) {
    const FmFields& F = fm_fields();
    auto form = std::make_unique<FmForm>();
    FmRecord geometry;
    if (!read_rec(lib, -21, &form->opening, status) || !read_rec(lib, -5, &geometry, status))
        return nullptr;
    FmWindow& w = form->window;
    w.top = geometry.get(0);
    w.left = geometry.get(1);
    w.bottom = geometry.get(2);
    w.right = geometry.get(3);
    w.title_pos = geometry.get(4);
    w.text_attr = geometry.get(5);
    w.border_attr = geometry.get(6);
    w.border_style = geometry.get(7);
    w.title_attr = geometry.get(8);
    w.vrows = geometry.get(9);
    w.vcols = geometry.get(10);
    if (!read_rec(lib, -4, &form->form, status)) return nullptr;
    FmRecord& fr = form->form;
    // fm_libsave appends a new library entry when 0x400 is set, so clearing it makes a loaded form
    // replace its entry.
    fr.set(F.f_options, fr.get(F.f_options) & ~(0x4 | 0x400));
    form->lib = lib;
    if (!read_rec(lib, -6, &form->message, status)) return nullptr;
    if (!read_optional(lib, -23, &form->rec23, status) ||
        !read_optional(lib, -22, &form->rec22, status) ||
        !read_optional(lib, -7, &form->doc, status) ||
        !read_optional(lib, -17, &form->doc_text, status))
        return nullptr;
    const int want_items = fr.get(F.f_items);
    const int want_fields = fr.get(F.f_fields);
    Loader ld{lib, status};
    // A top-level item brings its descendants, so the recount can pass the stored count; the
    // record then takes the number really read.
    while (ld.items < want_items)
        if (!ld.item(&form->items, nullptr, 1)) return nullptr;
    fr.set(F.f_items, ld.items);
    fr.set(F.f_fields, ld.fields);
    if (ld.fields != want_fields) {
        *status = LB_E_BADREC;
        return nullptr;
    }
    FmRecord trailer;
    if (!read_rec(lib, -20, &trailer, status)) return nullptr;
    rebuild(form->items, form->items, nullptr);
    const std::int32_t options = fr.get(F.f_options);
    if (options & 0x1) {
        w.flags |= 0x2000;
        // The extent is the last offset, not a size: 132 virtual columns give 131, and without a
        // virtual screen columns 5 to 74 give 69.
        w.hextent = w.vcols ? w.vcols - 1 : w.right - w.left;
    }
    if (options & 0x2) {
        w.flags |= 0x4000;
        w.vextent = w.vrows ? w.vrows - 1 : w.bottom - w.top;
    }
    *status = LB_OK;
    return form;
}
