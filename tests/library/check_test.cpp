// Library verification: clean libraries of every version, and a planted fault of each kind.
#include <gtest/gtest.h>

#include "kit/library/libcheck.h"
#include "tests/library/emit.h"

using namespace emit;

namespace {

std::vector<LbProblem> check(const Bytes& b, int* errors) {
    std::vector<LbProblem> p;
    *errors = lb_check(reinterpret_cast<const std::uint8_t*>(b.data()), b.size(), &p);
    return p;
}

// Text for failure messages: one line per finding with its file offset, so a failing row shows
// everything the checker said.
std::string listing(const std::vector<LbProblem>& ps) {
    std::string s;
    for (const LbProblem& p : ps)
        s += std::to_string(p.offset) + (p.info ? " info: " : " error: ") + p.text + "\n";
    return s;
}

// Scroll region with a child field: 2.05 nesting.
Bytes region_form(bool e305) {
    // The second argument of item(5, 1) announces a child, after which the checker expects another
    // item header. The count of 3 in the form start covers the region, the field inside it and the
    // closing item of kind 4, so nested items count too.
    return form_start("R", e305, 3) + item(5, 1) +
           rec(-8, i16(0) + i16(0) + i16(1) + i16(1) + i16(5) + i16(20) + u8(1) + u8(0) + i16(7) +
                       cstr("reg") + cstr("") + cstr("") + i16(0) + cstr("") + cstr("") + cstr("") +
                       cstr("")) +
           item(1) + field_rec(e305) + value_rec("") + item(4) + trailer();
}

// Stricter than having no errors: even an information entry fails the test, so the generated
// objects must also follow the order the 3.05 saver uses.
TEST(Check, CleanLibrariesOfEveryVersion) {
    const struct {
        int major, minor;
        bool e305;
    } versions[] = {{1, 136, false}, {2, 2, false}, {3, 0, true}};
    for (const auto& v : versions) {
        // The e305 flag has to match the major version, because a record of the 3.05 layout inside
        // a 2.x library is itself an error, as the last row of the planted faults shows.
        const Bytes lib = library(v.major, v.minor,
                                  {{"A", form_object("A", v.e305)}, {"R", region_form(v.e305)}});
        int errors;
        const auto problems = check(lib, &errors);
        EXPECT_EQ(0, errors) << v.major << "." << v.minor << "\n" << listing(problems);
        EXPECT_TRUE(problems.empty()) << listing(problems);
    }
}

// Every row starts from a valid two-object library and spoils one thing, either by overwriting
// bytes in place or by rebuilding the library around a faulty object A. Offsets in the table are
// file positions, worked out from the sizes of the parts.
TEST(Check, FindsAPlantedFaultOfEachKind) {
    const Bytes a = form_object("A", false);
    const Bytes b = form_object("B", false);
    const Bytes good = library(2, 2, {{"A", a}, {"B", b}});
    // A 70-byte header, two directory entries of 40 bytes and the attribute block of 1314 bytes
    // put object A at 1464. B follows directly at 1464 plus the size of A.
    const std::int64_t data = 70 + 80 + 1314; // first object
    // Overwrites exactly as many bytes as it is given, so the file size and all later offsets stay
    // valid and only the patched field is wrong. The library is taken by value, which leaves the
    // good one intact for the next row.
    auto patch = [](Bytes bytes, std::size_t at, const Bytes& with) {
        bytes.replace(at, with.size(), with);
        return bytes;
    };
    // Object A with its records replaced, B unchanged, offsets recomputed.
    auto with_a = [&](const Bytes& records) { return library(2, 2, {{"A", records}, {"B", b}}); };
    // Entry of A one byte short, and pointing into B.
    Bytes short_entry = patch(good, 70 + 10, i32(static_cast<std::int64_t>(a.size()) - 1));
    // The length field lies 10 bytes into an entry, and A's entry is at 70. Ten bytes too many
    // make A claim the start of B, so the overlap is reported at B's first byte.
    Bytes overlap = patch(good, 70 + 10, i32(static_cast<std::int64_t>(a.size()) + 10));
    // B is the last object and its entry is at 110. One extra byte is enough to pass the end of
    // the file, and the finding is placed at the entry, not at the object.
    Bytes past_end = patch(good, 110 + 10, i32(static_cast<std::int64_t>(b.size()) + 1));
    const Bytes long_text = rec(-10, cstr_raw(255, std::string(255, 'x')));
    const struct {
        const char* what;
        Bytes lib;
        // A value of 0 means the position is not compared, so the "not a header" row, whose fault
        // really is at the start, is matched by its text alone. The "span" row expects the start
        // of the form trailer: that record takes 13 bytes, hence the size of A minus 13.
        std::int64_t offset;
        // Only a fragment of the expected message, which may stand anywhere in the text.
        const char* text;
    } rows[] = {
        {"signature", patch(good, 6, i16(0x1234)), 6, "wrong signature"},
        {"not a header", entry(0, 0, "X") + good, 0, "does not start with a library header"},
        {"version", patch(good, 8, u8(4)), 8, "unknown format version 4.2"},
        {"header length", patch(good, 2, i32(72)), 2, "header length 72"},
        {"header length short of its fields", patch(good, 2, i32(50)), 2, "header length 50"},
        {"entry length short of its fields", patch(good, 70 + 2, i32(6)), 70,
         "directory entry length 6, not 40"},
        {"entry count", patch(good, 12, i16(3)), 12, "counts 3 directory entries"},
        {"live count", patch(good, 10, i16(1)), 10, "counts 1 objects"},
        {"attribute block", patch(good, 70 + 80 + 210, i16(-19)), 70 + 80 + 210,
         "attribute block: record 2"},
        {"text too long", with_a(form_start("A", false, 1) + item(2) + long_text + trailer()),
         data + static_cast<std::int64_t>(form_start("A", false, 1).size() + 28),
         "text longer than its field"},
        {"unknown kind", with_a(form_start("A", false, 0) + rec(-30, "xx") + trailer()),
         data + static_cast<std::int64_t>(form_start("A", false, 0).size()),
         "unknown record kind -30"},
        {"record length",
         with_a(form_start("A", false, 0) + rec_len(-20, 20, raw("FM_END", 7) + zeros(7))), 0,
         "has length 20, its fields take 13"},
        {"missing message window",
         with_a(opening("A") + geometry() + form_rec("A", false, 0) + trailer()), 0,
         "expected a record of kind -6 (message_window), found kind -20"},
        {"item count", with_a(form_start("A", false, 5) + item(4) + trailer()), 0,
         "counts 5 items, the object has 1"},
        {"field without value",
         with_a(form_start("A", false, 1) + item(1) + field_rec(false) + trailer()), 0,
         "expected a record of kind -12"},
        {"missing child", with_a(form_start("A", false, 1) + item(4, 1) + trailer()), 0,
         "expected a record of kind -9 (item_header), found kind -20"},
        {"after trailer", with_a(form_start("A", false, 0) + trailer() + text_rec("x")), 0,
         "records after the form trailer"},
        {"span", short_entry, data + static_cast<std::int64_t>(a.size()) - 13,
         "do not span the entry's length"},
        {"overlap", overlap, data + static_cast<std::int64_t>(a.size()), "overlaps object \"A\""},
        {"past the end", past_end, 110, "runs past the end of the file"},
        {"3.05 item kind 6", library(3, 0, {{"A", form_start("A", true, 1) + item(6) + trailer()}}),
         0, "an item of kind 6 is stored"},
        {"3.05 documentation without its text",
         library(
             3, 0,
             {{"A", form_start("A", true, 0) +
                        rec(-7, cstr("") + cstr("") + cstr("") + cstr("") + i16(1)) + trailer()}}),
         0, "expected a record of kind -17"},
        {"3.05 memory-file field with a range record",
         library(3, 0,
                 {{"A", form_start("A", true, 1) + item(7) + field_rec(true) +
                            rec(-15, cstr("1") + cstr("9")) + trailer()}}),
         0, "found kind -15 (range)"},
        {"2.05 memory-file field with its value record",
         with_a(form_start("A", false, 1) + item(7) + field_rec(false) + value_rec("") + trailer()),
         0, "found kind -12 (field_value)"},
        {"2.05 record of the 3.05 layout", with_a(form_start("A", true, 0) + trailer()), 0,
         "record of kind -4 (form)"},
    };
    // One planted fault may lead to further findings, so a row passes as soon as one error has
    // both the expected text and the expected position. Information entries do not count as a
    // match.
    for (const auto& r : rows) {
        int errors;
        const auto problems = check(r.lib, &errors);
        bool found = false;
        for (const LbProblem& p : problems)
            found |= !p.info && p.text.find(r.text) != std::string::npos &&
                     (r.offset == 0 || p.offset == r.offset);
        EXPECT_TRUE(found) << r.what << ":\n" << listing(problems);
        // Checks the returned count apart from the list, so an error that is listed but not
        // counted would fail here.
        EXPECT_GT(errors, 0) << r.what;
    }
}

// The optional records each edition's loader accepts after an item header: a field's choice
// list, range, toggle and documentation, a memory-file field's choice list and documentation,
// in any order. The 3.05 saver's own order is only information.
TEST(Check, OptionalItemRecordsInAnyOrderTheLoaderAccepts) {
    // These four records have kinds -16, -15, -14 and -13. That is also the order the 3.05 saver
    // writes them in: choice list, range, toggle, documentation.
    const Bytes list =
        rec(-16, i16(1) + i16(2) + i16(5) + i16(20) + i16(0) + i16(0) + i16(0) + u8(0) + u8(1) +
                     u8(2) + u8(3) + u8(4) + u8(0) + cstr("List") + cstr("*SECTION") + cstr(""));
    const Bytes range = rec(-15, cstr("1") + cstr("9"));
    const Bytes toggle = rec(-14, i16(1) + i16(2) + u8(1) + u8(2) + cstr("Yes") + cstr("No"));
    const Bytes doc = rec(-13, cstr("doc"));
    const struct {
        const char* what;
        int major, minor;
        Bytes items; // after the form's start, with the item count
        // Must equal the number of item headers in the row, or the checker reports the item count
        // as an error. The last row has 2 because its closing item(4) counts as well.
        int count;
        // True only for 3.05 rows. The 2.05 field with its records fully reversed expects no note,
        // since the saver's order is not applied to that edition.
        bool saver_info; // the 3.05 saver writes these records in another order
    } rows[] = {
        {"2.05 memory-file field with a choice list", 2, 2, item(7) + field_rec(false) + list + doc,
         1, false},
        {"1/136 memory-file field with a choice list", 1, 136, item(7) + field_rec(false) + list, 1,
         false},
        {"2.05 memory-file field, documentation first", 2, 2,
         item(7) + field_rec(false) + doc + list, 1, false},
        {"2.05 field, optional records in another order", 2, 2,
         item(1) + field_rec(false) + value_rec("") + doc + toggle + range + list, 1, false},
        {"3.05 field, optional records in the saver's order", 3, 0,
         item(1) + field_rec(true) + value_rec("") + list + range + toggle + doc, 1, false},
        {"3.05 field, optional records in another order", 3, 0,
         item(1) + field_rec(true) + value_rec("") + doc + range + list, 1, true},
        {"3.05 memory-file field, documentation before its choice list", 3, 0,
         item(7) + field_rec(true) + doc + list + item(4), 2, true},
    };
    for (const auto& r : rows) {
        const bool e305 = r.major == 3;
        const Bytes lib = library(r.major, r.minor,
                                  {{"A", form_start("A", e305, r.count) + r.items + trailer()}});
        int errors;
        const auto problems = check(lib, &errors);
        EXPECT_EQ(0, errors) << r.what << "\n" << listing(problems);
        // Counts only the notes about order. A library gets a single note however many records are
        // displaced: documentation, range, choice list is the reverse of the saver's order and
        // still expects 1.
        int order_notes = 0;
        for (const LbProblem& p : problems)
            order_notes += p.info && p.text.find("not in the order the 3.05 saver writes them") !=
                                         std::string::npos;
        EXPECT_EQ(r.saver_info ? 1 : 0, order_notes) << r.what << "\n" << listing(problems);
    }
}

TEST(Check, UnusedBytesAreInformation) {
    // A deleted entry's object stays in place; bytes after the last object too.
    const Bytes lib =
        library(2, 2, {{"A", form_object("A", false)}, {"OLD", form_object("OLD", false), 0x20}}) +
        "pad";
    int errors;
    const auto problems = check(lib, &errors);
    EXPECT_EQ(0, errors) << listing(problems);
    // Both entries take their 40 bytes although the second is flagged deleted, so the first object
    // still starts at 1464 and the deleted one right behind it.
    const std::int64_t old_at =
        70 + 80 + 1314 + static_cast<std::int64_t>(form_object("A", false).size());
    // The deleted object and the three bytes of "pad" touch each other and are reported as one
    // stretch, not two. The assertion stops the test here because the lines below index the first
    // finding.
    ASSERT_EQ(1u, problems.size()) << listing(problems);
    EXPECT_TRUE(problems[0].info);
    EXPECT_EQ(old_at, problems[0].offset);
    // The stretch is the size of the deleted object plus 3 for the padding.
    EXPECT_NE(std::string::npos,
              problems[0].text.find(std::to_string(form_object("OLD", false).size() + 3) +
                                    " unused bytes"));
}

} // namespace
