// Golden records of both releases for the converter's tests, emitted byte by byte from the
// format's field tables on top of the library tests' emitter (never through the layer).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tests/library/emit.h"

namespace fx {

using namespace emit;

// A form record (-4). Fields not named keep fixed values.
struct Form {
    std::string name = "FORM1";
    // The counts are written as given and never derived from the records that follow. A form with
    // fields = 2 but one field item fails to load with LB_E_BADREC.
    int kind = 1, items = 0, fields = 0;
    int f6 = 60, text_pool = 80, routine_pool = 90;
    // n1, n2, n3 and data_size reach only form305, as do window_options, r5 and r6; setting them
    // has no effect on form205.
    int n1 = 0, n2 = 0, n3 = 0, data_size = 0;
    int f12 = 1, f13 = 1;
    std::int64_t date = 0x01020306, time = 0x01020307, options = 0;
    std::int64_t window_options = 0x00200417;
    std::string text = "object text", title = "Title";
    std::string r1 = "r1", r2 = "", r3 = "r3", r4 = "", link1 = "linked", link2 = "";
    std::string r5 = "", r6 = "";
};

inline Bytes form205(const Form& f) {
    // The fixed numbers 40, 50, 70, 100 and 110 all differ, so a converter that swaps two of them
    // yields different bytes.
    Bytes b = i16(f.kind) + i16(f.items) + i16(f.fields) + i16(40) + i16(50) + i16(f.f6) + i16(70) +
              i16(f.text_pool) + i16(f.routine_pool) + i16(100) + i16(110);
    b += u8(f.f12) + u8(f.f13) + i32(0x01020304) + i32(0x01020305) + i32(f.date) + i32(f.time) +
         i32(0x01020308) + i32(f.options);
    b += cstr(f.name) + cstr(f.text) + cstr(f.title) + cstr(f.r1) + cstr(f.r2) + cstr(f.r3) +
         cstr(f.r4) + cstr(f.link1) + cstr(f.link2) + u8(9);
    return rec(-4, b);
}

// Repeats the older layout with three insertions: four 16-bit numbers before the f12 byte,
// window_options after options, and r5 and r6 after the closing byte 9.
inline Bytes form305(const Form& f) {
    Bytes b = i16(f.kind) + i16(f.items) + i16(f.fields) + i16(40) + i16(50) + i16(f.f6) + i16(70) +
              i16(f.text_pool) + i16(f.routine_pool) + i16(100) + i16(110);
    b += i16(f.n1) + i16(f.n2) + i16(f.n3) + i16(f.data_size);
    b += u8(f.f12) + u8(f.f13) + i32(0x01020304) + i32(0x01020305) + i32(f.date) + i32(f.time) +
         i32(0x01020308) + i32(f.options) + i32(f.window_options);
    b += cstr(f.name) + cstr(f.text) + cstr(f.title) + cstr(f.r1) + cstr(f.r2) + cstr(f.r3) +
         cstr(f.r4) + cstr(f.link1) + cstr(f.link2) + u8(9) + cstr(f.r5) + cstr(f.r6);
    return rec(-4, b);
}

// Form geometry record (-5).
struct Geometry {
    int top = 1, left = 2, bottom = 20, right = 60, title_pos = 2;
    int text_attr = 0x1F, border_attr = 0x2F, border_style = 1, title_attr = 0x3F;
    int vrows = 0, vcols = 0, kind = 1;
};
inline Bytes geometry(const Geometry& g) {
    return rec(-5, i16(g.top) + i16(g.left) + i16(g.bottom) + i16(g.right) + i16(g.title_pos) +
                       u8(g.text_attr) + u8(g.border_attr) + u8(g.border_style) + u8(g.title_attr) +
                       i16(g.vrows) + i16(g.vcols) + i16(g.kind));
}

// The nine-character marker is given a width of 10 and the name a width of 16, unlike names in the
// other records, which go through cstr.
inline Bytes opening305(const std::string& name) {
    return rec(-21, raw("FM_BEGIN:", 10) + raw(name, 16));
}

// Item header record (-9).
struct Item {
    // children must equal the number of child items emitted directly after this item's own
    // records: a region with children = 3 is followed by three field items. right is inclusive, so
    // 3 to 12 spans ten columns.
    int kind = 1, top = 2, left = 3, bottom = 2, right = 12, children = 0, flags = 0x10;
    int attr = 1, style = 0, number = 0, parent = 0, id = 4;
};
inline Bytes item_hdr(const Item& i) {
    return rec(-9, i16(i.kind) + i16(i.top) + i16(i.left) + i16(i.bottom) + i16(i.right) +
                       i16(i.children) + i16(i.flags) + u8(i.attr) + u8(i.style) + i16(i.number) +
                       i16(i.parent) + i16(i.id));
}

// Field record (-11) of either release.
struct Field {
    int type = 2, order = 0, g6 = 10;
    std::int64_t flags = 0x02000001, further = 1;
    // picture is only the string inside this record. Tests of picture-derived lengths leave it
    // empty and put the picture in the value record that follows.
    std::string name = "fld", g18 = "help", g19 = "", r1 = "_bffld", r2 = "", r3 = "", call = "",
                target = "", picture = "XXXX", g26 = "";
    int h = 0;
};
inline Bytes field(const Field& f, bool e305) {
    Bytes b = i16(f.type) + i16(f.order) + i16(0) + i16(0) + i16(0) + i16(f.g6) + i32(f.flags) +
              i32(f.further);
    // Each of the eight bytes holds its own index, so a shifted or reordered copy shows up in a
    // comparison.
    for (int i = 0; i < 8; ++i)
        b += u8(i);
    b += cstr(f.name);
    // This number sits between the name and g18, so the same Field is two bytes longer in 3.05 and
    // everything after the name shifts.
    if (e305) b += i16(f.h);
    b += cstr(f.g18) + cstr(f.g19) + cstr(f.r1) + cstr(f.r2) + cstr(f.r3) + cstr(f.call) +
         cstr(f.target) + cstr(f.picture) + cstr(f.g26);
    return rec(-11, b);
}

// Scroll region record (-8).
struct Region {
    int row = 5, col = 5, height = 4, width = 30, order = 0;
    std::string name = "rgn", text = "", r1 = "", r2 = "";
};
// row, col, height and width are independent of the rectangle in the item header that precedes
// this record; a test that needs them to agree must set both.
inline Bytes region(const Region& r) {
    return rec(-8, i16(0) + i16(0) + i16(r.row) + i16(r.col) + i16(r.height) + i16(r.width) +
                       u8(1) + u8(0) + i16(7) + cstr(r.name) + cstr(r.r1) + cstr(r.text) +
                       i16(r.order) + cstr(r.r2) + cstr("") + cstr("") + cstr(""));
}

// The widths are not computed from the texts. With toggle(3, 4, "a", "b") the loader widens an
// item's right column from 19 to 19 + 3 + 4 - 1 = 25.
inline Bytes toggle(int w1, int w2, const std::string& t1, const std::string& t2) {
    return rec(-14, i16(w1) + i16(w2) + u8(1) + u8(2) + cstr(t1) + cstr(t2));
}
inline Bytes range(const std::string& lo, const std::string& hi) {
    return rec(-15, cstr(lo) + cstr(hi));
}
inline Bytes doc7(int last) {
    return rec(-7, cstr("a") + cstr("b") + cstr("c") + cstr("d") + i16(last));
}
inline Bytes doc17(const std::string& text) {
    return rec(-17, cstr(text));
}

} // namespace fx

namespace fx {
// Where two byte strings first differ, for failure messages.
inline std::string first_diff(const Bytes& a, const Bytes& b) {
    // Stops at the first mismatch or at the end of the shorter string, so "ab" against "abc"
    // reports position 2 with an empty first dump.
    std::size_t i = 0;
    while (i < a.size() && i < b.size() && a[i] == b[i])
        ++i;
    if (i == a.size() && i == b.size()) return "equal";
    auto hex = [](const Bytes& s, std::size_t from) {
        std::string out;
        // Two hex digits, a space and the terminator fill the four bytes exactly.
        char buf[4];
        for (std::size_t k = from; k < s.size() && k < from + 24; ++k) {
            // Without the cast, a byte of 0x80 or more could be sign-extended where char is
            // signed, printing as ffffff80 and being cut to fit buf.
            std::snprintf(buf, sizeof buf, "%02x ", static_cast<unsigned char>(s[k]));
            out += buf;
        }
        return out;
    };
    return "sizes " + std::to_string(a.size()) + "/" + std::to_string(b.size()) + ", at " +
           std::to_string(i) + ": " + hex(a, i) + "| " + hex(b, i);
}
} // namespace fx
