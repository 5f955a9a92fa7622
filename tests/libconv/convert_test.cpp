// The record conversion: converted libraries against golden bytes, the scroll-region values
// and their data record, and the records a library must not hold where they stand.
#include <cstring>

#include "fixture.h"
#include "libconv/driver.h"
#include "libconv/names.h"

namespace cvtest {
namespace {

// Answers scroll regions from a list and records what was asked.
struct Answers {
    std::vector<std::int16_t> values;
    std::vector<CvRegion> asked;
    bool fail = false;
    static int answer(void* user, CvRegion* r) {
        auto* a = static_cast<Answers*>(user);
        // The copy is taken before the answer is written, so asked shows each record as the
        // converter filled it, and a test can find data.answer still 0.
        a->asked.push_back(*r);
        // asked already counts the current question. With one value, the first call compares 1
        // with 1 and hands out values[0]; the second compares 2 with 1 and returns 0, which the
        // converter takes as no value given.
        if (a->fail || a->asked.size() > a->values.size()) return 0;
        r->data.answer = a->values[a->asked.size() - 1];
        return 1;
    }
};

class Convert : public ConvTest {
  protected:
    // Converts `lib` written as NAME in the scratch directory; returns the converter's result.
    int convert(const Bytes& lib, Answers* answers, const std::string& name = "FORMS.TWD",
                bool keep = true) {
        path = dir.write(name, lib);
        CvConv conv;
        conv.slots = &slots;
        conv.region_value = Answers::answer;
        conv.region_user = answers;
        CvFileResult result;
        return cv_convert_file(&conv, path.c_str(), CvFileOptions{keep, false}, &result);
    }
    std::string path;
};

TEST_F(Convert, LibraryBecomesTheGoldenOneAndPassesTheCheck) {
    // Two different values, so that answers stored in the wrong regions would change the bytes.
    const auto objs = golden_objects(111, -222);
    const Bytes old = old_library(objs);
    const Bytes golden = converted_library(objs);
    std::string why;
    // The expected bytes are checked first: a mistake in them would otherwise look like one in the
    // converter.
    ASSERT_EQ(0, problems(golden, &why)) << why;

    Answers a;
    a.values = {111, -222};
    ASSERT_EQ(1, convert(old, &a)) << message();
    EXPECT_TRUE(dir.read("FORMS.TWD") == golden);
    EXPECT_TRUE(dir.read("FORMS.old") == old);
    EXPECT_EQ((std::vector<std::string>{"FORMS.TWD", "FORMS.old"}), listing(dir.path));
    EXPECT_EQ("", message());

    // Only the two regions without bit 0 were asked, with the record the dialog takes.
    ASSERT_EQ(2u, a.asked.size());
    // Ordinals count every scroll region of the object from 1, also those that are not asked
    // about, so the first question is for number 2.
    EXPECT_EQ(2, a.asked[0].ordinal);
    EXPECT_STREQ("rgn_asked", a.asked[0].data.region);
    EXPECT_EQ(3, a.asked[1].ordinal);
    EXPECT_STREQ("rgn_two", a.asked[1].data.region);
    for (const CvRegion& r : a.asked) {
        EXPECT_STREQ("F_ALL", r.data.object);
        EXPECT_STREQ(cv_shown_path(path).c_str(), r.data.library);
        EXPECT_EQ(0, r.data.answer);
    }
}

TEST_F(Convert, TextLineRecordsAreCopied) {
    using namespace emit;
    const Bytes lines = form_start("F_LINES", false, 1) + item(2) + text_rec("x") +
                        text_line("a text line") + text_line("") + trailer();
    const std::vector<Obj> objs = {same("F_LINES", lines)};
    // No values are prepared, so a question about a region would make the conversion fail.
    Answers a;
    ASSERT_EQ(1, convert(old_library(objs), &a)) << message();
    EXPECT_TRUE(dir.read("FORMS.TWD") == converted_library(objs));
}

TEST_F(Convert, LibraryWithoutEntriesKeepsOnlyItsAttributeBlock) {
    Answers a;
    ASSERT_EQ(1, convert(old_library({}), &a)) << message();
    EXPECT_TRUE(dir.read("FORMS.TWD") == converted_library({}));
}

TEST_F(Convert, RegionWithoutValueFailsBeforeAnythingIsReplaced) {
    const Bytes old = old_library(golden_objects());
    Answers a;
    a.values = {7}; // the second region gets no value
    EXPECT_EQ(0, convert(old, &a));
    // The second question is recorded although it gets no value. Records before it have been
    // converted by then, so the listing below also has to show that no temporary file is left.
    EXPECT_EQ(2u, a.asked.size());
    EXPECT_TRUE(dir.read("FORMS.TWD") == old);
    EXPECT_EQ((std::vector<std::string>{"FORMS.TWD"}), listing(dir.path));
}

TEST_F(Convert, NoRegionProviderIsTheMissingDialog) {
    const Bytes old = old_library(golden_objects());
    const std::string p = dir.write("FORMS.TWD", old);
    CvConv conv;
    conv.slots = &slots;
    CvFileResult result;
    EXPECT_EQ(0, cv_convert_file(&conv, p.c_str(), CvFileOptions{}, &result));
    EXPECT_EQ("Can't read dialog box or menu from libconv.twd", message());
    EXPECT_TRUE(dir.read("FORMS.TWD") == old);
}

// Records that have no place inside an object, and objects whose records overrun them.
TEST_F(Convert, MisplacedRecordsFailWithStatus12AndLeaveTheLibrary) {
    using namespace emit;
    const Bytes form = form_object("F_X", false);
    struct Case {
        const char* what;
        Bytes records;
        std::int64_t length_delta; // added to the entry's length
        const char* message;
    };
    const char* corrupt = "This library has been corrupted and can no longer be used.";
    // The case with -3 and the last one overrun different ends. With -3 the records are complete
    // in the file, but the entry stops three bytes early. In the last case the entry length is
    // taken from the shortened records, so entry and file end together, four bytes before the
    // final record does. Kind -22 lies one past the kinds -1 to -21 of the binding test.
    const Case cases[] = {
        {"header inside an object", form + header(1, 136, 0, 0, 0), 0, corrupt},
        {"attribute table inside", form + rec(-2, zeros(204)), 0, corrupt},
        {"directory entry inside", form + entry(70, 40, "SELF"), 0, corrupt},
        {"attribute slots inside", form + rec(-19, zeros(888)), 0, corrupt},
        {"record past the object's end", form, -3, corrupt},
        {"unknown record kind", form + rec(-22, zeros(4)), 0,
         "No message for VAL_ERR = TW_ERR = 12"},
        {"object cut short by the file's end", form.substr(0, form.size() - 4), 0,
         "Unexpected end of library file encountered."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The object goes last, so that a record read past its end reads past the file's.
        const std::int64_t attrs = 70 + 40;
        // A header of 70 bytes and one entry of 40 put the attribute block at 110; its 1314 bytes
        // put the object at 1424.
        const std::int64_t at = attrs + 1314;
        const Bytes old =
            header(1, 136, 1, 1, attrs) +
            entry(at, static_cast<std::int64_t>(c.records.size()) + c.length_delta, "F_X") +
            attr_block() + c.records;
        Answers a;
        EXPECT_EQ(0, convert(old, &a));
        EXPECT_EQ(c.message, message());
        EXPECT_TRUE(dir.read("FORMS.TWD") == old);
        EXPECT_EQ((std::vector<std::string>{"FORMS.TWD"}), listing(dir.path));
    }
}

TEST_F(Convert, EntryPointingAtTheDirectoryFailsInsteadOfRecursing) {
    using namespace emit;
    const std::int64_t attrs = 70 + 40;
    // The entry covers bytes 70 to 109, which are the entry itself. Reading an object there would
    // meet the same directory entry again and again, so the conversion has to refuse it.
    const Bytes old = header(1, 136, 1, 1, attrs) + entry(70, 40, "LOOP") + attr_block();
    Answers a;
    EXPECT_EQ(0, convert(old, &a));
    EXPECT_EQ("This library has been corrupted and can no longer be used.", message());
    EXPECT_TRUE(dir.read("FORMS.TWD") == old);
}

// The entry handler's failed seek is a kit error without a message of its own: its number.
TEST_F(Convert, EntryBeforeTheFilesStartIsKitError6) {
    using namespace emit;
    const std::int64_t attrs = 70 + 40;
    // A position of -5 cannot be reached in a file, so the failure comes from the seek, before a
    // record of the object is read.
    const Bytes old = header(1, 136, 1, 1, attrs) + entry(-5, 10, "F_NEG") + attr_block();
    Answers a;
    EXPECT_EQ(0, convert(old, &a));
    EXPECT_EQ("No message for VAL_ERR = TW_ERR = 6", message());
    EXPECT_TRUE(dir.read("FORMS.TWD") == old);
    EXPECT_EQ((std::vector<std::string>{"FORMS.TWD"}), listing(dir.path));
}

TEST_F(Convert, HeadersTheConversionRefuses) {
    using namespace emit;
    const Bytes rest = attr_block();
    struct Case {
        const char* what;
        Bytes header;
        const char* message;
    };
    // The third header is built from a valid one: substr(6) drops its 6-byte record head, one byte
    // is added, and the new length is 6 + 64 + 1 = 71. The attribute block is announced at 71 to
    // match, so the length is the one thing out of place.
    const Case cases[] = {
        {"already converted", header(2, 2, 0, 0, 70),
         "This library is not the latest version.  Cannot convert it."},
        {"release 3.05", header(3, 0, 0, 0, 70),
         "This library is not the latest version.  Cannot convert it."},
        {"header longer than 64 bytes", rec_len(-1, 71, header(1, 136, 0, 0, 71).substr(6) + "x"),
         "This library has been corrupted and can no longer be used."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string p = dir.write("OLD.TWD", c.header + rest);
        CvConv conv;
        conv.slots = &slots;
        EXPECT_EQ(0, cv_walk_file(&conv, p.c_str()));
        EXPECT_EQ(c.message, message());
    }
}

TEST_F(Convert, MissingAttributeRecordIsStatus12) {
    using namespace emit;
    const std::int64_t attrs = 70;
    const Bytes old = header(1, 136, 0, 0, attrs) + rec(-2, zeros(204)) + rec(-19, zeros(888));
    Answers a;
    EXPECT_EQ(0, convert(old, &a));
    EXPECT_EQ("This library has been corrupted and can no longer be used.", message());
}

TEST_F(Convert, RegionDataRecordKeepsEveryTextInsideItsPlace) {
    using namespace emit;
    // A name length past the entry's 16 name bytes, and a region name that fills its field.
    const Bytes form = form_start("F_LONG", false, 1) + item(5) +
                       scroll_region(0, 0, "ABCDEFGHIJKLMNO") + trailer();
    const std::int64_t attrs = 70 + 40, at = attrs + 1314;
    Bytes e = entry(at, static_cast<std::int64_t>(form.size()), "0123456789ABCDEF");
    // The entry now claims a name of 40 bytes while it holds 16. Taking that length at its word
    // would read beyond the name, so the object name must still come out as the 16 characters.
    e.replace(16, 2, i16(40)); // stored name length
    const Bytes old = header(1, 136, 1, 1, attrs) + e + attr_block() + form;
    Answers a;
    a.values = {1};
    const std::string name = "a_library_path_of_more_than_16.twd";
    ASSERT_EQ(1, convert(old, &a, name)) << message();
    ASSERT_EQ(1u, a.asked.size());
    EXPECT_STREQ("0123456789ABCDEF", a.asked[0].data.object);
    EXPECT_STREQ("ABCDEFGHIJKLMNO", a.asked[0].data.region);
    // The path is cut from the left to 16 characters, three dots and the last 13, which gives
    // ...e_than_16.twd here.
    EXPECT_EQ("..." + path.substr(path.size() - 13), a.asked[0].data.library);
}

TEST_F(Convert, CancelStopsAtTheNextRecordAndRemovesTheTemporaryFile) {
    const Bytes old = old_library(golden_objects());
    const std::string p = dir.write("FORMS.TWD", old);
    // Static, because a lambda that is to become a plain function pointer cannot capture. The
    // value outlives the test, so it is set to 0 again before use.
    static volatile std::sig_atomic_t stop = 0;
    stop = 0;
    CvConv conv;
    conv.slots = &slots;
    conv.cancel = &stop;
    // The region is accepted with 1, so the failure that follows comes from the flag and not from
    // a missing value; result.interrupted tells the two apart.
    conv.region_value = [](void*, CvRegion*) {
        stop = 1; // as the signal handler would, while the library is half written
        return 1;
    };
    CvFileResult result;
    EXPECT_EQ(0, cv_convert_file(&conv, p.c_str(), CvFileOptions{}, &result));
    EXPECT_TRUE(result.interrupted);
    EXPECT_TRUE(dir.read("FORMS.TWD") == old);
    EXPECT_EQ((std::vector<std::string>{"FORMS.TWD"}), listing(dir.path));
}

TEST(Binding, SlotsTakeTheirClassesMethods) {
    CvSlots s;
    cv_bind(&s);
    // Index k is record kind -k. These 18 kinds and the three below make up 1 to 21: the 18 are
    // bound to cv_copy, while 1, 3 and 8 have explicit handlers of their own.
    for (int k : {2, 4, 5, 6, 7, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21})
        EXPECT_EQ(cv_copy, s.kind[k].bound) << "kind -" << k;
    for (int k : {1, 3, 8}) {
        EXPECT_NE(nullptr, s.kind[k].bound);
        EXPECT_EQ(s.kind[k].explicit_handler, s.kind[k].bound) << "kind -" << k;
    }
    EXPECT_EQ(s.lib.explicit_handler, s.lib.bound);
    EXPECT_EQ(&cv_class_docrecs, s.kind[13].cls);
    EXPECT_EQ(&cv_class_recs, s.kind[9].cls);

    auto marker = [](CvConv*, LbRecord* r) { return r; };
    struct Case {
        const CvClass* cls;
        const char* method;
        CvHandler explicit_;
        CvHandler expected;
    };
    // A handler has to come back even when no class knows the method and none is given explicitly:
    // cv_pass is the last resort.
    const Case cases[] = {
        {&cv_class_docrecs, "", nullptr, cv_copy},        // "DEFAULT" found in the class
        {&cv_class_docrecs, "DISABLE", nullptr, cv_pass}, // found two parents up
        {&cv_class_library, "", nullptr, cv_pass},        // no "DEFAULT" method anywhere
        {&cv_class_library, "", marker, marker},          // "DEFAULT" takes the explicit one
        {&cv_class_recs, "DISABLE", marker, cv_pass},     // a named method wins
        {&cv_class_recs, "DIAGNOSTIC", nullptr, cv_pass}, // no class has it
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.expected, cv_resolve(c.cls, c.method, c.explicit_))
            << c.cls->name << " / " << c.method;
}

TEST(Names, LibraryPathsAndBackups) {
    struct Case {
        const char* typed;
        const char* path; // null: refused
    };
    // The extension of the result is written as .twd whatever case was typed, and the rest of the
    // name keeps its case. Only a dot after the last separator starts an extension, so MY.DIR is
    // left alone, while the .lib of sub.d/old.lib is refused.
    const Case cases[] = {
        {"forms", "forms.twd"},
        {"FORMS.TWD", "FORMS.twd"},
        {"forms.twd", "forms.twd"},
        {"forms.", "forms.twd"},
        {"FORMS.TXT", nullptr},
        {"..\\forms", "..\\forms.twd"},
        {"../forms", "../forms.twd"},
        {"C:\\MY.DIR\\FORMS", "C:\\MY.DIR\\FORMS.twd"},
        {"C:\\MY.DIR\\FORMS.Twd", "C:\\MY.DIR\\FORMS.twd"},
        {"sub.d/old.lib", nullptr},
        {"my forms", "my forms.twd"},
    };
    for (const Case& c : cases) {
        std::string path;
        const bool ok = cv_library_path(c.typed, &path);
        EXPECT_EQ(c.path != nullptr, ok) << c.typed;
        if (ok && c.path) {
            EXPECT_EQ(c.path, path) << c.typed;
        }
    }
    EXPECT_EQ("C:/MY.DIR/FORMS.old", cv_with_extension("C:/MY.DIR/FORMS.TWD", ".old"));
    EXPECT_EQ("C:\\MY.DIR\\FORMS.old", cv_with_extension("C:\\MY.DIR\\FORMS", ".old"));
    // The part returned keeps its separator or drive colon, so a file name can be appended
    // directly.
    EXPECT_EQ("C:", cv_directory_of("C:FORMS.TWD"));
    EXPECT_EQ("sub\\", cv_directory_of("sub\\FORMS.TWD"));
    EXPECT_EQ("", cv_directory_of("FORMS.TWD"));
    // A row is a mark or a space, one more space, then the name. Trailing spaces go, the space
    // inside MY FORMS stays.
    EXPECT_EQ("MY FORMS.TWD", cv_row_library("\xFB MY FORMS.TWD   "));
    EXPECT_EQ("A.TWD", cv_row_library("  A.TWD"));
    EXPECT_EQ("", cv_row_library("\xFB    "));
    EXPECT_EQ("", cv_row_library("\xFB"));
    EXPECT_EQ("0123456789ABCDEF", cv_shown_path("0123456789ABCDEF"));
    EXPECT_EQ("...456789ABCDEFG", cv_shown_path("0123456789ABCDEFG"));
}

} // namespace
} // namespace cvtest
