// The 3.05 form loader and saver against golden forms.
#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <fstream>

#include "kit/library/placing.h"
#include "kit/platform/fault.h"
#include "kit/platform/files.h"
#include "lib205up/form305.h"
#include "lib205up/rollback.h"
#include "tests/lib205up/fixtures.h"

using namespace fx;

namespace {

FmClock new_year_2026() {
    return {2026, 1, 1, 12, 0, 0};
}

struct ClockScope {
    ClockScope() { fm_clock = new_year_2026; }
    ~ClockScope() {
        fm_clock = [] { return FmClock{}; };
    }
};

// A 3.05 library open for update, with the form of each name loadable.
struct Lib3 {
    TempDir dir;
    LbHandle* h = nullptr;
    std::string path;
    explicit Lib3(const std::vector<Object>& objects) {
        path = dir.write("LIB.TWD", library(3, 0, objects));
        h = lb_handle_new(path.c_str());
        std::int16_t st;
        EXPECT_EQ(lb_open(LB_UPDATE, &st, h), 1);
    }
    ~Lib3() {
        lb_dircache_forget(h);
        std::int16_t st;
        if (h->stream) lb_close(h, &st);
        lb_handle_free(h);
    }
    std::unique_ptr<FmForm> load(const char* name, std::int16_t* st) {
        std::int32_t length;
        std::uint16_t flags;
        if (!lb_seekobj(name, "", LB_SEEK_PLAIN, &length, &flags, h, st)) return nullptr;
        return fm_libload(h, st);
    }
    Bytes bytes() { return dir.read("LIB.TWD"); }
    // The stored records of the object in entry `slot`.
    Bytes object(int slot) {
        const Bytes b = bytes();
        const auto* p = reinterpret_cast<const std::uint8_t*>(b.data()) + 70 + 40 * slot;
        return b.substr(lb_le32(p + 6), lb_le32(p + 10));
    }
};

Field plain_field(int order, const std::string& picture = "") {
    Field f;
    f.order = order;
    f.flags = 0;
    f.further = 0;
    f.name = "f";
    f.g18 = "";
    f.r1 = "";
    f.picture = picture;
    return f;
}

Bytes field_item(const Item& i, int order, int type = 2, std::int64_t flags = 0) {
    Field f = plain_field(order);
    f.type = type;
    f.flags = flags;
    return item_hdr(i) + field(f, true) + value_rec("XXXX");
}

Item at(int kind, int top, int left, int children = 0, int flags = 0, int number = 0,
        int parent = 0) {
    Item i;
    i.kind = kind;
    i.top = i.bottom = top;
    i.left = left;
    i.right = left + 9;
    i.children = children;
    i.flags = flags;
    i.number = number;
    i.parent = parent;
    return i;
}

Form form_g(int items, int fields) {
    Form f;
    f.name = "G";
    f.items = items;
    f.fields = fields;
    f.text = f.title = f.r1 = f.r3 = f.link1 = "";
    return f;
}

// A form as the copy pass leaves it: nested items, no item numbers.
Bytes tree_form() {
    Region r;
    r.name = "r";
    r.order = 3;
    Item rg = at(5, 12, 2, 3);
    rg.bottom = 16;
    rg.right = 40;
    return opening305("G") + geometry(Geometry{}) + form305(form_g(12, 4)) + message_window() +
           field_item(at(1, 10, 5), 1) +                                     // a field
           item_hdr(at(6, 3, 3, 2)) + field_item(at(1, 4, 4), 2) +           // a radio group
           field_item(at(1, 5, 4), 0) +                                      //   of two
           item_hdr(at(2, 8, 1)) + text_rec("Label") +                       // a text
           item_hdr(at(3, 2, 1)) +                                           // a line
           item_hdr(rg) + region(r) + field_item(at(1, 12, 30, 0, 0x4), 0) + // a region
           field_item(at(1, 12, 10, 0, 0x4), 0) + field_item(at(1, 12, 20, 0, 0x4), 0) +
           item_hdr(at(4, 1, 1)) + // a box
           item_hdr(at(9, 0, 0)) + // another kind
           trailer();
}

Bytes saved_item(Item i, int number, int parent, int order, bool field_kind = true) {
    i.number = number;
    i.parent = parent;
    if (!field_kind) return item_hdr(i);
    Field f = plain_field(order);
    f.g6 = 4;
    f.flags = 0x20000; // uniform picture of type symbols
    return item_hdr(i) + field(f, true) + value_rec("XXXX");
}

TEST(FormSave, NumbersFlattensOrdersAndGroupsTheItems) {
    ClockScope clock;
    Lib3 lib({{"G", tree_form()}});
    std::int16_t st;
    auto form = lib.load("G", &st);
    ASSERT_TRUE(form) << st;
    ASSERT_EQ(fm_libsave(form.get(), 0, &st), 1) << st;
    Form f = form_g(11, 4);
    f.f6 = 4;
    f.text_pool = 2 + 9 + 11 + 6 * 7 + 2; // name, message title, text width, fields, region
    f.routine_pool = 0;
    f.data_size = 3 * 5; // three fields outside the region, pictures of 4
    f.date = 2461042;
    f.time = 12 * 3600;
    Region r;
    r.name = "r";
    r.order = 3;
    Item rg = at(5, 12, 2, 3);
    rg.bottom = 16;
    rg.right = 40;
    rg.number = 7;
    const Bytes want = opening305("G") + geometry(Geometry{}) + form305(f) + message_window() +
                       saved_item(at(3, 2, 1), 6, 0, 0, false) +
                       saved_item(at(4, 1, 1), 11, 0, 0, false) + item_hdr([] {
                           Item t = at(2, 8, 1);
                           t.number = 5;
                           return t;
                       }()) +
                       text_rec("Label") + saved_item(at(1, 5, 4, 0, 0x80), 4, 0, 0) +
                       saved_item(at(1, 10, 5), 1, 0, 1) +
                       saved_item(at(1, 4, 4, 0, 0x80), 3, 0, 2) + item_hdr(rg) + region([&] {
                           Region x = r;
                           x.order = 3;
                           return x;
                       }()) +
                       saved_item(at(1, 12, 10, 0, 0x4), 9, 7, 0) +
                       saved_item(at(1, 12, 20, 0, 0x4), 10, 7, 0) +
                       saved_item(at(1, 12, 30, 0, 0x4), 8, 7, 0) +
                       saved_item(at(9, 0, 0), 12, 0, 0, false) + trailer();
    EXPECT_TRUE(lib.object(0) == want) << first_diff(lib.object(0), want);
    EXPECT_FALSE(std::filesystem::exists(lib.dir.file("LIB.rb")));
    // Loaded again, the form keeps its records; the items are numbered in their new order
    // once, and from then on every save gives the same bytes.
    Bytes saves[2];
    for (Bytes& s : saves) {
        auto again = lib.load("G", &st);
        ASSERT_TRUE(again) << st;
        ASSERT_EQ(fm_libsave(again.get(), 0, &st), 1) << st;
        s = lib.object(0);
    }
    EXPECT_EQ(saves[0].size(), want.size());
    EXPECT_TRUE(saves[1] == saves[0]) << first_diff(saves[1], saves[0]);
    // The second save differs from the first only in the item numbers (now 1, 2, ... in the
    // stored order) and in the grouped flag of the former radio group's fields, which the
    // loader clears and no kind-6 item sets again; every other byte stays.
    rg.number = 7;
    Bytes second = opening305("G") + geometry(Geometry{}) + form305(f) + message_window() +
                   saved_item(at(3, 2, 1), 1, 0, 0, false) +
                   saved_item(at(4, 1, 1), 2, 0, 0, false) + item_hdr([] {
                       Item t = at(2, 8, 1);
                       t.number = 3;
                       return t;
                   }()) +
                   text_rec("Label") + saved_item(at(1, 5, 4), 4, 0, 0) +
                   saved_item(at(1, 10, 5), 5, 0, 1) + saved_item(at(1, 4, 4), 6, 0, 2) +
                   item_hdr(rg) + region(r) + saved_item(at(1, 12, 10, 0, 0x4), 8, 7, 0) +
                   saved_item(at(1, 12, 20, 0, 0x4), 9, 7, 0) +
                   saved_item(at(1, 12, 30, 0, 0x4), 10, 7, 0) +
                   saved_item(at(9, 0, 0), 11, 0, 0, false) + trailer();
    EXPECT_TRUE(saves[0] == second) << first_diff(saves[0], second);
}

// Loads and saves a form with one field item; the field record after the save.
FmRecord save_field(int type, const std::string& picture, std::int64_t flags, int* data_size,
                    const Bytes& extra = {}) {
    ClockScope clock;
    Field fl = plain_field(0);
    fl.type = type;
    fl.flags = flags;
    const Bytes form = opening305("G") + geometry(Geometry{}) + form305(form_g(1, 1)) +
                       message_window() + item_hdr(at(1, 2, 2)) + field(fl, true) +
                       value_rec(picture) + extra + trailer();
    Lib3 lib({{"G", form}});
    std::int16_t st;
    auto f = lib.load("G", &st);
    EXPECT_TRUE(f) << st;
    if (!f) return {};
    EXPECT_EQ(fm_libsave(f.get(), 0, &st), 1) << st;
    *data_size = f->form.get(fm_fields().f_data_size);
    return *f->items[0]->find(-11);
}

TEST(FormSave, DataLengthAndPictureBits) {
    struct Row {
        int type;
        const char* picture;
        std::int64_t flags;
        int g6;
        std::int64_t bits;
        int data;
    } rows[] = {
        {2, "XXX-999", 0, 7, 0x100000, 8},
        {2, "XXX-999", 0x2000, 6, 0x100000 | 0x2000, 8},
        {1, "!!XX", 0, 10, 0x20000, 5}, // Character has a fixed size: G6 stays
        {1, "X9", 0, 10, 0, 3},
        {2, "@@9@", 0x120000, 4, 0x20000, 5},
        {5, "999", 0x100000, 10, 0x20000, 4},
        {22, "XX-X", 0x100000, 10, 0x100000, 5}, // no type entry: G6 and bits as stored
    };
    const FmFields& F = fm_fields();
    for (const Row& r : rows) {
        int data = 0;
        const FmRecord fld = save_field(r.type, r.picture, r.flags, &data);
        if (fld.mem.empty()) continue;
        EXPECT_EQ(fld.get(F.g_length), r.g6) << r.picture << " type " << r.type;
        EXPECT_EQ(fld.get(F.g_flags), r.bits) << r.picture << " type " << r.type;
        EXPECT_EQ(data, r.data) << r.picture << " type " << r.type;
    }
    // A toggle field's data length is its longer text, except for a check box.
    int data = 0;
    save_field(2, "XX", 0, &data, toggle(1, 2, "Yes", "Maybe"));
    EXPECT_EQ(data, 6);
    save_field(13, "X", 0, &data, toggle(1, 2, "Yes", "Maybe"));
    EXPECT_EQ(data, 2);
}

TEST(FormSave, FieldOrderFollowsTheOptionKey) {
    ClockScope clock;
    struct Row {
        std::int64_t options;
        std::vector<int> tops; // tops of the fields after the save, in item order
    } rows[] = {
        {0, {7, 3, 5}},    // by field order number: 0, 1, 2
        {0x10, {3, 5, 7}}, // by row then column
        {0x8, {5, 7, 3}},  // by column then row
    };
    for (const Row& r : rows) {
        Form f = form_g(3, 3);
        f.options = r.options;
        const Bytes form = opening305("G") + geometry(Geometry{}) + form305(f) + message_window() +
                           field_item(at(1, 3, 20), 1) + field_item(at(1, 5, 2), 2) +
                           field_item(at(1, 7, 10), 0) + trailer();
        Lib3 lib({{"G", form}});
        std::int16_t st;
        auto loaded = lib.load("G", &st);
        ASSERT_TRUE(loaded);
        ASSERT_EQ(fm_libsave(loaded.get(), 0, &st), 1);
        std::vector<int> tops;
        for (auto& it : loaded->items) {
            tops.push_back(it->header.get(fm_fields().i_top));
            EXPECT_EQ(it->find(-11)->get(fm_fields().g_order), static_cast<int>(tops.size()) - 1);
        }
        EXPECT_EQ(tops, r.tops) << r.options;
        EXPECT_EQ(loaded->form.get(fm_fields().f_f6), 3);
        EXPECT_EQ(loaded->form.get(fm_fields().f_options), r.options); // put back
    }
}

TEST(FormLoad, RecountsTidiesAndWidens) {
    Form f = form_g(3, 2);
    f.options = 0x1 | 0x2 | 0x4 | 0x400 | 0x200;
    Geometry g;
    g.vrows = 40;
    g.vcols = 100;
    // A bordered region: a field on its border is a field of the form, not a column.
    Item rg = at(5, 10, 10, 2);
    rg.bottom = 14;
    rg.right = 50;
    rg.style = 1;
    const Bytes records =
        opening305("G") + geometry(g) + form305(f) + message_window() + rec(-23, Bytes(20, '\1')) +
        rec(-22, i16(3) + u8(1) + u8(2)) + doc7(0) + doc17("kept") + item_hdr(rg) +
        region(Region{}) + field_item(at(1, 11, 12, 0, 0x80), 0) + item_hdr(at(1, 12, 10)) +
        field(plain_field(1), true) + value_rec("XX") + toggle(3, 4, "a", "b") + trailer();
    Lib3 lib({{"G", records}});
    std::int16_t st;
    auto form = lib.load("G", &st);
    ASSERT_TRUE(form) << st;
    const FmFields& F = fm_fields();
    EXPECT_EQ(form->form.get(F.f_options), 0x1 | 0x2 | 0x200);
    EXPECT_TRUE(form->rec23 && form->rec22 && form->doc && form->doc_text);
    ASSERT_EQ(form->items.size(), 1u);
    const FmItem& region = *form->items[0];
    EXPECT_EQ(region.columns, 1);
    EXPECT_EQ(region.children[0]->header.get(F.i_flags), 0);
    EXPECT_EQ(region.children[1]->header.get(F.i_right), 19 + 3 + 4 - 1);
    EXPECT_EQ(form->window.flags, 0x2000u | 0x4000u);
    EXPECT_EQ(form->window.hextent, 99);
    EXPECT_EQ(form->window.vextent, 39);
    // The field count that does not add up fails the load.
    Form wrong = form_g(1, 2);
    Lib3 bad({{"G", opening305("G") + geometry(Geometry{}) + form305(wrong) + message_window() +
                        field_item(at(1, 2, 2), 0) + trailer()}});
    EXPECT_FALSE(bad.load("G", &st));
    EXPECT_EQ(st, LB_E_BADREC);
}

TEST(FormSave, RoundTripKeepsOptionalRecordsAndAStretchedToggle) {
    ClockScope clock;
    Form f = form_g(1, 1);
    const Bytes records = opening305("G") + geometry(Geometry{}) + form305(f) + message_window() +
                          rec(-23, Bytes(20, '\1')) + rec(-22, i16(3) + u8(1) + u8(2)) + doc7(5) +
                          doc17("notes") + item_hdr(at(1, 2, 2)) + field(plain_field(0), true) +
                          value_rec("XX") + toggle(3, 4, "a", "b") + trailer();
    Lib3 lib({{"G", records}});
    std::int16_t st;
    auto form = lib.load("G", &st);
    ASSERT_TRUE(form);
    ASSERT_EQ(fm_libsave(form.get(), 0, &st), 1);
    const Bytes once = lib.object(0);
    // The stored right column does not carry the toggle's widening.
    EXPECT_NE(once.find(item_hdr(at(1, 2, 2)).substr(0, 14)), Bytes::npos);
    EXPECT_NE(once.find(doc17("notes")), Bytes::npos);
    auto again = lib.load("G", &st);
    ASSERT_TRUE(again);
    ASSERT_EQ(fm_libsave(again.get(), 0, &st), 1);
    EXPECT_TRUE(lib.object(0) == once);
}

TEST(FormSave, SaveDateIsTheTrueJulianDay) {
    EXPECT_EQ(fm_julian(2000, 1, 1), 2451545);
    EXPECT_EQ(fm_julian(2026, 1, 1), 2461042);
    EXPECT_EQ(fm_julian(1991, 1, 1), 2448258);
}

TEST(FormSave, SumsThatDoNotFitFailBeforeAnythingIsWritten) {
    ClockScope clock;
    const int n = 400; // 400 field items with an 81-character marked text: over 32767
    Bytes items;
    for (int i = 0; i < n; ++i) {
        Field fl = plain_field(i);
        fl.g19 = std::string(81, 'x');
        items += item_hdr(at(1, 2, 2)) + field(fl, true) + value_rec("X");
    }
    Lib3 lib({{"G", opening305("G") + geometry(Geometry{}) + form305(form_g(n, n)) +
                        message_window() + items + trailer()}});
    const Bytes before = lib.bytes();
    std::int16_t st;
    auto form = lib.load("G", &st);
    ASSERT_TRUE(form) << st;
    const std::int32_t date = form->form.get(fm_fields().f_date);
    EXPECT_EQ(fm_libsave(form.get(), 0, &st), 0);
    EXPECT_EQ(st, LB_E_TOOLONG);
    EXPECT_TRUE(lib.bytes() == before);
    EXPECT_EQ(form->form.get(fm_fields().f_date), date);
}

TEST(FormLoad, ItemsNestedTooDeeplyFailTheLoad) {
    // Lines each holding the next: stored nesting far deeper than any form has.
    const int depth = 100000;
    Bytes chain;
    for (int i = 0; i < depth; ++i)
        chain += item_hdr(at(3, 2, 2, i + 1 < depth ? 1 : 0));
    Lib3 lib({{"G", opening305("G") + geometry(Geometry{}) + form305(form_g(1, 0)) +
                        message_window() + chain + trailer()}});
    std::int16_t st;
    EXPECT_FALSE(lib.load("G", &st));
    EXPECT_EQ(st, LB_E_BADREC);
}

int depth_of(const FmItems& items) {
    int d = 0;
    for (const auto& it : items)
        d = std::max(d, 1 + depth_of(it->children));
    return d;
}

TEST(FormLoad, ItemNumbersNestNoDeeperThanAFormMay) {
    // Each line names the one before as its parent: rebuilt as given, a chain of 40.
    const int n = 40;
    Bytes lines;
    for (int i = 1; i <= n; ++i)
        lines += item_hdr(at(3, i, 2, 0, 0, i, i - 1));
    Lib3 lib({{"G", opening305("G") + geometry(Geometry{}) + form305(form_g(n, 0)) +
                        message_window() + lines + trailer()}});
    std::int16_t st;
    auto form = lib.load("G", &st);
    ASSERT_TRUE(form) << st;
    EXPECT_EQ(depth_of(form->items), kFmMaxDepth);
    ClockScope clock;
    ASSERT_EQ(fm_libsave(form.get(), 0, &st), 1) << st;
    EXPECT_EQ(form->form.get(fm_fields().f_items), n);
}

TEST(FormSave, TheDataSizeOfAWindowIsNeitherStoredNorChecked) {
    ClockScope clock;
    // 125 fields with 255-character pictures and 800 with none: a data size of 32,800, and
    // pools that fit.
    Bytes items;
    for (int i = 0; i < 925; ++i) {
        Field fl = plain_field(i);
        fl.name = "";
        items += item_hdr(at(1, 2, 2)) + field(fl, true) +
                 value_rec(i < 125 ? std::string(255, 'X') : std::string());
    }
    for (int kind : {3, 1}) {
        Form f = form_g(925, 925);
        f.kind = kind;
        f.data_size = 77;
        Lib3 lib({{"G", opening305("G") + geometry(Geometry{}) + form305(f) + message_window() +
                            items + trailer()}});
        std::int16_t st;
        auto form = lib.load("G", &st);
        ASSERT_TRUE(form) << st;
        const int ok = fm_libsave(form.get(), 0, &st);
        if (kind == 3) {
            EXPECT_EQ(ok, 1) << st;
            EXPECT_EQ(form->form.get(fm_fields().f_data_size), 77);
        } else {
            EXPECT_EQ(ok, 0);
            EXPECT_EQ(st, LB_E_TOOLONG);
        }
    }
}

// The stored records of the live object `name` in a file image.
Bytes object_named(const Bytes& file, const std::string& name) {
    const auto* p = reinterpret_cast<const std::uint8_t*>(file.data());
    const int entries = lb_le16(p + 12);
    for (int i = 0; i < entries; ++i) {
        const std::uint8_t* e = p + 70 + 40 * i;
        if ((lb_le16(e + 34) & 0x20) || lb_le16(e + 16) != name.size() ||
            file.compare(70 + 40 * i + 18, name.size(), name) != 0)
            continue;
        return file.substr(lb_le32(e + 6), lb_le32(e + 10));
    }
    return "(missing)";
}

// A save that fails at any write leaves every object as it was (a moved form's appended bytes
// aside) and no rollback file.
TEST(FormSave, AFailedSaveIsRolledBack) {
    ClockScope clock;
    const Bytes a = form_object("A", true), g = form_object("G", true);
    struct Case {
        const char* what;
        std::vector<Object> objects;
        bool grow;
    } cases[] = {
        {"in place", {{"A", a}, {"G", g}}, false},
        {"moved to a free entry", {{"A", a}, {"G", g}, {"", Bytes(), 0x20}}, true},
        {"moved after a repack", {{"A", a}, {"G", g}}, true},
    };
    for (const Case& c : cases) {
        int failures = 0;
        for (int nth = 1;; ++nth) {
            Lib3 lib(c.objects);
            const Bytes before = lib.bytes();
            std::int16_t st;
            auto form = lib.load("G", &st);
            ASSERT_TRUE(form);
            if (c.grow)
                lb_settext(form->form.mem.data(), form->form.desc(), fm_fields().f_title,
                           "A much longer window title");
            plat::fault_set(plat::FileOp::write, nth, EIO);
            const int ok = fm_libsave(form.get(), 0, &st);
            plat::fault_clear();
            if (ok) break;
            ++failures;
            const Bytes after = lib.bytes();
            EXPECT_TRUE(object_named(after, "G") == g) << c.what << " " << nth;
            EXPECT_TRUE(object_named(after, "A") == a) << c.what << " " << nth;
            EXPECT_EQ(lb_le16(reinterpret_cast<const std::uint8_t*>(after.data()) + 10), 2);
            if (!c.grow) {
                EXPECT_TRUE(after == before) << c.what << " " << first_diff(after, before);
            }
            EXPECT_FALSE(std::filesystem::exists(lib.dir.file("LIB.rb"))) << c.what << nth;
        }
        EXPECT_GT(failures, 5) << c.what;
    }
}

TEST(Rollback, AnUnmarkedFileChangesNothing) {
    Lib3 lib({{"A", form_object("A", true)}});
    std::int16_t st;
    ASSERT_EQ(rb_begin(RB_REPLACE, "A", lib.h, &st), 1);
    std::filesystem::resize_file(rb_name(lib.h), std::filesystem::file_size(rb_name(lib.h)) - 1);
    const Bytes before = lib.bytes();
    EXPECT_EQ(rb_undo(lib.h, 1), RB_UNMARKED);
    EXPECT_TRUE(lib.bytes() == before);
    rb_delete(lib.h);
    EXPECT_EQ(rb_undo(lib.h, 1), RB_NO_FILE);
}

// The rollback file's name is the program's own: a file named like it in another case is
// neither written nor read nor removed.
TEST(Rollback, AFileNamedLikeTheRollbackFileInAnotherCaseIsLeftAlone) {
    Lib3 lib({{"A", form_object("A", true)}});
    lib.dir.write("lib.RB", "another file");
    std::int16_t st;
    ASSERT_EQ(rb_begin(RB_REPLACE, "A", lib.h, &st), 1);
    EXPECT_TRUE(std::filesystem::exists(lib.dir.file("LIB.rb")));
    rb_delete(lib.h);
    EXPECT_FALSE(std::filesystem::exists(lib.dir.file("LIB.rb")));
    EXPECT_EQ(rb_undo(lib.h, 1), RB_NO_FILE);
    EXPECT_EQ(lib.dir.read("lib.RB"), "another file");
}

TEST(Rollback, AGuardThatCannotBeWrittenFailsTheSave) {
    ClockScope clock;
    Lib3 lib({{"A", form_object("A", true)}});
    const Bytes before = lib.bytes();
    std::int16_t st;
    auto form = lib.load("A", &st);
    ASSERT_TRUE(form);
    const int opens = plat::fault_calls(plat::FileOp::open);
    plat::fault_set(plat::FileOp::open, 1, EACCES);
    EXPECT_EQ(fm_libsave(form.get(), 0, &st), 0);
    plat::fault_clear();
    (void)opens;
    EXPECT_EQ(st, LB_E_TEMPFILE);
    EXPECT_TRUE(lib.bytes() == before);
    EXPECT_FALSE(std::filesystem::exists(rb_name(lib.h)));
}

TEST(Rollback, ASlotTakenByAnotherFormGetsTheFormAddedAnew) {
    const Bytes b = form_object("B", true);
    Lib3 lib({{"A", form_object("A", true)}, {"B", b}, {"C", form_object("C", true)}});
    std::int16_t st;
    ASSERT_EQ(rb_begin(RB_REPLACE, "B", lib.h, &st), 1);
    std::int32_t length;
    std::uint16_t flags;
    ASSERT_EQ(lb_seekobj("B", "", LB_SEEK_CHECKOUT, &length, &flags, lib.h, &st), 1);
    // No free entry: the directory grows and C moves into B's old slot.
    ASSERT_EQ(lb_replace("B", "", length + 50, flags, 1, lib.h, &st), 1);
    EXPECT_EQ(rb_undo(lib.h, 1), LB_OK);
    const Bytes after = lib.bytes();
    EXPECT_TRUE(object_named(after, "B") == b);
    EXPECT_EQ(lb_le16(reinterpret_cast<const std::uint8_t*>(after.data()) + 10), 3);
    // Added anew, B stays checked out while the kit keeps saved forms checked out.
    std::uint8_t e[LB_ENTRY_SIZE];
    int slot;
    lb_dircache_forget(lib.h);
    ASSERT_EQ(lb_findslot("B", "", lib.h, e, &slot, &st), 1);
    EXPECT_EQ(st, LB_OUT_MINE);
    EXPECT_EQ(slot, 2);
}

TEST(Rollback, AMovedFormGoesBackToItsSlot) {
    Lib3 lib({{"A", form_object("A", true)}, {"B", form_object("B", true)}, {"", Bytes(), 0x20}});
    const Bytes before = lib.bytes();
    std::int16_t st;
    ASSERT_EQ(rb_begin(RB_REPLACE, "B", lib.h, &st), 1);
    std::int32_t length;
    std::uint16_t flags;
    ASSERT_EQ(lb_seekobj("B", "", LB_SEEK_CHECKOUT, &length, &flags, lib.h, &st), 1);
    ASSERT_EQ(lb_replace("B", "", length + 50, flags, 1, lib.h, &st), 1);
    const Bytes junk(30, 'j');
    plat::dos_write(lib.h->stream, junk.data(), junk.size());
    // The entry moved to the free slot; the old slot is free.
    EXPECT_EQ(lb_le16(reinterpret_cast<const std::uint8_t*>(lib.bytes().data()) + 70 + 40 + 34),
              0x20);
    EXPECT_EQ(rb_undo(lib.h, 1), LB_OK);
    // B is back in its slot with its records; the slot the save took is a zeroed free entry;
    // the appended bytes stay behind the old end.
    Bytes want = before;
    want.replace(70 + 80 + 6, 4, i32(0));
    const Bytes after = lib.bytes();
    EXPECT_TRUE(after.substr(0, before.size()) == want) << first_diff(after, want);
    EXPECT_GT(after.size(), before.size());
}

// An added form's entry is freed and the live count put back, and the undo reaches the file
// even through a handle whose flushes are deferred (the rollback file goes right after).
TEST(Rollback, AnAddedFormIsFreedAndTheUndoReachesTheFile) {
    Lib3 lib({{"A", form_object("A", true)}, {"B", form_object("B", true)}, {"", Bytes(), 0x20}});
    lb_set_private(lib.h);
    const Bytes before = lib.bytes();
    std::int16_t st;
    ASSERT_EQ(rb_begin(RB_ADD, "N", lib.h, &st), 1);
    ASSERT_EQ(lb_append("N", "", 100, 0, 1, lib.h, &st), 1) << st;
    const Bytes junk(100, 'j');
    plat::dos_write(lib.h->stream, junk.data(), junk.size());
    ASSERT_EQ(plat::dos_flush(lib.h->stream), 0);
    ASSERT_EQ(lb_le16(reinterpret_cast<const std::uint8_t*>(lib.bytes().data()) + 10), 3);
    EXPECT_EQ(rb_undo(lib.h, 1), LB_OK);
    Bytes want = before;
    want.replace(70 + 80 + 6, 4, i32(0));
    const Bytes after = lib.bytes();
    EXPECT_TRUE(after.substr(0, before.size()) == want) << first_diff(after, want);
}

// The rollback file's bytes, by operation: name, live count, code, what the code names, the
// saved bytes and the completion mark.
TEST(Rollback, TheFileLayoutByOperation) {
    const Bytes b = form_object("B", true);
    Lib3 lib({{"A", form_object("A", true)}, {"B", b}});
    const Bytes file = lib.bytes();
    const Bytes head =
        i16(static_cast<int>(lib.path.size()) + 1) + lib.path + std::string(1, '\0') + i16(2);
    const Bytes mark("TWD_ROLLBACK", 13);
    const std::size_t attrs = 70 + 40 * 2;
    struct Case {
        int code;
        const char* name;
        Bytes want;
    } cases[] = {
        {RB_REPLACE, "B", head + i16(0x21) + i16(1) + file.substr(70 + 40 + 6, 34) + b + mark},
        {RB_ADD, "NEWFORM", head + i16(0x31) + Bytes("NEWFORM\0\0\0\0\0\0\0\0\0", 16) + mark},
        {RB_ATTRS, nullptr, head + i16(0x11) + file.substr(attrs, 1314) + mark},
    };
    for (const Case& c : cases) {
        std::int16_t st;
        ASSERT_EQ(rb_begin(c.code, c.name, lib.h, &st), 1) << c.code;
        std::ifstream in(rb_name(lib.h), std::ios::binary);
        const Bytes got((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        EXPECT_TRUE(got == c.want) << c.code << ": " << first_diff(got, c.want);
        rb_delete(lib.h);
    }
}

} // namespace
