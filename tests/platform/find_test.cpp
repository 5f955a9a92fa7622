// DOS wildcards and directory search.
#include "host_fixture.h"

#include <cerrno>

using host_test::HostTest;
using namespace plat;

namespace {

// The matcher is called directly, so no fixture or scratch directory is needed. A row that fails
// prints its pattern and name, and the remaining rows still run.
TEST(Wildcards, DosMatching) {
    struct Case {
        const char* pattern;
        const char* name;
        bool match;
    } cases[] = {
        {"*.*", "README", true}, // a name without a dot
        {"*.*", "a.b.c", true},
        {"*.", "README", true},
        {"*.", "main.c", false},
        {"*.c", "main.c", true},
        {"*.C", "main.c", true}, // case
        {"*.c", "MAIN.C", true},
        {"*.c", "main.cpp", false},
        {"*.c", "README", false},
        {"*", ".profile", true}, // hiding dot-files is the search's job
        {"?.c", "a.c", true},
        {"?.c", ".c", false}, // '?' is exactly one character
        {"?.c", "ab.c", false},
        {"a?c", "a.c", true},
        {"TW??????", "TWA1B2C3", true},
        {"TW??????", "TWA1B2C", false},
        {"*lib*.twd", "MyLibrary.TWD", true},
        {"*a*a*", "banana", true},
        {"*a*a*b", "banana", false},
        {"forms.twd", "FORMS.TWD", true},
        {"", "", true},
        {"", "x", false},
    };
    // Names with repeated letters check how the stars share out the text: "*a*a*" fits "banana",
    // but "*a*a*b" cannot, since the name does not end in b.
    for (const auto& c : cases)
        EXPECT_EQ(dos_wildmatch(c.pattern, c.name), c.match)
            << "'" << c.pattern << "' vs '" << c.name << "'";
}

class FindTest : public HostTest {
  protected:
    // Runs a whole search and returns the names in the order found. Only the result of
    // dos_findfirst goes to err, so a caller sees why a search began empty, not how it ended.
    std::vector<std::string> names(const char* pattern, unsigned attrs, int* err = nullptr) {
        DosFind f;
        std::vector<std::string> out;
        int e = dos_findfirst(pattern, attrs, &f);
        if (err) *err = e;
        while (e == 0) {
            out.push_back(f.entry.name);
            e = dos_findnext(&f);
        }
        // After at least one hit the loop may end only with "no more files". An empty result is
        // not judged here, because its code depends on the pattern.
        EXPECT_TRUE(out.empty() || e == DOS_ENO_MORE_FILES) << pattern << ": " << e;
        return out;
    }
    using V = std::vector<std::string>;
};

TEST_F(FindTest, OrderHiddenAndDirectories) {
    // Made in an order unlike the expected one, so the lists below also check the sorting.
    for (const char* n : {"b.twd", "A.TWD", "a.twd", "Z", "_x.twd", ".hidden.twd", "c.txt"})
        make_file(n);
    make_dir("Sub.twd");
    make_dir("src");
    make_file("src/main.c", "12345");
    make_file("src/util.c");
    make_file("src/.keep.c");
    // The pipe and the dangling link both fit "*.twd" but must appear in none of the lists below.
    ASSERT_EQ(mkfifo(path("pipe.twd").c_str(), 0600), 0);
    ASSERT_EQ(symlink("nowhere", path("dangling.twd").c_str()), 0);
    enter();

    // In ASCII, A is 65, _ is 95 and a is 97, so the underscore falls between the two cases.
    EXPECT_EQ(names("*.twd", 0), (V{"A.TWD", "_x.twd", "a.twd", "b.twd"})); // byte order
    // The attribute adds directories to the plain files instead of selecting only directories.
    EXPECT_EQ(names("*.TWD", DOS_A_DIR), (V{"A.TWD", "Sub.twd", "_x.twd", "a.twd", "b.twd"}));
    EXPECT_EQ(names("*.twd", DOS_A_HIDDEN),
              (V{".hidden.twd", "A.TWD", "_x.twd", "a.twd", "b.twd"}));
    EXPECT_EQ(names("*.*", 0), (V{"A.TWD", "Z", "_x.twd", "a.twd", "b.twd", "c.txt"}));
    // A directory part selects the directory; names come back bare.
    EXPECT_EQ(names("SRC/*.c", 0), (V{"main.c", "util.c"}));
    EXPECT_EQ(names((dir_ + "\\src\\*.C").c_str(), 0), (V{"main.c", "util.c"}));
    // The C: prefix works because SetUp clears TW_DRIVES, and without a table each letter stands
    // for the host root.
    EXPECT_EQ(names(("C:" + dir_ + "\\SRC\\M*").c_str(), 0), (V{"main.c"}));
    // A name without wildcards finds its file whatever it is called, hidden or not.
    EXPECT_EQ(names("Src\\MAIN.C", 0), (V{"main.c"}));
    EXPECT_EQ(names("src/.KEEP.C", 0), (V{".keep.c"}));
    // Unlike a hidden file, a directory named in full is still found only with DOS_A_DIR.
    EXPECT_EQ(names("src", 0), V{});
    EXPECT_EQ(names("SRC", DOS_A_DIR), (V{"src"}));

    DosFind f;
    ASSERT_EQ(dos_findfirst("src/main.c", 0, &f), 0);
    EXPECT_EQ(f.entry.size, 5);
    EXPECT_EQ(f.entry.attr, 0u);
    // With both attributes the order is .hidden.twd, A.TWD, Sub.twd, so two further steps reach
    // the directory.
    ASSERT_EQ(dos_findfirst("*.twd", DOS_A_DIR | DOS_A_HIDDEN, &f), 0);
    EXPECT_EQ(f.entry.name, ".hidden.twd");
    EXPECT_EQ(f.entry.attr, unsigned{DOS_A_HIDDEN});
    ASSERT_EQ(dos_findnext(&f), 0);
    ASSERT_EQ(dos_findnext(&f), 0);
    EXPECT_EQ(f.entry.name, "Sub.twd");
    EXPECT_EQ(f.entry.attr, unsigned{DOS_A_DIR});
}

TEST_F(FindTest, NothingFound) {
    make_file("a.c");
    enter();
    int err = 0;
    // An empty wildcard search, a missing plain name and a bad directory part each have their own
    // code; a file used as a directory counts as a bad path.
    names("*.twd", 0, &err);
    EXPECT_EQ(err, DOS_ENO_MORE_FILES);
    names("b.c", 0, &err);
    EXPECT_EQ(err, DOS_EFILE_NOT_FOUND);
    names("nodir/*.*", 0, &err);
    EXPECT_EQ(err, DOS_EPATH_NOT_FOUND);
    names("a.c/*.*", 0, &err);
    EXPECT_EQ(err, DOS_EPATH_NOT_FOUND);
    DosFind f;
    ASSERT_EQ(dos_findfirst("*.c", 0, &f), 0);
    // A finished search stays finished: asking again gives the same code.
    EXPECT_EQ(dos_findnext(&f), DOS_ENO_MORE_FILES);
    EXPECT_EQ(dos_findnext(&f), DOS_ENO_MORE_FILES);
}

TEST_F(FindTest, PlantedSearchFaults) {
    make_file("a.c");
    make_file("b.c");
    enter();
    FaultScope faults;
    DosFind f;
    fault_set(FileOp::find, 1, ENXIO); // drive not ready, no hook: fails with 21
    EXPECT_EQ(dos_findfirst("*.c", 0, &f), DOS_ENOT_READY);
    ASSERT_EQ(dos_findfirst("*.c", 0, &f), 0);
    // The 1 counts from this call, not from the start of the test, so the very next search step
    // fails.
    fault_set(FileOp::find, 1, EIO);
    EXPECT_EQ(dos_findnext(&f), DOS_EREAD_FAULT);
    EXPECT_EQ(dos_findnext(&f), 0); // the search goes on where it was
    EXPECT_EQ(f.entry.name, "b.c");
    // Two dos_findfirst and two dos_findnext calls, the failed ones included; planting the second
    // fault did not restart the count.
    EXPECT_EQ(fault_calls(FileOp::find), 4);
}

} // namespace
