// A small byte emitter for golden library files, written straight from the format's offset
// tables (never through the library layer's writer).
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

namespace emit {

using Bytes = std::string;

// Keeps only the low eight bits of v, so 0x4F and 0x14F give the same byte.
inline Bytes u8(int v) {
    return Bytes(1, static_cast<char>(v));
}
// Low byte first, whatever the host's own order. The masks bring negative values out in two's
// complement: -2 gives FE FF, and 0x4756 gives 56 47.
inline Bytes i16(int v) {
    return Bytes{static_cast<char>(v & 0xFF), static_cast<char>((v >> 8) & 0xFF)};
}
// Built from two 16-bit halves, low half first, so 0x02000001 gives 01 00 00 02. Bits above the
// 32nd of the wider parameter are dropped.
inline Bytes i32(std::int64_t v) {
    return i16(static_cast<int>(v & 0xFFFF)) + i16(static_cast<int>((v >> 16) & 0xFFFF));
}
// Counted string: count = text length + 1, then the text and its NUL.
inline Bytes cstr(const std::string& text) {
    // An empty text still takes three bytes, 01 00 00. The count is stored in 16 bits, so
    // text.size() + 1 has to fit there.
    return i16(static_cast<int>(text.size() + 1)) + text + Bytes(1, '\0');
}
// Counted string with an explicit count and stored bytes (odd stored forms).
inline Bytes cstr_raw(int count, const Bytes& stored) {
    // Nothing ties count to stored and no NUL is added, so a test can store a count of 17 or -1
    // that a reader has to refuse.
    return i16(count) + stored;
}
// Shorter text is padded with NULs and longer text is cut. A text of exactly width bytes ends
// without a NUL.
inline Bytes raw(const std::string& s, std::size_t width) {
    Bytes b = s;
    b.resize(width, '\0');
    return b;
}
inline Bytes zeros(std::size_t n) {
    return Bytes(n, '\0');
}
// Framed record: kind, total length (payload + 6), payload.
inline Bytes rec(int kind, const Bytes& payload) {
    // The 6 is the frame itself, two bytes of kind and four of length, so a 7-byte payload is
    // stored with length 13.
    return i16(kind) + i32(static_cast<std::int64_t>(payload.size()) + 6) + payload;
}
// Stores the length as given instead of working it out, for frames whose length disagrees with
// their payload.
inline Bytes rec_len(int kind, std::int64_t length, const Bytes& payload) {
    return i16(kind) + i32(length) + payload;
}

// Library header (kind -1, 70 bytes).
inline Bytes header(int major, int minor, int live, int entries, std::int64_t attr_offset,
                    int flags = 0, int signature = 0x4756) {
    // The payload is 2+1+1+2+2+4+2+50 = 64 bytes, which with the 6-byte frame makes the 70 that
    // library() uses for its offsets.
    return rec(-1, i16(signature) + u8(major) + u8(minor) + i16(live) + i16(entries) +
                       i32(attr_offset) + i16(flags) + raw("reserved", 50));
}
// Directory entry (kind -3, 40 bytes).
inline Bytes entry(std::int64_t offset, std::int64_t length, const std::string& name, int flags = 0,
                   const std::string& user = "", int word = 0) {
    // The payload is 4+4+2+2+16+2+4 = 34 bytes, 40 with the frame. The stored name length is that
    // of the whole name, even when the name field is cut at 16 bytes.
    return rec(-3, i32(offset) + i32(length) + i16(word) + i16(static_cast<int>(name.size())) +
                       raw(name, 16) + i16(flags) + raw(user, 4));
}
// Attribute block: two attribute table records and the attribute slot record.
inline Bytes attr_block() {
    // The second table record swaps the halves of the first, so reading the wrong one gives
    // different bytes. The block takes 210 + 210 + 894 = 1314 bytes, a sum that find_library() in
    // the layer test relies on.
    Bytes mono, colour, slots;
    for (int i = 0; i < 102; ++i) {
        mono += static_cast<char>(i);
        colour += static_cast<char>(0x80 + i);
    }
    // From i = 37 on, i * 7 passes 255 and the cast keeps its low byte, so the pattern goes on
    // varying through all 888 bytes.
    for (int i = 0; i < 888; ++i)
        slots += static_cast<char>(i * 7);
    return rec(-2, mono + colour) + rec(-2, colour + mono) + rec(-19, slots);
}

// The records of a small form of either edition.
inline Bytes opening(const std::string& name) {
    return rec(-21, raw("FM_BEGIN:", 10) + raw(name, 16));
}
inline Bytes geometry() {
    return rec(-5, i16(1) + i16(2) + i16(20) + i16(60) + i16(0) + u8(0x1F) + u8(0x2F) + u8(1) +
                       u8(0x3F) + i16(0) + i16(0) + i16(0));
}
// The fields follow descriptor order: 3 + 8 + 2 + 6 + 9 + 1 = 29 without e305, and 4 + 1 + 2 more
// with it, 36 in all. The added fields sit between the others, so their place matters as much as
// their presence.
inline Bytes form_rec(const std::string& name, bool e305, int items) {
    Bytes form;
    form += i16(1) + i16(items) + i16(1); // form kind, item count, field count
    for (int i = 3; i < 11; ++i)
        form += i16(i * 10);
    if (e305) form += i16(1) + i16(2) + i16(3) + i16(8); // n1-n3, data size
    form += u8(7) + u8(8);
    for (int i = 0; i < 6; ++i)
        form += i32(0x01020304 + i);
    if (e305) form += i32(0x4000); // window options
    form += cstr(name) + cstr("object text") + cstr("Title") + cstr("r1") + cstr("") + cstr("r3") +
            cstr("") + cstr("linked") + cstr("");
    form += u8(9);
    if (e305) form += cstr("n6") + cstr("n7");
    return rec(-4, form);
}
inline Bytes message_window() {
    return rec(-6, i16(-2) + i16(0) + i16(1) + i16(80) + i16(0) + u8(1) + u8(2) + u8(3) + u8(4) +
                       cstr("Messages"));
}
inline Bytes item(int kind, int children = 0) {
    return rec(-9, i16(kind) + i16(2) + i16(3) + i16(2) + i16(12) + i16(children) + i16(0x10) +
                       u8(1) + u8(2) + i16(0) + i16(0) + i16(4));
}
inline Bytes text_rec(const std::string& text) {
    return rec(-10, cstr(text));
}
// With e305 the H value goes straight after the field name, at index 6 + 2 + 8 + 1 = 17, and moves
// the nine strings behind it up by one.
inline Bytes field_rec(bool e305) {
    Bytes field = i16(2) + i16(1) + i16(0) + i16(0) + i16(0) + i16(10) + i32(0x02000001) + i32(1);
    for (int i = 0; i < 8; ++i)
        field += u8(i);
    field += cstr("fld");
    if (e305) field += i16(5); // H
    field += cstr("help") + cstr("") + cstr("_bffld") + cstr("") + cstr("") + cstr("") + cstr("") +
             cstr("XXXX") + cstr("");
    return rec(-11, field);
}
inline Bytes value_rec(const std::string& text) {
    return rec(-12, cstr(text));
}
inline Bytes trailer() {
    return rec(-20, raw("FM_END", 7));
}
// The leading records of a form in file order. items is only stored in the form record, so the
// caller must append that many item() records itself.
inline Bytes form_start(const std::string& name, bool e305, int items) {
    return opening(name) + geometry() + form_rec(name, e305, items) + message_window();
}
// A form with a text item and a field item.
inline Bytes form_object(const std::string& name, bool e305) {
    return form_start(name, e305, 2) + item(2) + text_rec("Label:") + item(1) + field_rec(e305) +
           value_rec("value") + trailer();
}

// The record kinds a form may carry besides those above.
inline Bytes form_doc() {
    return rec(-7, cstr("author") + cstr("dept") + cstr("1990-01-02") + cstr("v1") + i16(3));
}
inline Bytes scroll_region(int flags, int value, const std::string& name) {
    return rec(-8, i16(1) + i16(2) + i16(5) + i16(6) + i16(4) + i16(30) + u8(3) + u8(flags) +
                       i16(value) + cstr(name) + cstr("_rgn") + cstr("region text") + i16(7) +
                       cstr("") + cstr("r3") + cstr("") + cstr("r5"));
}
inline Bytes item_doc(const std::string& text) {
    return rec(-13, cstr(text));
}
inline Bytes toggle() {
    return rec(-14, i16(2) + i16(3) + u8(1) + u8(2) + cstr("Yes") + cstr("No"));
}
inline Bytes range() {
    return rec(-15, cstr("1") + cstr("99"));
}
inline Bytes choice_list() {
    return rec(-16, i16(1) + i16(2) + i16(3) + i16(4) + i16(5) + i16(6) + i16(7) + u8(8) + u8(9) +
                        u8(10) + u8(11) + u8(12) + u8(2) + cstr("Choices") + cstr("*SECTION") +
                        cstr("one"));
}
inline Bytes form_doc_text(const std::string& text) {
    return rec(-17, cstr(text));
}
inline Bytes text_line(const std::string& text) {
    return rec(-18, cstr(text));
}

// A library: header, entries, attribute block, then the objects; offsets computed here.
struct Object {
    // The defaults let a test give an object as just a name and its records.
    Object(std::string n, Bytes r, int f = 0, std::string u = "")
        : name(std::move(n)), records(std::move(r)), flags(f), user(std::move(u)) {}
    std::string name;
    Bytes records;
    int flags;
    std::string user;
};
inline Bytes library(int major, int minor, const std::vector<Object>& objects, int hflags = 0) {
    // With one object the attribute block starts at 70 + 40 = 110 and the object at 110 + 1314 =
    // 1424. The loop moves at on by each object's size, so data has to be filled in directory
    // order.
    const std::int64_t attrs = 70 + 40 * static_cast<std::int64_t>(objects.size());
    const Bytes block = attr_block();
    std::int64_t at = attrs + static_cast<std::int64_t>(block.size());
    Bytes dir, data;
    int live = 0;
    for (const Object& o : objects) {
        dir += entry(at, static_cast<std::int64_t>(o.records.size()), o.name, o.flags, o.user);
        data += o.records;
        at += static_cast<std::int64_t>(o.records.size());
        // An object with flag 0x20 keeps its entry and its bytes and still counts in entries, but
        // not in live.
        if (!(o.flags & 0x20)) ++live;
    }
    return header(major, minor, live, static_cast<int>(objects.size()), attrs, hflags) + dir +
           block + data;
}

// A temporary directory for one test, removed with everything in it.
struct TempDir {
    std::filesystem::path path;
    TempDir() {
        // mkdtemp replaces the X's in place, so the template has to be a writable array and not a
        // string literal.
        char tmpl[] = "/tmp/twlibtestXXXXXX";
        path = mkdtemp(tmpl);
    }
    ~TempDir() { std::filesystem::remove_all(path); }
    std::string file(const std::string& name) const { return (path / name).string(); }
    std::string write(const std::string& name, const Bytes& bytes) const {
        // The temporary stream is destroyed at the end of this statement, so the bytes are flushed
        // before the path is returned. An existing file is replaced, and a subdirectory in name
        // must already be there.
        std::ofstream(file(name), std::ios::binary) << bytes;
        return file(name);
    }
    std::string read(const std::string& name) const {
        std::ifstream in(file(name), std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
};

} // namespace emit
