/*
 * Supplies the 3.05 side of form handling: creating zeroed records, finding records within an
 * item, and looking up field types and field numbers. Records are reached through descriptors
 * chosen by kind, and fm_fields resolves the field names once so that other code can use plain
 * numbers. Those numbers hold only for the 3.05 layout of the kind they were looked up in. The
 * file also provides the default clock and the day number calculation for dates.
 */
#include "lib205up/form305.h"

#include <ctime>

namespace {

int no(int kind, const char* name) {
    return lb_fieldno(lb_desc(LB_ED305, kind), name);
}

// std::tm counts years from 1900 and months from 0, so 125 and 0 become 2025 and 1. The result is
// local time, not UTC.
FmClock host_clock() {
    const std::time_t now = std::time(nullptr);
    std::tm t{};
    localtime_r(&now, &t);
    return {t.tm_year + 1900, t.tm_mon + 1, t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec};
}

// Codes 0-15 are the built-in types; 16-21 are the slots for user-defined types, which this
// program leaves empty.
const FmFieldType kTypes[22] = {
    {"XA!*Z", 1}, {"XA9#!*@ZU", 1}, {"XA9#!*@ZU", 0}, {"9UA!*", 0}, {"9UA!*", 0}, {"9U", 2},
    {"9U", 2},    {"9U", 4},        {"9#@U", 4},      {"9#@U", 8},  {"", 0},      {"", 0},
    {"9#@U", 4},  {"XA!*Z", 1},     {"XA!*Z", 2},     {"", 0},      {"", 0},      {"", 0},
    {"", 0},      {"", 0},          {"", 0},          {"", 0},
};

} // namespace

int fm_keep_checked_out = 1;
FmClock (*fm_clock)() = host_clock;

// The buffer takes its size from the 3.05 descriptor, which is used without a check, so the kind
// must have a 3.05 layout. All fields start as zero bytes.
FmRecord FmRecord::make(int kind) {
    FmRecord r;
    r.kind = static_cast<std::int16_t>(kind);
    r.mem.assign(lb_desc(LB_ED305, kind)->mem_size, 0);
    return r;
}

const LbDesc* FmRecord::desc() const {
    return lb_desc(LB_ED305, kind);
}

int FmItem::kind() const {
    return header.get(fm_fields().i_kind);
}

// Returns the first record of that kind, or null when the item has none. The pointer refers to the
// item's own record, not to a copy.
const FmRecord* FmItem::find(int k) const {
    for (const FmRecord& r : records)
        if (r.kind == k) return &r;
    return nullptr;
}

FmRecord* FmItem::find(int k) {
    for (FmRecord& r : records)
        if (r.kind == k) return &r;
    return nullptr;
}

// Computes the Julian day number of a Gregorian date, relying on integer division to drop
// fractions. January and February count towards the previous year, which puts the leap day at the
// end of the counted year. For 1 January 2000, a is 1999 and b is 733939, and the result is
// 2451545.
std::int32_t fm_julian(int year, int month, int day) {
    const std::int32_t a = (12 * year + month - 3) / 12;
    const std::int32_t b = (4404 * year + 367 * month - 1094) / 12;
    return b - 2 * a + a / 4 - a / 100 + a / 400 + day + 1721119;
}

// Maps an item kind to the kinds of the records that belong to it, in a fixed order. The arrays
// are static, so the span stays valid after the return. An unlisted item kind gives an empty span,
// not an error.
std::span<const int> fm_item_records(int item_kind) {
    static constexpr int field[] = {-11, -12, -16, -15, -14, -13};
    static constexpr int text[] = {-10};
    static constexpr int region[] = {-8};
    static constexpr int memo[] = {-11, -16, -13};
    switch (item_kind) {
    case 1:
        return field;
    case 2:
        return text;
    case 5:
        return region;
    case 7:
        return memo;
    default:
        return {};
    }
}

// Codes 0 to 21 point into the static table; -1 or 22 gives null. The slots for user-defined types
// also return a pointer, so a non-null result does not show that the type is defined.
const FmFieldType* fm_fieldtype(int code) {
    return code >= 0 && code < 22 ? &kTypes[code] : nullptr;
}

const FmFields& fm_fields() {
    // The lambda runs once, on the first call, and later calls return the same object. Each name
    // must match the 3.05 layout exactly, since a failed lookup is not reported here.
    static const FmFields f = [] {
        FmFields x{};
        x.f_kind = no(-4, "form_kind");
        x.f_items = no(-4, "item_count");
        x.f_fields = no(-4, "field_count");
        x.f_f6 = no(-4, "f6");
        x.f_text_pool = no(-4, "text_pool_size");
        x.f_routine_pool = no(-4, "routine_pool_size");
        x.f_data_size = no(-4, "data_size");
        x.f_f12 = no(-4, "f12");
        x.f_f13 = no(-4, "f13");
        x.f_date = no(-4, "save_date");
        x.f_time = no(-4, "save_time");
        x.f_options = no(-4, "object_options");
        x.f_name = no(-4, "object_name");
        x.f_text = no(-4, "object_text");
        x.f_title = no(-4, "window_title");
        x.f_r1 = no(-4, "routine_1");
        x.f_r2 = no(-4, "routine_2");
        x.f_r3 = no(-4, "routine_3");
        x.f_r4 = no(-4, "routine_4");
        x.f_link1 = no(-4, "linked_form_1");
        x.f_link2 = no(-4, "linked_form_2");
        x.f_r5 = no(-4, "routine_5");
        x.f_r6 = no(-4, "routine_6");
        x.i_kind = no(-9, "item_kind");
        x.i_top = no(-9, "top_row");
        x.i_left = no(-9, "left_col");
        x.i_bottom = no(-9, "bottom_row");
        x.i_right = no(-9, "right_col");
        x.i_children = no(-9, "child_count");
        x.i_flags = no(-9, "item_flags");
        x.i_style = no(-9, "style_index");
        x.i_number = no(-9, "item_number");
        x.i_parent = no(-9, "parent_number");
        x.g_type = no(-11, "field_type");
        x.g_order = no(-11, "field_order");
        x.g_length = no(-11, "data_length");
        x.g_flags = no(-11, "field_flags");
        x.g_name = no(-11, "field_name");
        x.g_18 = no(-11, "g18");
        x.g_19 = no(-11, "g19");
        // The same name is looked up separately for each record kind, because its number may
        // differ: f_r1, g_r1 and s_r1 are not interchangeable.
        x.g_r1 = no(-11, "routine_1");
        x.g_r2 = no(-11, "routine_2");
        x.g_r3 = no(-11, "routine_3");
        x.g_call = no(-11, "call_routine");
        x.g_target = no(-11, "target_name");
        x.g_picture = no(-11, "picture");
        // These twelve numbers are not looked up by name. They hold only while the fields they
        // stand for are the first twelve of their record, in this order.
        for (int i = 0; i < 12; ++i)
            x.geo[i] = i;
        x.m_title = no(-6, "title");
        x.s_text = no(-8, "region_text");
        x.s_name = no(-8, "region_name");
        // This "f13" belongs to record kind -8 and is unrelated to f_f13, which comes from kind
        // -4.
        x.s_order = no(-8, "f13");
        x.s_r1 = no(-8, "routine_1");
        x.s_r2 = no(-8, "routine_2");
        x.s_r3 = no(-8, "routine_3");
        x.s_r4 = no(-8, "routine_4");
        x.s_r5 = no(-8, "routine_5");
        x.c_title = no(-16, "title");
        x.c_keyword = no(-16, "section_keyword");
        x.c_text = no(-16, "list_text");
        x.rg_lower = no(-15, "lower_bound");
        x.rg_upper = no(-15, "upper_bound");
        x.t_1 = no(-14, "f1");
        x.t_2 = no(-14, "f2");
        x.t_text1 = no(-14, "text_1");
        x.t_text2 = no(-14, "text_2");
        x.v_text = no(-12, "initial_text");
        x.d_last = no(-7, "f5");
        return x;
    }();
    return f;
}
