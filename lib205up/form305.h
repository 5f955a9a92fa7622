// A form of a release 3.05 library as the re-save pass holds it between loading and saving:
// the form-level records, the form window's geometry and the item tree with each item's
// records. Every record is the in-memory record of its 3.05 descriptor.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "kit/library/library.h"

struct FmRecord {
    std::int16_t kind = 0;
    std::vector<std::uint8_t> mem; // desc->mem_size bytes

    static FmRecord make(int kind); // zero-filled record of a 3.05 kind
    const LbDesc* desc() const;
    std::int32_t get(int field) const { return lb_get(mem.data(), desc(), field); }
    void set(int field, std::int32_t v) { lb_set(mem.data(), desc(), field, v); }
    std::string_view text(int field) const { return lb_gettext(mem.data(), desc(), field); }
};

struct FmItem {
    FmRecord header;               // item header record (-9)
    std::vector<FmRecord> records; // the records of its kind, in stored order
    std::vector<std::unique_ptr<FmItem>> children;
    int columns = 0; // scroll region: field items read as its columns
    int widened = 0; // columns added to the right column for a field toggle record
    bool moved = false;

    int kind() const;
    const FmRecord* find(int kind) const;
    FmRecord* find(int kind);
};

using FmItems = std::vector<std::unique_ptr<FmItem>>;

// Deepest item nesting a form may have (a top-level item is at depth 1). Real forms nest two
// or three levels; the bound keeps the recursive walks over the tree within the stack.
constexpr int kFmMaxDepth = 32;

// The form's window as the loader builds it from the geometry record.
struct FmWindow {
    int top = 0, left = 0, bottom = 0, right = 0;
    int title_pos = 0;
    int text_attr = 0, border_attr = 0, border_style = 0, title_attr = 0;
    int vrows = 0, vcols = 0; // the form's virtual screen (0: none)
    std::uint32_t flags = 0;  // window flags (scroll bars)
    int hextent = 0, vextent = 0;
};

struct FmForm {
    FmRecord opening, form, message;                     // -21, -4, -6
    std::optional<FmRecord> rec23, rec22, doc, doc_text; // -23, -22, -7, -17
    FmWindow window;
    FmItems items;
    LbHandle* lib = nullptr; // the library the form was loaded from
};

// Loads the form whose first record is at the library's stream position; null with a status
// on failure (LB_E_BADREC when the field items do not add up to the form's field count).
std::unique_ptr<FmForm> fm_libload(LbHandle* lib, std::int16_t* status);
// Stores the form into its library under a rollback file; 1 on success, 0 with a status.
int fm_libsave(FmForm* form, int release, std::int16_t* status);

// The kit's keep-checked-out setting (on).
extern int fm_keep_checked_out;

// One reading of the local clock for the save date and time. Replaceable for tests.
struct FmClock {
    int year, month, day, hour, minute, second;
};
extern FmClock (*fm_clock)();
// Julian day number of a calendar date.
std::int32_t fm_julian(int year, int month, int day);

// Field type table: picture symbols and storage size of each field type code; null for a
// code without an entry.
struct FmFieldType {
    const char* symbols;
    int size; // 0: the length comes from the picture
};
const FmFieldType* fm_fieldtype(int code);

// The records stored after an item header of `item_kind`, in their stored order.
std::span<const int> fm_item_records(int item_kind);

// Field numbers of the 3.05 records, looked up by name once.
struct FmFields {
    // form record
    int f_kind, f_items, f_fields, f_f6, f_text_pool, f_routine_pool, f_data_size, f_f12, f_f13,
        f_date, f_time, f_options, f_name, f_text, f_title, f_r1, f_r2, f_r3, f_r4, f_link1,
        f_link2, f_r5, f_r6;
    // item header
    int i_kind, i_top, i_left, i_bottom, i_right, i_children, i_flags, i_style, i_number, i_parent;
    // field record
    int g_type, g_order, g_length, g_flags, g_name, g_18, g_19, g_r1, g_r2, g_r3, g_call, g_target,
        g_picture;
    // geometry, message window, scroll region, choice list, range, toggle, text, value, doc
    int geo[12];
    int m_title;
    int s_text, s_name, s_order, s_r1, s_r2, s_r3, s_r4, s_r5;
    int c_title, c_keyword, c_text;
    int rg_lower, rg_upper;
    int t_1, t_2, t_text1, t_text2;
    int v_text, d_last;
};
const FmFields& fm_fields();
