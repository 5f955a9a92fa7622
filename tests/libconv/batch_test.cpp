// Batch mode as users run it: the bytes it writes, region values from the command line and a
// values file, what it refuses before writing anything, its output lines and exit status.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include "fixture.h"
#include "kit/platform/fault.h"
#include "libconv/batch.h"

namespace cvtest {
namespace {

struct Result {
    int rc;
    std::string out, err;
};

// A library whose three scroll regions need values: two in F_ALL, one in F_B, whose region
// name is not ASCII (code page 437 "Größe").
std::vector<Obj> three_regions(int a1, int a2, int a3) {
    using namespace emit;
    auto form_b = [](const Bytes& region) {
        return form_start("F_B", false, 1) + item(5) + region + trailer();
    };
    Obj b;
    b.name = "F_B";
    // The name is split into two literals because a hex escape takes every hex digit that follows
    // it: in one piece, \xE1e would swallow the letter e.
    b.in = form_b(scroll_region(0x02, 0,
                                "Gr\x94\xE1"
                                "e"));
    b.out = form_b(scroll_region(0x00, a3,
                                 "Gr\x94\xE1"
                                 "e"));
    // F_ALL comes first, with a1 for its region 2 and a2 for its region 3; a3 belongs to region 1
    // of F_B. The old F_B does not contain a3, so a conversion has to be given that value.
    return {every_kind(a1, a2), b};
}

class Batch : public ::testing::Test {
  protected:
    // Runs libconv in the scratch directory.
    Result run(const std::string& args, const std::string& env = "") {
        // The arguments reach the shell unquoted, so spaces separate them, and env becomes an
        // assignment for this one command. Both output files go one level up, because tests
        // compare the listing of the work directory exactly.
        const std::string cmd = "cd " + dir.path.string() + " && " + env + " " + LIBCONV_PATH +
                                " " + args + " >" + dir.file("../out") + " 2>" +
                                dir.file("../err") + " </dev/null";
        // system returns a wait status, not an exit code: on Linux exit code 2 arrives as 512, and
        // WEXITSTATUS turns it back. A process that did not exit normally gives -1.
        const int status = std::system(cmd.c_str());
        return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, outside.read("out"),
                outside.read("err")};
    }
    // Runs batch mode in a child of the test process (so that faults can be planted in it),
    // in the scratch directory, with the faults `plant` sets.
    Result run_planted(std::vector<std::string> args, void (*plant)()) {
        // Text still buffered at the fork would exist in both processes, and the flush at the end
        // of the child would write it into the captured output.
        std::fflush(stdout);
        std::fflush(stderr);
        const pid_t pid = fork();
        if (pid == 0) {
            const int in = open("/dev/null", O_RDONLY);
            const int out = open(dir.file("../out").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            const int err = open(dir.file("../err").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            // The descriptors are replaced before the batch code runs, so what it prints lands in
            // the files. Status 99 marks a failed set-up, apart from the 0, 1 and 2 these tests
            // expect.
            if (in < 0 || out < 0 || err < 0 || dup2(in, 0) < 0 || dup2(out, 1) < 0 ||
                dup2(err, 2) < 0 || chdir(dir.path.c_str()) != 0)
                _exit(99);
            // The faults are set after the set-up calls and in the child's own copy of memory, so
            // the parent never meets them and has nothing to clear.
            plant();
            args.insert(args.begin(), "libconv");
            // The pointers lead into the strings of args, which must not change once they are
            // collected. With three arguments argc is 4, and argv ends with a fifth, null pointer.
            std::vector<char*> argv;
            for (std::string& a : args)
                argv.push_back(a.data());
            argv.push_back(nullptr);
            const int status = cv_batch_main(static_cast<int>(args.size()), argv.data());
            // _exit runs no exit handlers and destroys no test objects the child inherited, but it
            // does not flush stdio either, so buffered output has to be written out first.
            std::fflush(stdout);
            _exit(status);
        }
        int status = 0;
        waitpid(pid, &status, 0);
        return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, outside.read("out"),
                outside.read("err")};
    }
    // Holds the captured output and the values files, which the converter reaches as ../name.
    // Declared before dir, it is destroyed after it.
    emit::TempDir outside;
    emit::TempDir dir;
    void SetUp() override {
        // Output files outside the directory the converter works in.
        std::filesystem::remove_all(dir.path);
        dir.path = outside.path / "work";
        std::filesystem::create_directory(dir.path);
    }
};

TEST_F(Batch, ConvertsToTheGoldenBytesWithOneValueForAll) {
    const auto objs = golden_objects(42, 42);
    dir.write("FORMS.TWD", old_library(objs));
    // The typed name has neither the case nor the extension of the file. The heading shows it as
    // typed with .twd added, while library and backup keep the case found on disk.
    const Result r = run("--region-value 42 forms");
    EXPECT_EQ(0, r.rc) << r.err;
    EXPECT_EQ("Converting library: forms.twd\n1 converted, 0 skipped, 0 failed\n", r.out);
    EXPECT_TRUE(dir.read("FORMS.TWD") == converted_library(objs));
    EXPECT_TRUE(dir.read("FORMS.old") == old_library(objs));
    EXPECT_EQ((std::vector<std::string>{"FORMS.TWD", "FORMS.old"}), listing(dir.path));
#ifdef TWDTOOL_PATH
    EXPECT_EQ(0, std::system(
                     (std::string(TWDTOOL_PATH) + " check " + dir.file("FORMS.TWD") + " >/dev/null")
                         .c_str()));
#endif
}

TEST_F(Batch, ListedRegionsFilledInGiveTheValues) {
    const Bytes old = old_library(three_regions(0, 0, 0));
    dir.write("LIB.TWD", old);
    const Result list = run("--list-regions LIB.TWD");
    ASSERT_EQ(0, list.rc) << list.err;
    // Ordinals count from 1 within an object and include regions that need no value, which is why
    // F_ALL starts at 2. The code page 437 bytes 94 and E1 come out as ö and ß.
    EXPECT_EQ("# library\tobject\tordinal\tregion\tvalue\n"
              "LIB.TWD\tF_ALL\t2\trgn_asked\t\n"
              "LIB.TWD\tF_ALL\t3\trgn_two\t\n"
              "LIB.TWD\tF_B\t1\tGröße\t\n",
              list.out);
    EXPECT_TRUE(dir.read("LIB.TWD") == old);
    EXPECT_EQ((std::vector<std::string>{"LIB.TWD"}), listing(dir.path));

    // The user fills in two values; --region-value gives the third.
    std::string filled = list.out;
    filled.replace(filled.find("rgn_asked\t\n"), 11, "rgn_asked\t-32767\n");
    filled.replace(filled.find("Größe\t\n"), 8, "Größe\t32767\n");
    outside.write("values", filled);
    // The line of rgn_two still has no value, so that region falls back to the 5 of
    // --region-value, while the two filled lines win over it. The file is the listing itself, so
    // its heading line with # has to be skipped on reading.
    const Result r = run("--region-value 5 --region-values ../values LIB.TWD");
    EXPECT_EQ(0, r.rc) << r.err;
    EXPECT_TRUE(dir.read("LIB.TWD") == converted_library(three_regions(-32767, 5, 32767)));
}

// Listing regions names the same libraries the conversion would: one already converted is
// reported and skipped, not a failure; one that cannot be read fails the listing.
TEST_F(Batch, ListingSkipsConvertedLibrariesAndFailsOnBadOnes) {
    const auto objs = three_regions(0, 0, 0);
    dir.write("LIB.TWD", old_library(objs));
    dir.write("DONE.TWD", converted_library(objs));
    Result r = run("--list-regions DONE LIB.TWD");
    EXPECT_EQ(0, r.rc) << r.err;
    EXPECT_EQ("libconv: DONE: This library has already been converted.  Cannot convert it.\n",
              r.err);
    EXPECT_EQ(4u, std::count(r.out.begin(), r.out.end(), '\n')) << r.out;
    EXPECT_EQ(std::string::npos, r.out.find("DONE"));

    r = run("--list-regions missing LIB.TWD");
    EXPECT_EQ(1, r.rc);
    EXPECT_EQ("libconv: missing: Cannot find the requested file.\n", r.err);
}

TEST_F(Batch, BadValuesAndUnmatchedLinesAreRefusedBeforeAnythingIsWritten) {
    const Bytes old = old_library(three_regions(0, 0, 0));
    dir.write("LIB.TWD", old);
    outside.write("nomatch", "LIB.TWD\tF_ALL\t9\trgn_asked\t1\n");
    // Ordinal 2 exists but is called rgn_asked: a line must match by number and by name.
    outside.write("othername", "LIB.TWD\tF_ALL\t2\tsomething\t1\n");
    outside.write("range", "# comment\n\nLIB.TWD\tF_ALL\t2\trgn_asked\t-32768\n");
    outside.write("fields", "LIB.TWD\tF_ALL\t2\n");
    struct Case {
        const char* args;
        const char* err; // a part of the message
    };
    // The accepted range is -32767 to 32767. A value may begin with a minus sign, so -32768 is
    // read as the value of --region-value and not as an unknown option.
    const Case cases[] = {
        {"--region-value 32768 LIB.TWD", "Field value is too large - must be less than 32,768"},
        {"--region-value -32768 LIB.TWD", "Field value is too large"},
        {"--region-value 1x LIB.TWD", "not a number"},
        {"--region-values ../range LIB.TWD", "../range:3: value -32768"},
        {"--region-values ../nomatch LIB.TWD", "../nomatch:1: no scroll region 9"},
        {"--region-values ../othername LIB.TWD", "../othername:1: no scroll region 2"},
        {"--region-values ../fields LIB.TWD", "../fields:1: expected 5"},
        {"--region-values ../missing LIB.TWD", "cannot read ../missing"},
        {"--frobnicate LIB.TWD", "unknown option --frobnicate"},
        {"--region-value", "--region-value needs a value"},
        {"--no-keep", "no library named"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args);
        const Result r = run(c.args);
        // Status 2 stands for a request refused as a whole; a library that fails during the run
        // gives 1.
        EXPECT_EQ(2, r.rc);
        EXPECT_NE(std::string::npos, r.err.find(c.err)) << r.err;
        EXPECT_EQ("", r.out);
        EXPECT_TRUE(dir.read("LIB.TWD") == old);
        EXPECT_EQ((std::vector<std::string>{"LIB.TWD"}), listing(dir.path));
    }
}

TEST_F(Batch, EachLibraryIsReportedAndCounted) {
    const auto objs = golden_objects(3, 3);
    const Bytes old = old_library(objs);
    const Bytes done = converted_library(objs);
    dir.write("A.TWD", old);
    dir.write("DONE.TWD", done);
    dir.write("BAD.TWD", old.substr(0, old.size() - 7));
    dir.write("FORMS.TXT", old);
    dir.write("B.twd", old);
    std::filesystem::create_directory(dir.path / "SUB.TWD");
    std::filesystem::create_directory(dir.path / "A.tw$"); // a stale lock
    // One failure is enough for status 1, but it does not stop the run: B.twd comes after four
    // names that fail and is still converted.
    const Result r = run("--region-value 3 --no-keep a DONE.TWD BAD missing FORMS.TXT SUB B.twd");
    EXPECT_EQ(1, r.rc) << r.err;
    // The counts add up to the seven names given: a and B.twd converted, DONE.TWD skipped, and
    // BAD, missing, FORMS.TXT and SUB failed.
    EXPECT_EQ("Converting library: a.twd\n"
              "Converting library: DONE.twd\n"
              "This library has already been converted.  Cannot convert it.\n"
              "Converting library: BAD.twd\n"
              "Unexpected end of library file encountered.\n"
              "Converting library: missing.twd\n"
              "Cannot find the requested file.\n"
              "Converting library: FORMS.TXT\n"
              "The TWD form library extension must be ..twd\n"
              "Converting library: SUB.twd\n"
              "Cannot find the requested file.\n"
              "Converting library: B.twd\n"
              "2 converted, 1 skipped, 4 failed\n",
              r.out);
    EXPECT_TRUE(dir.read("A.TWD") == done);
    EXPECT_TRUE(dir.read("B.twd") == done);
    EXPECT_TRUE(dir.read("DONE.TWD") == done);
    EXPECT_TRUE(dir.read("BAD.TWD") == old.substr(0, old.size() - 7));
    EXPECT_TRUE(dir.read("FORMS.TXT") == old);
    // With --no-keep no .old file appears. The directory A.tw$ neither stops the conversion of
    // A.TWD nor is removed by it.
    EXPECT_EQ((std::vector<std::string>{"A.TWD", "A.tw$", "B.twd", "BAD.TWD", "DONE.TWD",
                                        "FORMS.TXT", "SUB.TWD"}),
              listing(dir.path));
}

TEST_F(Batch, RegionWithoutValueFailsItsLibraryByName) {
    const Bytes old = old_library(three_regions(0, 0, 0));
    dir.write("LIB.TWD", old);
    const Result r = run("LIB");
    // The missing value is noticed during the conversion, not when the options are read, so the
    // status is 1 and not 2. The message names region 2, the first one without a value.
    EXPECT_EQ(1, r.rc);
    EXPECT_EQ("Converting library: LIB.twd\n"
              "No scroll region data value for library LIB, object F_ALL, region 2 (rgn_asked): "
              "give --region-value or a line in --region-values\n"
              "0 converted, 0 skipped, 1 failed\n",
              r.out);
    EXPECT_TRUE(dir.read("LIB.TWD") == old);
    EXPECT_EQ((std::vector<std::string>{"LIB.TWD"}), listing(dir.path));
}

TEST_F(Batch, DryRunLeavesEverythingAsItWas) {
    const Bytes old = old_library(golden_objects());
    dir.write("LIB.TWD", old);
    const Result r = run("--dry-run --region-value 1 LIB.TWD");
    EXPECT_EQ(0, r.rc) << r.err;
    EXPECT_EQ("Converting library: LIB.twd\n1 converted, 0 skipped, 0 failed (dry run: no library "
              "changed)\n",
              r.out);
    EXPECT_TRUE(dir.read("LIB.TWD") == old);
    EXPECT_EQ((std::vector<std::string>{"LIB.TWD"}), listing(dir.path));
}

TEST_F(Batch, DriveOutsideTheDriveTableIsANonExistentPath) {
    // The drive table holds only C, so Q: cannot be turned into a path. This counts as one failed
    // library, not as a refused command line.
    const Result r = run("Q:forms", "TW_DRIVES='C=/'");
    EXPECT_EQ(1, r.rc);
    EXPECT_EQ("Converting library: Q:forms.twd\nThe specified drive/path is non-existent.\n"
              "0 converted, 0 skipped, 1 failed\n",
              r.out);
}

// The earlier backup is set aside while the library is exchanged; when it cannot be deleted
// afterwards the conversion still succeeds, and the output says where it is.
TEST_F(Batch, AnEarlierBackupThatCouldNotBeDeletedIsReported) {
    const auto objs = golden_objects(42, 42);
    dir.write("FORMS.TWD", old_library(objs));
    dir.write("FORMS.old", "previous backup");
    // Removing fails from the first call on, so a later attempt in the same run cannot succeed
    // either. A fault set in the test process would not reach the separate program that run
    // starts, hence run_planted.
    const Result r = run_planted({"--region-value", "42", "forms"},
                                 [] { plat::fault_set(plat::FileOp::remove, 1, EACCES, true); });
    EXPECT_EQ(0, r.rc) << r.err;
    EXPECT_TRUE(dir.read("FORMS.TWD") == converted_library(objs));
    EXPECT_TRUE(dir.read("FORMS.old") == old_library(objs));
    // The one other file in the directory is the earlier backup, under the name reported.
    const auto names = listing(dir.path);
    ASSERT_EQ(3u, names.size());
    std::string aside;
    for (const std::string& n : names)
        if (n != "FORMS.TWD" && n != "FORMS.old") aside = n;
    EXPECT_EQ("previous backup", dir.read(aside));
    const std::string said = "The previous backup is in ";
    const std::size_t at = r.out.find(said);
    ASSERT_NE(std::string::npos, at) << r.out;
    // The line runs from the start of the sentence up to its newline. Only its end is compared
    // with the file name, so it may show a path in front of it.
    const std::string line = r.out.substr(at, r.out.find('\n', at) - at);
    EXPECT_EQ(aside, line.substr(line.size() - aside.size())) << line;
    EXPECT_EQ("Converting library: forms.twd\n" + line + "\n1 converted, 0 skipped, 0 failed\n",
              r.out);
}

TEST_F(Batch, HelpVersionAndNoArguments) {
    Result r = run("--help");
    EXPECT_EQ(0, r.rc);
    EXPECT_EQ(0u, r.out.find("usage: libconv [--no-keep]"));
    r = run("--version");
    EXPECT_EQ(0, r.rc);
    EXPECT_EQ(0u, r.out.find("libconv version "));
    // Without arguments libconv is the full-screen converter, which needs a terminal: without
    // one it says so and how to run batch mode instead.
    r = run("");
    EXPECT_EQ(1, r.rc);
    EXPECT_NE(std::string::npos, r.err.find("needs a terminal"));
    EXPECT_NE(std::string::npos, r.err.find("libconv LIBRARY..."));
}

} // namespace
} // namespace cvtest
