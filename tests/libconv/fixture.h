// Old-release libraries for the converter's tests, each with the library the conversion must
// make of it, both written byte by byte from the format's rules (tests/library/emit.h), and a
// test base with a scratch directory, a fresh kit and fault injection cleared.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "kit/display/critical.h"
#include "kit/display/kit.h"
#include "kit/library/libcheck.h"
#include "kit/platform/fault.h"
#include "libconv/convert.h"
#include "libconv/errcheck.h"
#include "tests/library/emit.h"

namespace cvtest {

using emit::Bytes;

// One directory entry of an old library and what the conversion makes of its object.
struct Obj {
    std::string name;
    Bytes in;           // the object's records in the old library
    Bytes out;          // the records the converted library holds
    int flags = 0;      // entry flags (0x20 deleted)
    bool empty = false; // offset and length 0: the entry describes no object
    std::string user;
    int word = 0;
};

// The old library: header, directory, five filler bytes, the objects in reverse directory
// order with the attribute block between the first two, so that nothing is where a
// converted library has it.
inline Bytes old_library(const std::vector<Obj>& objs) {
    const std::int64_t dir_end = 70 + 40 * static_cast<std::int64_t>(objs.size());
    std::int64_t at = dir_end + 5;
    std::vector<std::int64_t> offset(objs.size(), 0);
    Bytes data = Bytes(5, '\xAA');
    std::int64_t attrs = 0;
    bool placed_attrs = false;
    for (std::size_t k = objs.size(); k-- > 0;) {
        if (objs[k].empty) continue;
        offset[k] = at;
        data += objs[k].in;
        at += static_cast<std::int64_t>(objs[k].in.size());
        if (!placed_attrs) {
            attrs = at;
            data += emit::attr_block();
            at += 1314;
            placed_attrs = true;
        }
    }
    if (!placed_attrs) {
        attrs = at;
        data += emit::attr_block();
    }
    Bytes dir;
    for (std::size_t k = 0; k < objs.size(); ++k) {
        const auto len = objs[k].empty ? 0 : static_cast<std::int64_t>(objs[k].in.size());
        dir += emit::entry(offset[k], len, objs[k].name, objs[k].flags, objs[k].user, objs[k].word);
    }
    return emit::header(1, 136, 0, static_cast<int>(objs.size()), attrs) + dir + data;
}

// The converted library: deleted entries dropped (an empty one is kept whatever its flags),
// the attribute block at 70 + 40 x entries, the objects packed in directory order behind it.
inline Bytes converted_library(const std::vector<Obj>& objs) {
    int entries = 0, live = 0;
    for (const Obj& o : objs) {
        if (o.empty) {
            ++entries;
        } else if (!(o.flags & 0x20)) {
            ++entries;
            ++live;
        }
    }
    const std::int64_t attrs = 70 + 40 * entries;
    std::int64_t at = attrs + 210 + 210 + 894;
    Bytes dir, data;
    for (const Obj& o : objs) {
        if (o.empty) {
            dir += emit::entry(0, 0, o.name, o.flags, o.user, o.word);
        } else if (!(o.flags & 0x20)) {
            dir += emit::entry(at, static_cast<std::int64_t>(o.out.size()), o.name, o.flags, o.user,
                               o.word);
            data += o.out;
            at += static_cast<std::int64_t>(o.out.size());
        }
    }
    return emit::header(2, 2, live, entries, attrs) + dir + emit::attr_block() + data;
}

inline Obj same(const std::string& name, const Bytes& records, int flags = 0) {
    Obj o;
    o.name = name;
    o.in = o.out = records;
    o.flags = flags;
    return o;
}

// A form with every record kind a form's sequence holds; its three scroll regions: one whose
// flags say "no dialog" (value 0), two that ask, answered with `a1` and `a2`.
inline Obj every_kind(int a1, int a2) {
    auto body = [](const Bytes& r1, const Bytes& r2, const Bytes& r3) {
        using namespace emit;
        return form_start("F_ALL", false, 5) + form_doc() + form_doc_text("about the form") +
               item(1) + field_rec(false) + value_rec("v") + choice_list() + range() + toggle() +
               item_doc("help") + item(2) + text_rec("Label:") + item(5) + r1 + item(5) + r2 +
               item(5) + r3 + trailer();
    };
    Obj o;
    o.name = "F_ALL";
    o.in =
        body(emit::scroll_region(0x3B, 99, "rgn_fixed"), emit::scroll_region(0xFE, 5, "rgn_asked"),
             emit::scroll_region(0x46, -3, "rgn_two"));
    o.out =
        body(emit::scroll_region(0x00, 0, "rgn_fixed"), emit::scroll_region(0xC4, a1, "rgn_asked"),
             emit::scroll_region(0x44, a2, "rgn_two"));
    return o;
}

// A menu whose texts are stored in forms that decode but are not canonical: a count past the
// NUL with bytes behind it, and a count of 0.
inline Obj odd_strings() {
    using namespace emit;
    Obj o;
    o.name = "M_TWO";
    o.in = form_start("M_TWO", false, 2) + item(2) + rec(-10, cstr_raw(8, Bytes("Hi\0junk\0", 8))) +
           item(2) + rec(-10, cstr_raw(0, "")) + trailer();
    o.out = form_start("M_TWO", false, 2) + item(2) + text_rec("Hi") + item(2) + text_rec("") +
            trailer();
    o.flags = 0x40; // checked out: kept as it is
    o.user = "ABC";
    o.word = 7;
    return o;
}

inline Obj empty_entry(const std::string& name, int flags = 0) {
    Obj o;
    o.name = name;
    o.empty = true;
    o.flags = flags;
    return o;
}

// The library of the golden test: an object of every kind, a deleted one, two entries that
// describe no object (one of them flagged deleted), and one with odd strings.
inline std::vector<Obj> golden_objects(int a1 = 111, int a2 = 222) {
    return {every_kind(a1, a2), same("F_GONE", emit::form_object("F_GONE", false), 0x20),
            empty_entry("EMPTY"), empty_entry("EMPTY_DEL", 0x20), odd_strings()};
}

inline int problems(const Bytes& lib, std::string* text) {
    std::vector<LbProblem> found;
    const int n = lb_check(reinterpret_cast<const std::uint8_t*>(lib.data()), lib.size(), &found);
    for (const LbProblem& p : found)
        if (!p.info) *text += std::to_string(p.offset) + ": " + p.text + "\n";
    return n;
}

// Files in a directory, by name.
inline std::vector<std::string> listing(const std::filesystem::path& dir) {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir))
        names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

class ConvTest : public ::testing::Test {
  protected:
    void SetUp() override {
        kit_test_start();
        plat::fault_clear();
        STATUS = -1;
        cv_rt_error = 0;
        cv_message_done();
        cv_bind(&slots);
    }
    void TearDown() override {
        plat::fault_clear();
        STATUS = -1;
        cv_message_done();
        kit_test_reset();
    }
    // The message the error check makes of what is pending ("" when nothing is).
    std::string message() {
        if (cv_check()) return "";
        std::string text = cv_message();
        cv_message_done();
        return text;
    }
    emit::TempDir dir;
    CvSlots slots;
};

} // namespace cvtest
