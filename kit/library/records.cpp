/*
 * Describes the layout of the library's record kinds for two editions and reads or writes single
 * fields of records in memory. kinds lists the fields in stored order, build turns that list into
 * offsets and descriptors, and edition keeps both results for the life of the program. Callers
 * take a descriptor from lb_desc and pass it, with a field index, to lb_get, lb_set, lb_gettext or
 * lb_settext. Those indexes are positions in the tables below, so moving a field changes its index
 * as well as its offset.
 */
#include "kit/library/records.h"

#include <algorithm>

#include <array>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "kit/library/codec.h"
#include "kit/library/library.h"

namespace {

// One stored field. The name is a borrowed pointer that ends up in the finished descriptors, so it
// must point to a literal or other storage that lasts as long as they do.
struct FieldDef {
    std::uint8_t coding;
    std::uint16_t width;
    const char* name;
    bool padded_text = false;
};

// Shorthands for the tables below.
constexpr FieldDef B(const char* n) {
    return {LB_BYTE, 1, n};
}
constexpr FieldDef I(const char* n) {
    return {LB_INT16, 2, n};
}
constexpr FieldDef L(const char* n) {
    return {LB_INT32, 4, n};
}
constexpr FieldDef W(const char* n) {
    return {LB_WORD, 2, n};
}
constexpr FieldDef T(std::uint16_t w, const char* n) {
    return {LB_TEXT, w, n};
}
constexpr FieldDef R(std::uint16_t w, const char* n) {
    return {LB_RAW, w, n};
}
// A raw field that holds text followed by padding.
constexpr FieldDef P(std::uint16_t w, const char* n) {
    return {LB_RAW, w, n, true};
}

// One record kind before offsets are worked out. A row in the table can stop after its fields: it
// then has no lead bytes, keeps stored order in memory and has no fixed length.
struct KindDef {
    KindDef(int k, const char* n, std::vector<FieldDef> f, int l = 0, std::vector<int> m = {},
            std::int32_t fx = 0)
        : kind(k), name(n), fields(std::move(f)), lead(l), memory(std::move(m)), fixed(fx) {}
    int kind;
    const char* name;
    std::vector<FieldDef> fields;
    int lead;                // unstored bytes at the start of the in-memory record
    std::vector<int> memory; // memory order as stored positions (empty: stored order)
    std::int32_t fixed;      // total stored length of a fixed-length kind
};

// Used by both editions. The widths add up to 64, and 6 bytes of framing make the 70 stored bytes
// given in kinds. The vector is filled at start-up, so lb_desc must not be called from another
// source file's static initialiser, which might run earlier.
const std::vector<FieldDef> header_fields = {
    I("signature"),   B("version_major"), B("version_minor"), I("live_count"),
    I("entry_count"), L("attr_offset"),   I("header_flags"),  R(50, "reserved"),
};
// The widths add up to 34, and with 6 bytes of framing an entry takes 40 bytes, the step between
// directory slots.
const std::vector<FieldDef> entry_fields = {
    L("object_offset"),   L("object_length"), I("form_kind"),    I("name_length"),
    P(16, "object_name"), W("entry_flags"),   P(4, "user_code"),
};

// Form record -4. The names are shared by both editions so that fields compare by name.
std::vector<FieldDef> form_fields(bool e305) {
    std::vector<FieldDef> f = {
        I("form_kind"),         I("item_count"), I("field_count"), I("f4"),
        I("formcall_value"),    I("f6"),         I("f7"),          I("text_pool_size"),
        I("routine_pool_size"), I("f10"),        I("f11"),
    };
    // These four fields go in the middle, so later indexes differ between editions: "f12" is field
    // 11 without them and 15 with them. Look such fields up by name with lb_fieldno.
    if (e305) f.insert(f.end(), {I("n1"), I("n2"), I("n3"), I("data_size")});
    f.insert(f.end(), {B("f12"), B("f13"), L("f14"), L("f15"), L("save_date"), L("save_time"),
                       L("object_flags"), L("object_options")});
    if (e305) f.push_back(L("window_options"));
    f.insert(f.end(),
             {T(16, "object_name"), T(82, "object_text"), T(78, "window_title"), T(16, "routine_1"),
              T(16, "routine_2"), T(16, "routine_3"), T(16, "routine_4"), T(16, "linked_form_1"),
              T(16, "linked_form_2"), B("f29")});
    if (e305) f.insert(f.end(), {T(16, "routine_5"), T(16, "routine_6")});
    return f;
}

std::vector<FieldDef> field_fields(bool e305) {
    std::vector<FieldDef> f = {
        I("field_type"),
        I("field_order"),
        I("g3"),
        I("g4"),
        I("g5"),
        I("data_length"),
        L("field_flags"),
        L("further_flags"),
        B("g9"),
        B("g10"),
        B("g11"),
        B("g12"),
        B("g13"),
        B("g14"),
        B("g15"),
        B("g16"),
        T(16, "field_name"),
    };
    // Shifts what follows by one: "g18" is field 17 in the first edition and 18 in the second.
    if (e305) f.push_back(I("h"));
    f.insert(f.end(), {T(82, "g18"), T(82, "g19"), T(16, "routine_1"), T(16, "routine_2"),
                       T(16, "routine_3"), T(16, "call_routine"), T(16, "target_name"),
                       T(22, "picture"), T(16, "g26")});
    return f;
}

std::vector<KindDef> kinds(bool e305) {
    std::vector<FieldDef> slots;
    // Named once: the first edition's descriptors keep pointers into these strings.
    static const std::array<std::string, 74> slot_names = [] {
        std::array<std::string, 74> names;
        for (int i = 0; i < 74; ++i)
            names[i] = "slot_" + std::to_string(i + 1);
        return names;
    }();
    for (const std::string& name : slot_names)
        slots.push_back(R(12, name.c_str()));
    // Where a fixed length is given, it is the sum of the field widths plus 6, so it must change
    // with the fields: 74 slots of 12 bytes make 888, and 894 stored. The order list of "geometry"
    // swaps fields 6 and 7 in memory, putting border_style at offset 11 and border_attr at 12.
    // "form" and "item_header" start with 8 bytes that exist only in memory.
    std::vector<KindDef> k = {
        {-1, "header", header_fields, 0, {}, 70},
        {-2, "attr_table", {R(102, "mono_attrs"), R(102, "colour_attrs")}, 0, {}, 210},
        {-3, "dir_entry", entry_fields, 0, {}, 40},
        {-4, "form", form_fields(e305), 8, {}, 0},
        {-5,
         "geometry",
         {I("top_row"), I("left_col"), I("bottom_row"), I("right_col"), I("title_pos"),
          B("text_attr"), B("border_attr"), B("border_style"), B("title_attr"), I("virtual_rows"),
          I("virtual_cols"), I("f12")},
         0,
         {0, 1, 2, 3, 4, 5, 7, 6, 8, 9, 10, 11},
         26},
        {-6,
         "message_window",
         {I("row"), I("col"), I("height"), I("width"), I("title_pos"), B("text_attr"),
          B("border_style"), B("border_attr"), B("title_attr"), T(78, "title")}},
        {-7, "form_doc", {T(24, "f1"), T(16, "f2"), T(24, "f3"), T(16, "f4"), I("f5")}},
        {-8,
         "scroll_region",
         {I("f1"), I("f2"), I("row"), I("col"), I("height"), I("width"), B("attr_index"),
          B("region_flags"), I("region_data"), T(16, "region_name"), T(16, "routine_1"),
          T(82, "region_text"), I("f13"), T(16, "routine_2"), T(16, "routine_3"),
          T(16, "routine_4"), T(16, "routine_5")}},
        {-9,
         "item_header",
         {I("item_kind"), I("top_row"), I("left_col"), I("bottom_row"), I("right_col"),
          I("child_count"), W("item_flags"), B("attr_index"), B("style_index"), I("item_number"),
          I("parent_number"), I("item_id")},
         8,
         {},
         28},
        {-10, "text", {T(e305 ? 256 : 254, "text")}},
        {-11, "field", field_fields(e305)},
        {-12, "field_value", {T(256, "initial_text")}},
        {-13, "item_doc", {T(301, "f1")}},
        {-14,
         "toggle",
         {I("f1"), I("f2"), B("text_1_attr"), B("text_2_attr"), T(82, "text_1"), T(82, "text_2")}},
        {-15, "range", {T(82, "lower_bound"), T(82, "upper_bound")}},
        {-16,
         "choice_list",
         {I("row"), I("col"), I("height"), I("width"), I("f5"), I("title_pos"), I("f7"), B("f8"),
          B("text_attr"), B("border_style"), B("border_attr"), B("title_attr"), B("list_flags"),
          T(78, "title"), T(82, "section_keyword"), T(82, "list_text")}},
        {-17, "form_doc_text", {T(301, "f1")}},
        {-18, "text_line", {T(80, "f1")}},
        {-19, "attr_slots", slots, 0, {}, 894},
        {-20, "trailer", {P(7, "f1")}, 0, {}, 13},
        {-21, "opening", {P(10, "f1"), P(16, "form_name")}, 0, {}, 32},
    };
    // These kinds exist only in the second edition; asking lb_desc for them in the first gives
    // null.
    if (e305) {
        k.push_back({-22, "rec22", {I("f1"), B("f2"), B("f3")}, 0, {}, 10});
        k.push_back({-23,
                     "rec23",
                     {I("f1"), I("f2"), I("f3"), I("f4"), I("f5"), I("f6"), I("f7"), I("f8"),
                      B("f9"), B("f10"), B("f11"), B("f12")},
                     0,
                     {},
                     26});
    }
    return k;
}

// The descriptors point into the inner vectors of `fields`. Moving an Edition keeps those buffers
// in place, but a copy would have descriptors that still point into the original.
struct Edition {
    std::vector<std::vector<LbField>> fields; // by |kind|
    std::array<LbDesc, LB_KIND_MAX + 1> descs{};
};

Edition build(bool e305) {
    Edition ed;
    ed.fields.resize(LB_KIND_MAX + 1);
    for (const KindDef& ks : kinds(e305)) {
        const int n = static_cast<int>(ks.fields.size());
        std::vector<int> order = ks.memory;
        if (order.empty())
            for (int i = 0; i < n; ++i)
                order.push_back(i);
        // Sized before the loop, because the descriptor keeps out.data() and a later reallocation
        // would leave that pointer dangling.
        std::vector<LbField>& out = ed.fields[-ks.kind];
        out.resize(n);
        int offset = ks.lead;
        // Walks the fields in memory order to hand out offsets, but files each under its stored
        // position, so field indexes follow the file. The final offset is the record's size in
        // memory, lead bytes included: 8 + 22 = 30 for "item_header".
        for (int stored : order) {
            const FieldDef& s = ks.fields[stored];
            out[stored] = {s.coding, s.width, static_cast<std::uint16_t>(offset), s.name,
                           s.padded_text};
            offset += s.width;
        }
        ed.descs[-ks.kind] = {static_cast<std::int16_t>(ks.kind),
                              static_cast<std::int16_t>(n),
                              out.data(),
                              static_cast<std::uint16_t>(offset),
                              ks.name,
                              ks.fixed};
    }
    return ed;
}

// Both editions are built on the first call, whichever is asked for. A value other than LB_ED305
// selects the first edition.
const Edition& edition(int e) {
    static const Edition e205 = build(false);
    static const Edition e305 = build(true);
    return e == LB_ED305 ? e305 : e205;
}

// Also turns away the -1 that lb_fieldno returns for an unknown name, so its result can go
// straight to the accessors.
bool valid_field(const LbDesc* desc, int field) {
    return desc && field >= 0 && field < desc->nfields;
}

} // namespace

const LbDesc* lb_desc(int ed, int kind) {
    if (kind >= 0 || kind < -LB_KIND_MAX) return nullptr;
    const LbDesc& d = edition(ed).descs[-kind];
    // A kind that the edition does not define has a zeroed descriptor, whose kind 0 cannot equal
    // the negative one asked for.
    return d.kind == kind ? &d : nullptr;
}

// Only the pair 3 and 0 selects LB_ED305; other versions fall back to LB_ED205.
int lb_edition_of(int major, int minor) {
    return major == 3 && minor == 0 ? LB_ED305 : LB_ED205;
}

int lb_fieldno(const LbDesc* desc, std::string_view name) {
    if (!desc) return -1;
    for (int i = 0; i < desc->nfields; ++i)
        if (name == desc->fields[i].name) return i;
    return -1;
}

// In-memory integers are host images; the codec's view of an in-memory record keeps these
// accessors right for every byte-order mode.
std::int32_t lb_get(const void* rec, const LbDesc* desc, int field) {
    // A missing field and a field that is not an integer both read as 0, so the result alone does
    // not tell them from a stored 0.
    if (!valid_field(desc, field)) return 0;
    const LbField& f = desc->fields[field];
    const LbForm& form = lb_form(f.coding);
    if (form.shape != LbShape::integer) return 0;
    std::int64_t v = 0;
    // Passing &v makes num read the field into v, whereas lb_set passes a value to be stored. The
    // const_cast lets both use the same view type.
    LbMemFields(const_cast<void*>(rec)).num(field, f, form, &v);
    return static_cast<std::int32_t>(v);
}

void lb_set(void* rec, const LbDesc* desc, int field, std::int32_t value) {
    if (!valid_field(desc, field)) return;
    const LbField& f = desc->fields[field];
    const LbForm& form = lb_form(f.coding);
    if (form.shape == LbShape::integer) LbMemFields(rec).num(field, f, form, value);
}

// Returns a view into the record, not a copy, so it lasts only as long as the record and shows
// later changes. The text ends at the first zero or at the full field width. The coding is not
// checked, so raw fields can be read too.
std::string_view lb_gettext(const void* rec, const LbDesc* desc, int field) {
    if (!valid_field(desc, field)) return {};
    const LbField& f = desc->fields[field];
    const char* p = static_cast<const char*>(rec) + f.offset;
    return {p, ::strnlen(p, f.width)};
}

void lb_settext(void* rec, const LbDesc* desc, int field, std::string_view text) {
    if (!valid_field(desc, field) || lb_form(desc->fields[field].coding).shape != LbShape::text)
        return;
    const LbField& f = desc->fields[field];
    char* p = static_cast<char*>(rec) + f.offset;
    // Clearing first removes the tail of a longer old text. `text` must therefore not be a view of
    // this same field, or it would be wiped before the copy. At most width - 1 bytes are copied,
    // so a 16-byte field holds 15 and a closing zero.
    std::memset(p, 0, f.width);
    std::memcpy(p, text.data(), std::min<std::size_t>(text.size(), f.width - 1u));
}

// The stored length decides where the name ends, not a zero byte. A negative length gives an empty
// name, and one beyond the field gives the whole field.
std::string_view lb_entry_name(std::string_view name_field, std::int64_t name_length) {
    const auto n = static_cast<std::size_t>(
        std::clamp<std::int64_t>(name_length, 0, static_cast<std::int64_t>(name_field.size())));
    return name_field.substr(0, n);
}

// The first edition's descriptor serves both here, since they share the entry layout.
bool lb_entry_is_live(const std::uint8_t* entry) {
    const LbDesc* ed = lb_desc(LB_ED205, LB_K_ENTRY);
    return lb_entry_live(lb_get(entry, ed, LB_DE_FLAGS), lb_get(entry, ed, LB_DE_OFFSET),
                         lb_get(entry, ed, LB_DE_LENGTH));
}

// The returned view points into `entry`, which must outlive it.
std::string_view lb_entry_name(const std::uint8_t* entry) {
    const LbDesc* ed = lb_desc(LB_ED205, LB_K_ENTRY);
    const LbField& name = ed->fields[LB_DE_NAME];
    return lb_entry_name({reinterpret_cast<const char*>(entry) + name.offset, name.width},
                         lb_get(entry, ed, LB_DE_NAMELEN));
}
