// Items of a library object: texts, lines, boxes, data fields, menu items, scroll regions and
// memory-file fields with their optional records, built with the form layer's constructors.
#include "kit/dialogs/dl_build.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "kit/core/error.h"
#include "kit/core/memory.h"
#include "kit/display/window.h"
#include "kit/forms/field.h"
#include "kit/forms/list.h"
#include "kit/forms/menu.h"
#include "kit/forms/region.h"
#include "kit/forms/textfield.h"

namespace {

// Border styles 0-6 and the line styles: 4 horizontal, 6 vertical, 8 more for the double set.
const std::uint8_t* const frames[] = {
    nullptr,     wn_single, wn_double, wn_solid, wn_single, wn_blank, wn_single, wn_shaded,
    wn_asterisk, nullptr,   nullptr,   nullptr,  wn_double, nullptr,  wn_double, nullptr,
};

// Returns the builders' failure value, so a caller can set the error and leave in one statement.
int refuse() {
    TW_ERR = TWE_FORMAT;
    return 0;
}

int out_of_memory() {
    // Keeps an error number that the failing constructor has already set and fills in TWE_NOMEM
    // only when there is none.
    if (!TW_ERR) TW_ERR = TWE_NOMEM;
    return 0;
}

// Copies a text into a pool; a pool too small refuses the object.
bool keep(DlPool& pool, std::string_view text, bool marked, const char** out) {
    // An empty text succeeds with a null pointer, which is why callers swap null for an empty
    // string where a constructor wants text.
    if (pool.put(text, marked, out)) return true;
    TW_ERR = TWE_FORMAT;
    return false;
}

// A block of `n` routine-name slots for an item, filled from the record's names.
// Every item's block has DL_ITEM_NAMES slots (entry, exit, check or action), so the binder
// reads each slot whatever names the item kept.
constexpr std::size_t DL_ITEM_NAMES = 3;
// The position of a name in `fields` is the slot that the binder later reads, so the order must
// match bind_item and bind_object. Slots without a name stay null, because mem_get zero-fills the
// block, and lookup passes over them.
bool keep_names(DlLoad* load, const DlRec& rec, std::initializer_list<const char*> fields,
                char*** out, std::size_t slots = DL_ITEM_NAMES) {
    bool any = false;
    for (const char* f : fields)
        any = any || !rec.text(f).empty();
    *out = nullptr;
    // Without names there is no block and the object's bound bit is left alone; the binder takes a
    // null block as nothing to do.
    if (!any) return true;
    auto** names = static_cast<char**>(mem_get(sizeof(char*) * std::max(slots, fields.size())));
    // No error is set here because mem_get has already set TW_ERR.
    if (!names) return false;
    int i = 0;
    for (const char* f : fields) {
        const char* kept;
        if (!keep(load->names, rec.text(f), false, &kept)) {
            // Only the pointer block is given back; the names copied so far remain in the pool.
            mem_free(names);
            return false;
        }
        names[i++] = const_cast<char*>(kept);
    }
    *out = names;
    // There are now names to look up, so the object counts as unbound until dl_bind_routines sets
    // the bit again.
    load->obj->check &= static_cast<std::uint8_t>(~FM_CK_BOUND);
    return true;
}

std::uint8_t byte_of(const DlRec& r, const char* f) {
    // Keeps the low 8 bits, so a stored -1 becomes 255.
    return static_cast<std::uint8_t>(r.num(f));
}

// The option-word rule of a field: the created word loses its low 16 bits, 0x00010000 and
// 0x02000000; the field flags come in; flag 0x02000000 also means bound.
void take_options(ItemHead* h, std::uint32_t field_flags, std::uint32_t clear) {
    // With FIELD_CLEAR, which adds up to 0x0201FFFF, a created word 0x00030005 keeps only
    // 0x00020000; field flags 0x0040 then make it 0x00020040.
    h->options = (h->options & ~clear) | field_flags;
    if (field_flags & 0x02000000u) h->readiness |= IT_RD_BOUND;
}
constexpr std::uint32_t FIELD_CLEAR = 0x0000FFFFu | 0x00010000u | 0x02000000u;
// The memory-file field's mask list.
constexpr std::uint32_t MEMO_CLEAR =
    0x0001u | 0x0100u | 0x0400u | 0x1000u | 0x4000u | 0x00010000u | 0x02000000u;

// The common texts of a field record: name, prompt, help (marked with further flags bit 0).
bool keep_field_texts(DlLoad* load, ItemHead* h, const DlRec& fr) {
    // The bit puts a '*' in front of the help text when DlPool::put stores it.
    const bool marked = fr.num("further_flags") & 1;
    return keep(load->text, fr.text("field_name"), false, &h->name) &&
           keep(load->text, fr.text("g18"), false, &h->prompt) &&
           keep(load->text, fr.text("g19"), marked, &h->help);
}

int build_choice(DlLoad* load, ItemHead* h, const DlRec& cl) {
    const bool marked_text = cl.num("list_flags") & 0x04;
    const char *section, *title, *list_text;
    // The texts are stored before the list is made, so a pool that is too small fails while there
    // is no list to free.
    if (!keep(load->text, cl.text("section_keyword"), true, &section) ||
        !keep(load->text, cl.text("title"), false, &title) ||
        !keep(load->text, cl.text("list_text"), marked_text, &list_text))
        return 0;
    ListObj* list = ls_def(cl.num("row"), cl.num("col"), cl.num("height"), cl.num("width"), nullptr,
                           section, dl_frame(cl.num("border_style")));
    if (!list) return out_of_memory();
    Window* w = list->window;
    w->attr_map = load->obj->window->attr_map;
    w->text_attr = byte_of(cl, "text_attr");
    w->border_attr = byte_of(cl, "border_attr");
    w->title = title;
    w->title_attr = byte_of(cl, "title_attr");
    w->title_pos = static_cast<std::int16_t>(cl.num("title_pos"));
    if (cl.num("list_flags") & 0x02) w->flags |= WN_VBAR;
    list->options = static_cast<std::uint8_t>(cl.num("f5"));
    list->width = static_cast<std::int16_t>(cl.num("f7"));
    list->bar_attr = byte_of(cl, "f8");
    list->title = list_text;
    // A second choice record for the same field replaces the first, whose list must be freed
    // before the pointer to it is overwritten.
    if (h->choice) ls_free(h->choice);
    h->choice = list;
    return 1;
}

// Range bounds through the field type: binary types convert both texts with the type's store,
// text types keep them as texts.
int build_range(DlLoad* load, DataField* f, const DlRec& rg) {
    const FieldType* t = fld_type(f->head.type);
    if (!t || !t->set_range) return 1; // the type has no range: the record is not used
    const std::string_view lo = rg.text("lower_bound"), hi = rg.text("upper_bound");
    if (t->value_size > 0) {
        // The conversion works in a buffer of the longest text the types take.
        const std::size_t longest = static_cast<std::size_t>(std::max(dl_longest_text, 1));
        if (lo.size() > longest || hi.size() > longest) return refuse();
        // The buffer is as wide as the longer of the two, so the resize below only cuts. With a
        // longest text of 20 and a field width of 8, the bound 15 is padded to 20 characters and
        // cut to the two digits and six blanks.
        const std::size_t width = std::max<std::size_t>(longest, f->head.width);
        std::string lo_text(width, ' '), hi_text(width, ' ');
        lo_text.replace(0, lo.size(), lo);
        hi_text.replace(0, hi.size(), hi);
        lo_text.resize(f->head.width);
        hi_text.resize(f->head.width);
        // The values in the type's binary form (value_size bytes, at most 8 for any type).
        alignas(8) unsigned char lo_v[8] = {}, hi_v[8] = {};
        // The size test must come first: store writes into the 8-byte buffers, and the short
        // circuit keeps a larger type from reaching it.
        if (t->value_size > static_cast<int>(sizeof lo_v) || !t->store(f, lo_text.c_str(), lo_v) ||
            !t->store(f, hi_text.c_str(), hi_v))
            return refuse();
        return df_range(f, lo_v, hi_v) ? 1 : out_of_memory();
    }
    const char *lo_kept, *hi_kept;
    if (!keep(load->text, lo, false, &lo_kept) || !keep(load->text, hi, false, &hi_kept)) return 0;
    // Text types get pointers into the pool; a bound left out was kept as null and is passed as an
    // empty string.
    return df_range(f, lo_kept ? lo_kept : "", hi_kept ? hi_kept : "") ? 1 : out_of_memory();
}

int build_toggle(DlLoad* load, DataField* f, const DlRec& tg) {
    const char *on, *off;
    if (!keep(load->text, tg.text("text_1"), false, &on) ||
        !keep(load->text, tg.text("text_2"), false, &off))
        return 0;
    if (!df_toggle(load->obj, f, on ? on : "", off ? off : "", byte_of(tg, "text_1_attr"),
                   byte_of(tg, "text_2_attr")))
        return out_of_memory();
    // The stored length, not the longer text's (checked when the record was read).
    f->head.width = static_cast<std::int16_t>(dl_toggle_width(tg));
    return 1;
}

// The optional records of a field, in stored order.
int build_optional(DlLoad* load, ItemHead* h, DataField* df, const DlItem& item) {
    // The order of the records matters: build_toggle changes the field's width, and build_range
    // formats its bounds with that width. Other kinds, and records of a menu item (null `df`), are
    // passed over without failing.
    for (const DlRec& r : item.recs) {
        int ok = 1;
        if (r.kind == LB_K_CHOICE_LIST && df)
            ok = build_choice(load, h, r);
        else if (r.kind == LB_K_RANGE && df)
            ok = build_range(load, df, r);
        else if (r.kind == LB_K_TOGGLE && df)
            ok = build_toggle(load, df, r);
        if (!ok) return 0;
    }
    return 1;
}

// The call keyword of a menu item, or null for a routine name.
FormHook call_keyword(std::string_view name) {
    // The comparison is exact, including case. Null tells build_field to keep the text as a
    // routine name for the binder.
    if (name == "FORMCALL") return fm_formcall;
    if (name == "MENUCALL") return mn_menucall;
    if (name == "CHECKMARK") return fm_checkmark;
    return nullptr;
}

// Grows a region's row by one field of `f`'s type (the binding rule).
void grow_row(Form* region, const DataField* f) {
    // Must follow the same rule as Binder::layout. If the row came out smaller than the layout of
    // its fields, the last fields would not fit and would stay unbound.
    const FieldType* t = fld_type(f->head.type);
    const DlValueShape s = dl_value_shape(f->head.type, f->head.width);
    std::size_t row = static_cast<std::size_t>(region->row_size);
    // A row of 5 bytes that gets a four-byte value is first aligned to 6 and then grows to 10.
    row = (row + s.align - 1) / s.align * s.align + s.size;
    // Stops at 32767, the largest value the 16-bit row size can hold.
    region->row_size = static_cast<std::int16_t>(std::min<std::size_t>(row, 32767));
    const int binary = t ? t->value_size : 0;
    // Either flag makes the layout round the row to two bytes; one-byte values and texts set none.
    if (binary >= 4)
        region->region_flags |= DL_SR_VALUES4;
    else if (binary >= 2)
        region->region_flags |= DL_SR_VALUES2;
}

// Makes a menu item for a field directly in a menu, and a data field in forms and in regions, even
// those of a menu. Exactly one of `mi` and `df` is set afterwards, and `h` points at the head
// inside it, so the common steps need not know which. The item must hold both a field and a field
// value record.
int build_field(DlLoad* load, Form* parent, const DlItem& item) {
    const DlRec& ih = item.header;
    const DlRec& fr = *item.find(LB_K_FIELD);
    const DlRec& fv = *item.find(LB_K_FIELD_VALUE);
    const int type = fr.num("field_type");
    const char* value;
    if (!keep(load->text, fv.text("initial_text"), false, &value)) return 0;
    const bool region = parent->kind == FM_KIND_REGION;
    int row = ih.num("top_row"), col = ih.num("left_col");
    ItemHead* h = nullptr;
    DataField* df = nullptr;
    MenuItem* mi = nullptr;
    if (load->kind == DL_MENU && !region) {
        mi = fm_menuitem(parent, row, col, value ? value : "", -1, nullptr);
        if (!mi) return out_of_memory();
        h = &mi->head;
        // Both branches write the bit, so the record decides and not what fm_menuitem left there.
        if (fr.num("further_flags") & 0x02)
            mi->item_flags |= MN_ITEM_CALLS_FORM;
        else
            mi->item_flags &= static_cast<std::uint8_t>(~MN_ITEM_CALLS_FORM);
    } else {
        if (region) {
            // Stored positions are turned into positions within the region: with the region's left
            // edge at 10, column 14 becomes 4. A row above the region's top becomes 0.
            col -= parent->left;
            row = std::max(0, row - parent->top);
        }
        df = df_def(row, col, -4, parent, nullptr, type, value ? value : "", nullptr);
        if (!df) return TW_ERR ? 0 : out_of_memory();
        h = &df->head;
        df->value_size_hint = static_cast<std::int16_t>(fr.num("data_length"));
        if (type == 3 || type == 4) {
            const char* pic;
            if (!keep(load->text, fr.text("picture"), false, &pic)) return 0;
            // A picture counts only when it has one character for each position of the field;
            // another length is ignored and does not refuse the object.
            if (pic && std::strlen(pic) == static_cast<std::size_t>(df->head.width))
                df->picture = pic;
        }
        if (type == FT_CHECK) {
            df->on_char = byte_of(fr, "g15");
            df->off_char = byte_of(fr, "g16");
        }
    }
    if (df && (ih.num("item_flags") & 0x10))
        load->labels.push_back({df, static_cast<std::int16_t>(ih.num("item_id"))});
    if (!keep_field_texts(load, h, fr)) return 0;
    // Has to follow the constructor, since it removes bits from the option word that was set at
    // creation.
    take_options(h, static_cast<std::uint32_t>(fr.num("field_flags")), FIELD_CLEAR);
    h->active_attr = byte_of(fr, "g9");
    h->attr = byte_of(fr, "g10");
    h->skip_attr = byte_of(fr, "g11");
    if (mi) {
        if (type == FT_MENU) {
            const std::int8_t letter = static_cast<std::int8_t>(fr.num("g12"));
            mi->letter = letter;
            mi->letter_attr = byte_of(fr, "g13");
            const std::string_view call = fr.text("call_routine");
            // A keyword gives the action at once, so only the entry and exit names are kept. Any
            // other text goes into the third name slot, from which bind_item fills the action.
            mi->action = call_keyword(call);
            if (!keep(load->text, fr.text("target_name"), false, &mi->target_name)) return 0;
            if (mi->action) {
                if (!keep_names(load, fr, {"routine_1", "routine_2"}, &h->routine_names)) return 0;
            } else if (!keep_names(load, fr, {"routine_1", "routine_2", "call_routine"},
                                   &h->routine_names)) {
                return 0;
            }
        } else if (!keep_names(load, fr, {"routine_1", "routine_2"}, &h->routine_names)) {
            return 0;
        }
    } else if (!keep_names(load, fr, {"routine_1", "routine_2", "routine_3"}, &h->routine_names)) {
        return 0;
    }
    if (!build_optional(load, h, df, item)) return 0;
    // Comes after the optional records because a toggle changes the width, and the row must grow
    // by the final one.
    if (region && df) grow_row(parent, df);
    return 1;
}

int build_memo(DlLoad* load, Form* parent, const DlItem& item) {
    const DlRec& ih = item.header;
    const DlRec& fr = *item.find(LB_K_FIELD);
    // Both edges belong to the field, hence the 1: rows 3 to 7 are 5 lines.
    const int height = ih.num("bottom_row") - ih.num("top_row") + 1;
    const int width = ih.num("right_col") - ih.num("left_col") + 1;
    TextField* tf = tf_def(parent, ih.num("top_row"), ih.num("left_col"), height, width,
                           fr.num("g4") + 1, fr.num("g5"));
    if (!tf) return TW_ERR ? 0 : out_of_memory();
    ItemHead* h = &tf->ed.head;
    if (!keep_field_texts(load, h, fr)) return 0;
    if (!keep_names(load, fr, {"routine_1", "routine_2", "routine_3"}, &h->routine_names)) return 0;
    // MEMO_CLEAR removes only the listed bits, so other low bits set by tf_def survive, where
    // FIELD_CLEAR would drop all sixteen.
    take_options(h, static_cast<std::uint32_t>(fr.num("field_flags")), MEMO_CLEAR);
    return 1;
}

int build_region(DlLoad* load, Form* parent, const DlItem& item) {
    const DlRec& ih = item.header;
    const DlRec& sr = *item.find(LB_K_SCROLL_REGION);
    // Style 0 means no box. The box is an item of the parent and takes its corners from the item
    // header, while the region's own area comes from its record.
    if (const int style = ih.num("style_index"))
        if (!fm_box(parent, ih.num("top_row"), ih.num("left_col"),
                    ih.num("bottom_row") - ih.num("top_row") + 1,
                    ih.num("right_col") - ih.num("left_col") + 1, dl_frame(style),
                    byte_of(ih, "attr_index")))
            return out_of_memory();
    Form* r = sr_def(sr.num("row"), sr.num("col"), sr.num("height"), sr.num("width"), parent,
                     sr.num("f1"), nullptr, byte_of(sr, "attr_index"));
    if (!r) return out_of_memory();
    // The region starts as bound, with nothing to look up, until names are kept for it below.
    r->check |= FM_CK_BOUND;
    // Starts at 0 because grow_row adds each child field in turn.
    r->row_size = 0;
    r->data_value = static_cast<std::int16_t>(sr.num("region_data"));
    const std::uint8_t flags = byte_of(sr, "region_flags");
    if (flags & 0x40) r->region_flags |= DL_SR_FLAG6;
    if (!keep(load->text, sr.text("region_name"), false, &r->name) ||
        !keep(load->text, sr.text("region_text"), flags & 0x04, &r->help))
        return 0;
    // Asks for SR_HOOKS slots instead of the usual three, because bind_object reads that many for
    // a region.
    if (!keep_names(load, sr, {"routine_1", "routine_2", "routine_3", "routine_4", "routine_5"},
                    &r->routine_names, SR_HOOKS))
        return 0;
    // keep_names clears the bit of the loaded object only; the region has a check byte of its own.
    if (r->routine_names) r->check &= static_cast<std::uint8_t>(~FM_CK_BOUND);
    // The children come last: build_field reads the region's kind and corner and adds to its row
    // size.
    for (const DlItem& child : item.children)
        if (!dl_build_item(load, r, child)) return 0;
    return 1;
}

int build_text(DlLoad* load, Form* parent, const DlItem& item) {
    const DlRec& ih = item.header;
    const DlRec& tx = *item.find(LB_K_TEXT);
    const char* kept;
    if (!keep(load->text, tx.text("text"), false, &kept)) return 0;
    const std::string_view text = kept ? kept : "";
    int col = ih.num("left_col");
    const Window* w = load->obj->window;
    const int width = w->right - w->left + 1;
    const int len = static_cast<int>(text.size());
    // Column -1 centres the text and -2 puts it flush right: in a window 40 wide, a text of 10
    // starts at 15 or at 30. A text wider than the window starts at 0.
    if (col == -1) col = std::max(0, (width - len) / 2);
    if (col == -2) col = std::max(0, width - len);
    TextItem* t =
        fm_text(parent, ih.num("top_row"), col, byte_of(ih, "attr_index"), kept ? kept : "");
    if (!t) return out_of_memory();
    // -1 marks a text without an id of its own.
    t->ident = (ih.num("item_flags") & 0x10) ? static_cast<std::int16_t>(ih.num("item_id")) : -1;
    load->texts.push_back(t);
    return 1;
}

int build_line(Form* parent, const DlItem& item) {
    const DlRec& ih = item.header;
    const int flags = ih.num("item_flags");
    const bool vertical = flags & 0x01;
    int style = vertical ? 6 : 4;
    // A vertical line of the double set is 6 + 8 = 14, which the frame table maps to wn_double; a
    // plain horizontal one is 4, wn_single.
    if (flags & 0x40) style += 8;
    // Measured along the line's own direction with both ends counted, so columns 5 to 5 give
    // length 1.
    const int length = vertical ? ih.num("bottom_row") - ih.num("top_row") + 1
                                : ih.num("right_col") - ih.num("left_col") + 1;
    const std::uint8_t* set = dl_frame(style);
    if (!set) set = dl_frame(ih.num("style_index"));
    return fm_line(parent, ih.num("top_row"), ih.num("left_col"), length, set,
                   byte_of(ih, "attr_index"), vertical ? WN_LINE_VERT | WN_LINE_JOIN : WN_LINE_JOIN)
               ? 1
               : out_of_memory();
}

int build_box(Form* parent, const DlItem& item) {
    const DlRec& ih = item.header;
    // The corners are inclusive, so height and width are each the difference plus 1.
    return fm_box(parent, ih.num("top_row"), ih.num("left_col"),
                  ih.num("bottom_row") - ih.num("top_row") + 1,
                  ih.num("right_col") - ih.num("left_col") + 1, dl_frame(ih.num("style_index")),
                  byte_of(ih, "attr_index"))
               ? 1
               : out_of_memory();
}

} // namespace

const std::uint8_t* dl_frame(int style) {
    // A style outside the table gives null, just like the entries without a frame: 9 and 16 have
    // the same result.
    if (style < 0 || style >= static_cast<int>(std::size(frames))) return nullptr;
    return frames[style];
}

// Packs the strings one behind another in a block that must not move, since the callers keep
// pointers into it. On failure *out is null and `used` is unchanged.
bool DlPool::put(std::string_view text, bool marked, const char** out) {
    *out = nullptr;
    if (text.empty()) return true;
    // Counts the optional mark and the terminator: a marked text of 5 characters needs 7 bytes.
    const std::size_t need = text.size() + (marked ? 1 : 0) + 1;
    // The min keeps the subtraction from wrapping should `used` ever exceed `size`; the space left
    // is then 0.
    if (!base || need > size - std::min(used, size)) return false;
    char* p = base + used;
    if (marked) *p++ = '*';
    std::memcpy(p, text.data(), text.size());
    p[text.size()] = '\0';
    *out = base + used;
    used += need;
    return true;
}

// The one rule for the room a value takes, shared by grow_row and the binder. Binary values of two
// bytes or more are aligned to 2, even those of 4 or 8 bytes; a text of width 10 takes 11 bytes at
// any offset, and a negative width counts as 0.
DlValueShape dl_value_shape(int type, int width) {
    const FieldType* t = fld_type(type);
    const int binary = t ? t->value_size : 0;
    if (binary > 0) return {static_cast<std::size_t>(binary), binary >= 2 ? 2u : 1u};
    return {static_cast<std::size_t>(std::max(width, 0)) + 1, 1};
}

namespace {

// The builder of each item kind the loader knows; other kinds load only their children.
struct KindBuilder {
    int kind;
    int (*build)(DlLoad* load, Form* parent, const DlItem& item);
};
// Lines and boxes store no text and need no load state, so small lambdas adapt their builders to
// the common signature.
const KindBuilder builders[] = {
    {LB_ITEM_FIELD, build_field},
    {LB_ITEM_TEXT, build_text},
    {LB_ITEM_LINE,
     [](DlLoad*, Form* parent, const DlItem& item) { return build_line(parent, item); }},
    {LB_ITEM_BOX,
     [](DlLoad*, Form* parent, const DlItem& item) { return build_box(parent, item); }},
    {LB_ITEM_REGION, build_region},
    {LB_ITEM_MEMO, build_memo},
};

} // namespace

// Sends an item to the builder of its kind; build_region calls back here for its children, so
// nesting is handled by recursion. An unknown kind makes no object itself, and its children are
// attached to the same parent. The first failure ends the walk with 0.
int dl_build_item(DlLoad* load, Form* parent, const DlItem& item) {
    for (const KindBuilder& b : builders)
        if (b.kind == item.kind()) return b.build(load, parent, item);
    for (const DlItem& child : item.children)
        if (!dl_build_item(load, parent, child)) return 0;
    return 1;
}
