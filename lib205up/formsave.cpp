// fm_libsave: a form prepared as the 3.05 kit stores it and written back into its library
// under a rollback file.
#include <algorithm>
#include <cstring>
#include <string_view>

#include "kit/library/placing.h"
#include "lib205up/form305.h"
#include "lib205up/rollback.h"

namespace {

enum : int {
    ITEM_FIELD = 1,
    ITEM_TEXT = 2,
    ITEM_LINE = 3,
    ITEM_BOX = 4,
    ITEM_REGION = 5,
    ITEM_RADIO = 6,
    ITEM_MEMO = 7,
};
// Keeps an item inside its container when the tree is flattened, except in a radio group, which
// gives up all its children.
constexpr int kColumnFlag = 0x4;
constexpr int kGroupedFlag = 0x80;
// With this bit the stored length counts only the picture characters that are symbols of the type.
constexpr std::int32_t kPicSkip = 0x2000;
constexpr std::int32_t kPicForeign = 0x100000; // a character that is no symbol of the type
constexpr std::int32_t kPicUniform = 0x20000;
constexpr int kCheckBox = 13;
constexpr int kMenuType = 11;
constexpr std::int32_t kSumLimit = 32767; // the sums are stored in 16-bit fields

int top_of(const FmItem& i) {
    return i.header.get(fm_fields().i_top);
}
int left_of(const FmItem& i) {
    return i.header.get(fm_fields().i_left);
}

// Numbers the tree depth first, parent before children, and notes each parent's number; 0 marks
// the top level. A first item with two children gets 1 and they get 2 and 3, both with parent 1.
// The loader's rebuild needs these numbers to restore the nesting that flatten removes.
void number(FmItems& list, int parent, int* counter) {
    for (auto& it : list) {
        const int own = (*counter)++;
        it->header.set(fm_fields().i_number, own);
        it->header.set(fm_fields().i_parent, parent);
        number(it->children, own, counter);
    }
}

// Lifts the children of an item into the list that holds it, deepest first: the inner call uses
// this item's own children as its holding list, so a grandchild rises one level per call until it
// reaches the top or is kept by its column bit. The lists grow during the loops, so they are
// walked by index with the size read again each turn. The item pointers stay valid because growth
// moves only the unique_ptrs.
void flatten_item(FmItem* item, FmItems& holding) {
    for (std::size_t i = 0; i < item->children.size(); ++i)
        flatten_item(item->children[i].get(), item->children);
    const bool radio = item->kind() == ITEM_RADIO;
    if (radio)
        for (auto& c : item->children) {
            // Writer does not store a radio group, so its children take over the group's parent
            // number and the grouped bit. For a top-level group numbered 4, items 5 and 6 end up
            // with parent 0.
            c->header.set(fm_fields().i_flags, c->header.get(fm_fields().i_flags) | kGroupedFlag);
            c->header.set(fm_fields().i_parent, item->header.get(fm_fields().i_parent));
        }
    for (std::size_t i = 0; i < item->children.size();) {
        if ((item->children[i]->header.get(fm_fields().i_flags) & kColumnFlag) && !radio) {
            ++i;
            continue;
        }
        std::unique_ptr<FmItem> child = std::move(item->children[i]);
        item->children.erase(item->children.begin() + static_cast<std::ptrdiff_t>(i));
        holding.push_back(std::move(child));
    }
}

void flatten(FmItems& items) {
    for (std::size_t i = 0; i < items.size(); ++i)
        flatten_item(items[i].get(), items);
}

bool is_field_kind(int kind) {
    return kind == ITEM_FIELD || kind == ITEM_REGION || kind == ITEM_MEMO;
}

// The record and field that hold an item's field order number.
FmRecord* order_holder(FmItem& it, int* field) {
    // Returns null when the item lacks the record that would hold the number; callers must test
    // for it.
    if (it.kind() == ITEM_REGION) {
        *field = fm_fields().s_order;
        return it.find(-8);
    }
    *field = fm_fields().g_order;
    return it.find(-11);
}

int order_of(FmItem& it) {
    int field;
    const FmRecord* r = order_holder(it, &field);
    // An item without an order record sorts as number 0.
    return r ? r->get(field) : 0;
}

bool by_row(const std::unique_ptr<FmItem>& a, const std::unique_ptr<FmItem>& b) {
    if (top_of(*a) != top_of(*b)) return top_of(*a) < top_of(*b);
    return left_of(*a) < left_of(*b);
}

// Puts the form's field items in their final order, numbers them from 0 and moves them to the
// front of the list. It sees top-level items only, so flatten must have run; columns still inside
// a region take no number of their own here.
void order_fields(FmForm* form) {
    FmRecord& fr = form->form;
    const int want = fr.get(fm_fields().f_fields);
    if (want < 1) return;
    FmItems& items = form->items;
    FmItems taken;
    // Collects from the end, so an erase does not shift the items still to be visited, and stops
    // at the form's field count. With text, field A, line, field B and a count of 2 it takes B
    // then A; the reverse below restores A, B.
    for (std::size_t i = items.size(); i-- > 0 && static_cast<int>(taken.size()) < want;) {
        if (!is_field_kind(items[i]->kind())) continue;
        taken.push_back(std::move(items[i]));
        items.erase(items.begin() + static_cast<std::ptrdiff_t>(i));
    }
    std::reverse(taken.begin(), taken.end());
    for (auto& t : taken)
        if (t->kind() == ITEM_REGION && t->children.size() > 1)
            std::stable_sort(t->children.begin(), t->children.end(), by_row);
    const std::int32_t options = fr.get(fm_fields().f_options);
    // 0x10 wins when both bits are set. For fields at row 2 column 40 and row 3 column 10, 0x10
    // puts the first one ahead and 0x8 the second. With neither bit the existing order numbers
    // decide, and equal numbers keep their list order.
    if (options & 0x10) {
        std::stable_sort(taken.begin(), taken.end(), by_row);
    } else if (options & 0x8) {
        std::stable_sort(taken.begin(), taken.end(), [](const auto& a, const auto& b) {
            if (left_of(*a) != left_of(*b)) return left_of(*a) < left_of(*b);
            return top_of(*a) < top_of(*b);
        });
    } else {
        std::stable_sort(taken.begin(), taken.end(),
                         [](const auto& a, const auto& b) { return order_of(*a) < order_of(*b); });
    }
    for (std::size_t n = 0; n < taken.size(); ++n) {
        int field;
        // An item without an order record still uses up a number, so numbers match positions in
        // the list.
        if (FmRecord* r = order_holder(*taken[n], &field)) r->set(field, static_cast<int>(n));
    }
    items.insert(items.begin(), std::make_move_iterator(taken.begin()),
                 std::make_move_iterator(taken.end()));
    fr.set(fm_fields().f_f6, want);
}

// Lines, boxes and texts, each by position; then the field kinds and the radio groups; then
// items of any other kind, each in its current order.
void group(FmItems& items) {
    auto rank = [](int kind) {
        switch (kind) {
        case ITEM_LINE:
            return 0;
        case ITEM_BOX:
            return 1;
        case ITEM_TEXT:
            return 2;
        case ITEM_FIELD:
        case ITEM_REGION:
        case ITEM_RADIO:
        case ITEM_MEMO:
            return 3;
        default:
            return 4;
        }
    };
    // Returning false for two items of rank 3 or 4 makes them equal, and the stable sort then
    // keeps the sequence order_fields has just set. An unstable sort could separate the stored
    // sequence from the order numbers.
    std::stable_sort(items.begin(), items.end(), [&](const auto& a, const auto& b) {
        const int ra = rank(a->kind()), rb = rank(b->kind());
        if (ra != rb) return ra < rb;
        if (ra <= 2) return by_row(a, b);
        return false;
    });
}

bool is_symbol(const FmFieldType* t, char c) {
    // strchr also finds the terminating zero of the symbol string, so a zero character has to be
    // ruled out first.
    return c != '\0' && std::strchr(t->symbols, c) != nullptr;
}

// Tells whether a picture uses one symbol throughout. Characters that are no symbol before the
// first symbol are skipped, and a picture without symbols, an empty one included, counts as
// uniform.
bool uniform(std::string_view pic, const FmFieldType* t) {
    std::size_t i = 0;
    while (i < pic.size() && !is_symbol(t, pic[i]))
        ++i;
    if (i == pic.size()) return true;
    const bool bang = is_symbol(t, '!'), at = is_symbol(t, '@');
    char remembered = pic[i];
    for (; i < pic.size(); ++i) {
        const char x = pic[i];
        // Where the type has them, ! and @ act as wildcards: a remembered one gives way to the
        // next character, and a later one is passed over. With symbols 9, A and !, the picture !99
        // is uniform, while 9!A is not, because A meets the remembered 9.
        if (remembered == '!' && bang)
            remembered = x;
        else if (x == '!' && bang)
            continue;
        else if (remembered == '@' && at)
            remembered = x;
        else if (x == '@' && at)
            continue;
        else if (is_symbol(t, x) && x != remembered)
            return false;
    }
    return true;
}

// Recomputes G6 and the picture bits of a field item; returns its data length.
int derive_field(FmItem& it) {
    FmRecord* fld = it.find(-11);
    const FmRecord* value = it.find(-12);
    const std::string_view pic = value ? value->text(fm_fields().v_text) : std::string_view{};
    const int type = fld ? fld->get(fm_fields().g_type) : 0;
    // A type code without a table entry, or an item without a field record, leaves the length and
    // the picture bits as they are.
    if (const FmFieldType* t = fld ? fm_fieldtype(type) : nullptr) {
        std::int32_t flags = fld->get(fm_fields().g_flags);
        if (t->size == 0) {
            int length = static_cast<int>(pic.size());
            // If 9 is the only symbol, (999) 999 has length 9 without the skip bit and 6 with it.
            if (flags & kPicSkip)
                length = static_cast<int>(
                    std::count_if(pic.begin(), pic.end(), [&](char c) { return is_symbol(t, c); }));
            fld->set(fm_fields().g_length, length);
        }
        const bool foreign =
            std::any_of(pic.begin(), pic.end(), [&](char c) { return !is_symbol(t, c); });
        flags = foreign ? flags | kPicForeign : flags & ~kPicForeign;
        flags = uniform(pic, t) ? flags | kPicUniform : flags & ~kPicUniform;
        fld->set(fm_fields().g_flags, flags);
    }
    int length = static_cast<int>(pic.size());
    // The returned length is that of the whole picture, whatever length was stored above, and
    // serves the data size. A toggle of another type than kCheckBox uses its longer text instead:
    // Yes and No give 3.
    if (const FmRecord* tog = it.find(-14); tog && type != kCheckBox)
        length = static_cast<int>(
            std::max(tog->text(fm_fields().t_text1).size(), tog->text(fm_fields().t_text2).size()));
    return length;
}

// Running totals for the form record. They are 32 bits wide so that derive can see a sum beyond
// the 16-bit limit before storing it.
struct Sums {
    std::int32_t items = 0, text = 0, routines = 0, data = 0;

    // An empty text takes no room at all: a text of 4 characters adds 5, or 6 with extra 2, and an
    // empty one adds 0.
    void text_of(std::string_view t, int extra = 1) {
        if (!t.empty()) text += static_cast<std::int32_t>(t.size()) + extra;
    }
    void routine(std::string_view t) {
        if (!t.empty()) routines += static_cast<std::int32_t>(t.size()) + 1;
    }

    void item(FmItem& it, bool in_region) {
        const int kind = it.kind();
        // A radio group has no stored header, so counting it would make the loader look for an
        // item that is not there. Its children, if it still has any, are counted below.
        if (kind != ITEM_RADIO) ++items;
        if (kind == ITEM_TEXT) {
            // Columns 10 to 14 hold 5 characters and add 6, the same one extra as in text_of.
            text += it.header.get(fm_fields().i_right) - it.header.get(fm_fields().i_left) + 2;
        } else if (kind == ITEM_REGION) {
            if (const FmRecord* r = it.find(-8)) {
                text_of(r->text(fm_fields().s_text), 2);
                text_of(r->text(fm_fields().s_name));
                for (int f : {fm_fields().s_r1, fm_fields().s_r2, fm_fields().s_r3,
                              fm_fields().s_r4, fm_fields().s_r5})
                    routine(r->text(f));
            }
        } else if (kind == ITEM_FIELD || kind == ITEM_MEMO) {
            field(it, kind, in_region);
        }
        // The region mark passes down to every level, so a field anywhere below a scroll region
        // adds to the text but not to the data size.
        for (auto& c : it.children)
            item(*c, in_region || kind == ITEM_REGION);
    }

    void field(FmItem& it, int kind, bool in_region) {
        if (kind == ITEM_FIELD) {
            // Called for every field item, not just those that add data, because it also brings
            // the stored length and picture bits up to date.
            const int length = derive_field(it);
            const FmRecord* fld = it.find(-11);
            if (!in_region && !(fld && fld->get(fm_fields().g_type) == kMenuType))
                data += length + 1;
            if (const FmRecord* v = it.find(-12)) text_of(v->text(fm_fields().v_text));
        }
        if (const FmRecord* f = it.find(-11)) {
            text_of(f->text(fm_fields().g_name));
            text_of(f->text(fm_fields().g_18));
            text_of(f->text(fm_fields().g_19), 2);
            text_of(f->text(fm_fields().g_target));
            text_of(f->text(fm_fields().g_picture));
            routine(f->text(fm_fields().g_r1));
            routine(f->text(fm_fields().g_r2));
            routine(f->text(fm_fields().g_r3));
            const std::string_view call = f->text(fm_fields().g_call);
            // These three names are left out of the routine pool; any other name that is not empty
            // adds its length plus one.
            if (call != "FORMCALL" && call != "MENUCALL" && call != "CHECKMARK") routine(call);
        }
        if (const FmRecord* c = it.find(-16)) {
            text_of(c->text(fm_fields().c_title));
            text_of(c->text(fm_fields().c_keyword), 2);
            text_of(c->text(fm_fields().c_text), 2);
        }
        if (const FmRecord* r = it.find(-15)) {
            text_of(r->text(fm_fields().rg_lower));
            text_of(r->text(fm_fields().rg_upper));
        }
        if (const FmRecord* t = it.find(-14)) {
            text_of(t->text(fm_fields().t_text1));
            text_of(t->text(fm_fields().t_text2));
        }
    }
};

// Pools, item count and data size into the form record; LB_E_TOOLONG when a sum does not fit.
int derive(FmForm* form, std::int16_t* status) {
    // The sums are complete and checked before the first set, so a failure leaves the counts and
    // pools of the form record alone. The field records have been updated by then.
    FmRecord& fr = form->form;
    Sums s;
    s.text_of(fr.text(fm_fields().f_name));
    s.text_of(fr.text(fm_fields().f_text), 2);
    s.text_of(fr.text(fm_fields().f_title));
    s.text_of(fr.text(fm_fields().f_link1));
    s.text_of(fr.text(fm_fields().f_link2));
    s.text_of(form->message.text(fm_fields().m_title));
    for (int f : {fm_fields().f_r1, fm_fields().f_r2, fm_fields().f_r3, fm_fields().f_r4,
                  fm_fields().f_r5, fm_fields().f_r6})
        s.routine(fr.text(f));
    for (auto& it : form->items)
        s.item(*it, false);
    // A window (form kind 3) stores no data size, so its sum cannot overflow.
    const bool store_data = fr.get(fm_fields().f_kind) != 3;
    if (s.items > kSumLimit || s.text > kSumLimit || s.routines > kSumLimit ||
        (store_data && s.data > kSumLimit)) {
        *status = LB_E_TOOLONG;
        return 0;
    }
    fr.set(fm_fields().f_items, s.items);
    fr.set(fm_fields().f_text_pool, s.text);
    fr.set(fm_fields().f_routine_pool, s.routines);
    if (store_data) fr.set(fm_fields().f_data_size, s.data);
    return 1;
}

// Clears the whole field and copies at most width - 1 bytes, so the last byte stays zero. In a
// field of width 10, a name of 12 characters keeps its first 9. The width must be at least 1.
void set_raw(FmRecord& r, int field, std::string_view text) {
    const LbField& f = r.desc()->fields[field];
    std::memset(r.mem.data() + f.offset, 0, f.width);
    std::memcpy(r.mem.data() + f.offset, text.data(),
                std::min<std::size_t>(text.size(), f.width - 1u));
}

FmRecord geometry_of(const FmForm& form) {
    const FmWindow& w = form.window;
    const std::int32_t options = form.form.get(fm_fields().f_options);
    FmRecord g = FmRecord::make(-5);
    // Follows the field order that fm_libload reads by index. The virtual screen is stored as 0 by
    // 0 unless option 0x200 is on. The eighth and last values come from the form record, not from
    // the window.
    const int values[12] = {w.top,
                            w.left,
                            w.bottom,
                            w.right,
                            w.title_pos,
                            w.text_attr,
                            w.border_attr,
                            form.form.get(fm_fields().f_f13),
                            w.title_attr,
                            options & 0x200 ? w.vrows : 0,
                            options & 0x200 ? w.vcols : 0,
                            form.form.get(fm_fields().f_kind)};
    for (int i = 0; i < 12; ++i)
        g.set(fm_fields().geo[i], values[i]);
    return g;
}

// The stored form: each record of the record sequence in order, stored once, so that its
// length is known before the directory is changed and it is written with one call.
struct Writer {
    std::string* image;
    std::int16_t* status;

    bool put(const FmRecord& r) { return lb_store(r.mem.data(), r.desc(), image, status) != 0; }

    bool item(const FmItem& it) {
        if (it.kind() != ITEM_RADIO) {
            // Works on a copy, so the item in memory keeps its widened right column. The child
            // count is taken from the list because flatten changes the lists without touching the
            // header's count.
            FmRecord h = it.header;
            h.set(fm_fields().i_right, h.get(fm_fields().i_right) - it.widened);
            h.set(fm_fields().i_children, static_cast<int>(it.children.size()));
            if (!put(h)) return false;
            // Records go out in the table's order for the kind, whatever their order in memory;
            // kinds the item lacks are skipped.
            for (int kind : fm_item_records(it.kind()))
                if (const FmRecord* r = it.find(kind); r && !put(*r)) return false;
        }
        for (const auto& c : it.children)
            if (!item(*c)) return false;
        return true;
    }

    bool form(const FmForm& f, const FmRecord& opening, const FmRecord& geometry,
              const FmRecord& form_rec, const FmRecord& trailer) {
        if (!put(opening) || !put(geometry) || !put(form_rec) || !put(f.message)) return false;
        // The loader tests for these four in this same sequence and once each, so one stored out
        // of turn would be met where it expects an item header.
        for (const auto* r : {&f.rec23, &f.rec22, &f.doc, &f.doc_text})
            if (*r && !put(**r)) return false;
        for (const auto& it : f.items)
            if (!item(*it)) return false;
        return put(trailer);
    }
};

} // namespace

// Prepares the tree, builds the complete stored image in memory, and only then changes the
// library, under a rollback file. The form in memory stays flattened, sorted and renumbered
// whether the save succeeds or not, so the caller cannot count on its former nesting.
int fm_libsave(FmForm* form, int release, std::int16_t* status) {
    FmRecord& fr = form->form;
    LbHandle* lib = form->lib;
    int counter = 1;
    // The order of these four steps matters: the numbers record the nesting before flatten removes
    // it, order_fields needs the fields at the top level, and group relies on the order they are
    // left in.
    number(form->items, 0, &counter);
    flatten(form->items);
    order_fields(form);
    group(form->items);
    const std::int32_t old_date = fr.get(fm_fields().f_date), old_time = fr.get(fm_fields().f_time);
    const std::int32_t options = fr.get(fm_fields().f_options);
    // Options return to their former value on every exit, since 0x20 is cleared just for the
    // stored record. The new date and time stay after a successful save and are taken back after a
    // failed one.
    auto restore = [&](bool failed) {
        if (failed) {
            fr.set(fm_fields().f_date, old_date);
            fr.set(fm_fields().f_time, old_time);
        }
        fr.set(fm_fields().f_options, options);
    };
    if (!derive(form, status)) {
        restore(true);
        return 0;
    }
    const FmClock now = fm_clock();
    fr.set(fm_fields().f_date, fm_julian(now.year, now.month, now.day));
    // Seconds since midnight: 14:05:09 gives 50400 + 300 + 9 = 50709.
    fr.set(fm_fields().f_time, now.hour * 3600 + now.minute * 60 + now.second);
    fr.set(fm_fields().f_options, options & ~0x20);

    // The copy supplies the terminating zero that c_str() callers need; a string_view does not
    // promise one.
    const std::string name(fr.text(fm_fields().f_name));
    FmRecord opening = FmRecord::make(-21);
    set_raw(opening, 0, "FM_BEGIN:");
    set_raw(opening, 1, name);
    FmRecord trailer = FmRecord::make(-20);
    set_raw(trailer, 0, "FM_END");
    const FmRecord geometry = geometry_of(*form);

    std::string image;
    Writer stored{&image, status};
    // Nothing in the library has changed yet, so a failure here needs no rollback.
    if (!stored.form(*form, opening, geometry, fr, trailer)) {
        restore(true);
        return 0;
    }
    const auto total = static_cast<std::int32_t>(image.size());
    const int kind = fr.get(fm_fields().f_kind);
    bool began = false;
    bool ok;
    if (options & 0x400) {
        const int f12 = fr.get(fm_fields().f_f12);
        const std::uint16_t flags = f12 == 3 ? 1 : f12 == 1 ? 2 : 0;
        ok = rb_begin(RB_ADD, name.c_str(), lib, status) != 0;
        // Remembers that the rollback file was started, so that a failed rb_begin is not followed
        // by an undo. From here each step runs only if the one before it succeeded, which keeps
        // the status of the first failure.
        began = ok;
        ok = ok && lb_append(name.c_str(), "", total, flags, kind, lib, status);
    } else {
        ok = rb_begin(RB_REPLACE, name.c_str(), lib, status) != 0;
        began = ok;
        std::int32_t length;
        std::uint16_t flags = 0;
        // The flags variable handed to lb_seekobj goes on to lb_replace, unlike the append path,
        // which works its flags out from f_f12.
        ok = ok && lb_seekobj(name.c_str(), "", LB_SEEK_CHECKOUT, &length, &flags, lib, status) &&
             lb_replace(name.c_str(), "", total, flags, kind, lib, status);
    }
    ok = ok && lb_write_stored(lib, image, status);
    if (ok && (release == 1 || !fm_keep_checked_out))
        ok = lb_release(name.c_str(), "", lib, status) != 0;
    if (ok) {
        rb_delete(lib);
    } else if (began) {
        // The rollback file is deleted only after the undo has worked; otherwise it stays, as the
        // means to restore the library. The undo result is not copied to *status, which still
        // describes the failed save.
        if (rb_undo(lib, fm_keep_checked_out) == LB_OK) rb_delete(lib);
    }
    restore(!ok);
    return ok ? 1 : 0;
}
