/*
 * Runs amendo_run and amdmerge_run as whole programs in a scratch directory and checks the exit
 * status, the messages and the bytes of the files they leave. Normal mode turns a.c into a.c_u and
 * puts comment blocks behind the affected lines; strip mode takes such blocks out again and writes
 * a.c_s; the merge tool writes a report, amendo.prt. The fixture starts the kit for tests and
 * shuts out data directories of the machine, and its run() cuts one run's messages out of a log
 * that keeps growing. Failures of the disk are produced by numbered faults in the platform layer,
 * so the number has to match the order of file operations in the tool.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <initializer_list>
#include <string>
#include <vector>

#include "amd_test_util.h"
#include "amendo/app.h"
#include "amendo/data_path.h"
#include "amendo/upgrade.h"
#include "kit/display/kit.h"
#include "kit/platform/crit.h"
#include "kit/platform/display.h"
#include "kit/platform/fault.h"

namespace {

using amdtest::exists;
using amdtest::read_file;
using amdtest::write_file;

// Both delimiter lines are 79 characters long, 2 + 77. The opening one starts a C comment that
// only the closing one ends, so a whole block is a single comment for the compiler.
const std::string kOpen = "/*" + std::string(77, '-');
const std::string kClose = std::string(77, '-') + "*/";

// A comment block as normal mode writes it, every line ended with `eol`.
std::string block(const std::string& eol, std::initializer_list<std::string> lines) {
    std::string b = kOpen + eol;
    for (const auto& l : lines)
        b += l + eol;
    return b + kClose + eol;
}

// The block of the first old_fn in a file: source copy, full explanation.
std::string old_fn_block(const std::string& source, const std::string& eol) {
    return block(eol, {"* " + source, "*", "* Renamed: old_fn -> new_fn", "* ren plus",
                       "* ren plus two", "* ren full with * / inside", "* "});
}

// Regular files only: a directory that occupies an output name does not show up in the list.
// Comparing the whole list also reveals temporary files a run left behind.
std::vector<std::string> listing() {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::recursive_directory_iterator("."))
        if (e.is_regular_file()) names.push_back(e.path().lexically_relative(".").string());
    // Directory iteration has no fixed order. The sort is by byte value, so expected lists must
    // put "A.C_S" before "a.c".
    std::sort(names.begin(), names.end());
    return names;
}

class Tool : public ::testing::Test {
  protected:
    amdtest::ScratchDir dir;
    plat::FaultScope faults;

    void SetUp() override {
        kit_test_start();
        // An AMDCFG from the caller's environment would replace the data files the tests write,
        // and a copy installed on the machine would supply data where a test expects none. Both
        // sources are closed here, and a test that needs one opens it itself.
        unsetenv("AMDCFG");
        amd_set_installed_dir((dir.path() / "no-such-dir").string());
    }
    void TearDown() override { unsetenv("AMDCFG"); }
    // Not part of SetUp, because several tests need the data files to be absent or to have other
    // contents.
    void data() {
        write_file("amendo.dat", amdtest::kDat);
        write_file("amendo.txt", amdtest::kTxt);
    }
    // Runs a tool with the arguments; returns its exit status, the messages behind the
    // banner in *said.
    int run(int (*tool)(int, char**), std::vector<std::string> args, std::string* said) {
        // The argv entries point into args, which is this function's own copy. The tool thus gets
        // writable strings that stay valid until it returns.
        std::vector<char*> argv;
        static std::string name = "tool";
        argv.push_back(name.data());
        for (auto& a : args)
            argv.push_back(a.data());
        // The headless log collects the output of all runs, so the length before the call marks
        // where this run's messages begin.
        std::size_t before = plat::headless_text_log().size();
        int status = tool(int(argv.size()), argv.data());
        // Without a line end in the log, find returns npos, npos + 1 wraps to 0 and the whole text
        // is kept.
        std::string log = plat::headless_text_log().substr(before);
        *said = log.substr(log.find('\n') + 1); // drop the banner line
        return status;
    }
    int amendo(std::vector<std::string> args, std::string* said) {
        return run(amendo_run, std::move(args), said);
    }
};

// The extension is cut to its first character and the suffix added, so "c.cpp" gives "c.c_u",
// "x._u" gives "x.__u" and a name without extension gets "._u". A result equal to the input name,
// ignoring case, is a collision, because the output would take the place of its own input: "x.C_U"
// would become "x.C_u".
TEST(OutputName, ExtensionCutAndCollisions) {
    struct Case {
        const char* name;
        bool strip;
        const char* out; // null: collision
    } cases[] = {
        {"a.c", false, "a.c_u"},   {"b.h", false, "b.h_u"},
        {"c.cpp", false, "c.c_u"}, {"makefile", false, "makefile._u"},
        {"x.c_u", false, nullptr}, {"x.C_U", false, nullptr},
        {"x.c_s", false, "x.c_u"}, {"x.c_s", true, nullptr},
        {"x.c_S", true, nullptr},  {"x.c_u", true, "x.c_s"},
        {"a.", false, "a._u"},     {"a.b.c", true, "a.b.c_s"},
        {"x.c_", false, "x.c_u"},  {"x._u", false, "x.__u"},
    };
    for (const auto& c : cases) {
        bool collision = false;
        std::string out = output_file_name(c.name, c.strip, &collision);
        EXPECT_EQ(collision, c.out == nullptr) << c.name;
        if (c.out) {
            EXPECT_EQ(out, c.out) << c.name;
        }
    }
    // The directory part keeps its separator, so a file name can be appended directly. Slash,
    // backslash and the drive colon all end it, and the dot in "u.v" is not taken for an
    // extension.
    EXPECT_EQ(path_directory("src/a.c"), "src/");
    EXPECT_EQ(path_directory("u.v\\src\\makefile"), "u.v\\src\\");
    EXPECT_EQ(path_directory("C:a.c"), "C:");
    EXPECT_EQ(path_directory("a.c"), "");
}

// Each block follows the line end of its source line: the first two are written with CR LF, the
// last with LF. The explain_only line is not changed and still gets a block, but without a copy of
// the source line. The second old_fn brings only the title and the '+' lines.
TEST_F(Tool, UpgradeWritesBlocksAndKeepsEveryOtherByte) {
    data();
    const std::string in = "\tint x;  \n"
                           "old_fn(a); /* run it */\r\n"
                           "y = \"\xe9t\xe9\";\n"
                           "explain_only();\r\n"
                           "old_fn(b);";
    write_file("a.c", in);
    std::string said;
    EXPECT_EQ(amendo({"a.c"}, &said), 0);
    EXPECT_EQ(said, "Processing file a.c\n    Produced file a.c_u\n");
    const std::string want =
        "\tint x;  \n"
        "new_fn(a); /* run it */\r\n" +
        old_fn_block("old_fn(a); / * run it * /", "\r\n") +
        "y = \"\xe9t\xe9\";\n"
        "explain_only();\r\n" +
        block("\r\n", {"*", "* Note: explain_only", "* note plus", "* note full", "* "}) +
        "new_fn(b);\n" + // the one line end the output adds: the file's first (LF)
        block("\n", {"* old_fn(b);", "*", "* Renamed: old_fn -> new_fn", "* ren plus",
                     "* ren plus two", "* "});
    EXPECT_EQ(read_file("a.c_u"), want);
    // The result goes to a file of its own and the source stays as it was.
    EXPECT_EQ(read_file("a.c"), in);
}

// The input mixes both line ends, has control and high bytes and no line end at its end. With no
// block to write, nothing is added, not even the missing last line end.
TEST_F(Tool, FileWithoutChangesIsCopiedByteForByte) {
    data();
    const std::string in = "a\r\n\r\nb\n\tc \x01\x80\xff\nno end";
    write_file("same.h", in);
    std::string said;
    EXPECT_EQ(amendo({"same.h"}, &said), 0);
    EXPECT_EQ(read_file("same.h_u"), in);
}

TEST_F(Tool, BlocksWaitForTheEndOfContinuedLinesAndOpenComments) {
    data();
    write_file("m.c", "#define RUN(x) old_fn(x); \\\n"
                      "    other_fn(x)\n"
                      "int a; /* old comment\n"
                      "   old_fn */ old_fn();\n"
                      "#define LAST old_fn() \\");
    std::string said;
    EXPECT_EQ(amendo({"m.c"}, &said), 0);
    const std::string want =
        "#define RUN(x) new_fn(x); \\\n"
        "    other_new(x)\n" +
        block("\n", {"* #define RUN(x) old_fn(x); \\", "*", "* Renamed: old_fn -> new_fn",
                     "* ren plus", "* ren plus two", "* ren full with * / inside", "* ",
                     "*     other_fn(x)", "*", "* Renamed: other_fn -> other_new", "* ren plus",
                     "* ren plus two", "* ren full with * / inside", "* "}) +
        "int a; /* old comment\n"
        "   old_fn */ new_fn();\n" +
        block("\n", {"*    old_fn * / old_fn();", "*", "* Renamed: old_fn -> new_fn", "* ren plus",
                     "* ren plus two", "* "}) +
        "#define LAST new_fn() \\\n" +
        block("\n", {"* #define LAST old_fn() \\", "*", "* Renamed: old_fn -> new_fn", "* ren plus",
                     "* ren plus two", "* "});
    EXPECT_EQ(read_file("m.c_u"), want);
    // A last line that has its line end gets no second one before the deferred block.
    for (const char* end : {"\n", "\r\n"}) {
        // The comment is never closed, so only the end of the file lets the block out.
        write_file("e.c", std::string("old_fn(); /* open") + end);
        EXPECT_EQ(amendo({"e.c"}, &said), 0);
        EXPECT_EQ(read_file("e.c_u"),
                  std::string("new_fn(); /* open") + end + old_fn_block("old_fn(); / * open", end));
    }
}

// A round trip through both modes leaves the new code without any block. One difference remains:
// the input ends without a line end, normal mode adds one to put the last block on its own line,
// and strip mode keeps it. That is why upgraded + eol is expected.
TEST_F(Tool, StripUndoesNormalModeOnLfAndCrLfFiles) {
    data();
    for (const char* end : {"\n", "\r\n"}) {
        const std::string eol = end;
        const std::string in = "old_fn(1);" + eol + "  x = get_date(d);\t" + eol + "/* keep */" +
                               eol + "k = -K_A;" + eol + "old_fn(2);";
        const std::string upgraded = "new_fn(1);" + eol + "  x = new_date(d, SYSDATEFMT);\t" + eol +
                                     "/* keep */" + eol + "k = K_A;" + eol + "new_fn(2);";
        write_file("r.c", in);
        std::string said;
        ASSERT_EQ(amendo({"r.c"}, &said), 0);
        ASSERT_EQ(amendo({"-s", "r.c_u"}, &said), 0);
        EXPECT_EQ(said, "Processing file r.c_u\n    Produced file r.c_s\n");
        EXPECT_EQ(read_file("r.c_s"), upgraded + eol) << "line end " << eol.size();
    }
}

// Only a complete block goes: an opening line of exactly the delimiter, then lines that start with
// '*', then the closing line. The input holds four near misses that have to survive, namely a
// longer opening line, one followed by code, a closing line alone, and a block the file ends in.
// The one real block ends its last line with CR LF although it began with LF, and goes all the
// same.
TEST_F(Tool, StripKeepsWhatNormalModeDidNotWrite) {
    const std::string in = kOpen + " banner\n" +          // longer than the delimiter
                           kOpen + "\nint user_code;\n" + // '*' lines must follow
                           kClose + "\n" + kOpen + "\n* dropped\n" + kClose + "\r\n" + "kept();\n" +
                           kOpen + "\n* never closed\n* more";
    const std::string want = kOpen + " banner\n" + kOpen + "\nint user_code;\n" + kClose + "\n" +
                             "kept();\n" + kOpen + "\n* never closed\n* more";
    write_file("d.c", in);
    std::string said;
    EXPECT_EQ(amendo({"/S", "d.c"}, &said), 0); // strip needs no data files
    EXPECT_EQ(read_file("d.c_s"), want);
}

// A failed write ends the whole run in normal mode: the template also matches b.c, yet no message
// mentions it. The earlier a.c_u keeps its contents, and the listing shows that no partial or
// temporary file remains.
TEST_F(Tool, FullDiskLeavesNoOutputAndTheInputUnchanged) {
    data();
    write_file("a.c", "old_fn();\n");
    write_file("a.c_u", "earlier output\n");
    write_file("b.c", "old_fn();\n");
    plat::fault_set(plat::FileOp::write, 1, ENOSPC, true);
    std::string said;
    EXPECT_EQ(amendo({"*.c"}, &said), 1);
    EXPECT_EQ(said, "Processing file a.c\nError writing output file\naborting processing\n");
    plat::fault_clear();
    EXPECT_EQ(read_file("a.c"), "old_fn();\n");
    EXPECT_EQ(read_file("a.c_u"), "earlier output\n");
    EXPECT_EQ(listing(),
              (std::vector<std::string>{"a.c", "a.c_u", "amendo.dat", "amendo.txt", "b.c"}));

    plat::fault_set(plat::FileOp::flush, 1, ENOSPC, true); // the sync fails
    // Strip mode reports the same kind of failure with the name of the output file.
    EXPECT_EQ(amendo({"-s", "b.c"}, &said), 1);
    EXPECT_EQ(said, "Processing file b.c\nError writing to file b.c_s\n");
    plat::fault_clear();
    EXPECT_FALSE(exists("b.c_s"));
}

// The output is put in place by the platform's rename, so a failing rename (a write fault,
// a file system that refuses it) is seen: the earlier output and its neighbour differing in
// case stay as they were, and no temporary file is left behind.
TEST_F(Tool, FailedRenameOfTheOutputKeepsTheEarlierOne) {
    data();
    write_file("a.c", "old_fn();\n");
    write_file("a.c_u", "earlier output\n");
    // Differs only in case from a.c_s, the output of the second run below.
    write_file("A.C_S", "unrelated\n");
    const std::vector<std::string> files = {"A.C_S", "a.c", "a.c_u", "amendo.dat", "amendo.txt"};
    std::string said;
    plat::fault_set(plat::FileOp::rename, 1, EIO);
    EXPECT_EQ(amendo({"a.c"}, &said), 1);
    EXPECT_EQ(said, "Processing file a.c\nError writing output file\naborting processing\n");
    EXPECT_EQ(crit_flag, 1); // a write fault, failed as "Return" would
    dos_reset();
    plat::fault_set(plat::FileOp::rename, 1, EACCES);
    EXPECT_EQ(amendo({"-s", "a.c_u"}, &said), 1);
    EXPECT_EQ(said, "Processing file a.c_u\nError writing to file a.c_s\n");
    // The total covers both runs, because the second fault_set does not start it again.
    EXPECT_EQ(plat::fault_calls(plat::FileOp::rename), 2); // one rename per run, no retry
    plat::fault_clear();
    EXPECT_EQ(read_file("a.c_u"), "earlier output\n");
    EXPECT_EQ(read_file("A.C_S"), "unrelated\n");
    EXPECT_EQ(listing(), files);
}

// A file that cannot be opened or created is skipped with a message and the next one is tried,
// unlike a failed write in normal mode. The skipped file gets no "Processing" line, and the exit
// status is 1 even though b.c was produced.
TEST_F(Tool, UnopenableInputAndUncreatableOutputAreSkipped) {
    data();
    write_file("a.c", "old_fn();\n");
    write_file("b.c", "old_fn();\n");
    write_file("c.c", "old_fn();\n");
    std::filesystem::create_directory("c.c_u");
    // The data files (each checked, then loaded), a.c, its output.
    plat::fault_set(plat::FileOp::open, 6, EACCES);
    std::string said;
    EXPECT_EQ(amendo({"a.c", "b.c", "c.c"}, &said), 1); // not every file was produced
    EXPECT_EQ(said, "Error opening output file a.c_u\n"
                    "Processing file b.c\n    Produced file b.c_u\n"
                    "Error opening output file c.c_u\n");
    plat::fault_clear();
    // Strip mode opens no data files, so the first open is already the input.
    plat::fault_set(plat::FileOp::open, 1, EACCES);
    EXPECT_EQ(amendo({"-s", "a.c"}, &said), 1);
    EXPECT_EQ(said, "Error opening input file a.c\n");
    EXPECT_FALSE(exists("a.c_u"));
    EXPECT_FALSE(exists("a.c_s"));
    // An output name too long for the directory is an output that cannot be created.
    const std::string long_name(254, 'n');
    write_file(long_name, "old_fn();\n");
    EXPECT_EQ(amendo({long_name, "b.c"}, &said), 1);
    EXPECT_EQ(said, "Error opening output file " + long_name +
                        "._u\nProcessing file b.c\n    Produced file b.c_u\n");
    std::filesystem::remove(long_name);
    // A read error skips the file without leaving a partial output.
    plat::fault_clear();
    // This fault strikes after the output was begun, so here the "Processing" line does appear
    // before the error.
    plat::fault_set(plat::FileOp::read, 1, EIO);
    EXPECT_EQ(amendo({"-s", "a.c", "b.c"}, &said), 1);
    EXPECT_EQ(said, "Processing file a.c\nError reading input file a.c\n"
                    "Processing file b.c\n    Produced file b.c_s\n");
    EXPECT_FALSE(exists("a.c_s"));
    EXPECT_EQ(read_file("a.c"), "old_fn();\n");
}

TEST_F(Tool, TemplatesWithDirectoriesWriteBesideTheirInputs) {
    data();
    write_file("src/b.c", "old_fn();\n");
    write_file("src/a.c", "x;\n");
    write_file("src/a.c_u", "old\n");
    write_file("u.v/src/makefile", "old_fn\n");
    std::string said;
    // The template yields its names in sorted order, although b.c was written first. It also
    // matches the old src/a.c_u, which is first replaced as the output of a.c and then refused as
    // an input. src/b.c_u, created during the run, is not picked up. The collision and the
    // template without a match make the status 1.
    EXPECT_EQ(amendo({"src/*", "u.v/src/makefile", "none*.c"}, &said), 1);
    EXPECT_EQ(said, "Processing file src/a.c\n    Produced file src/a.c_u\n"
                    "Output file name collision: src/a.c_u\n"
                    "Processing file src/b.c\n    Produced file src/b.c_u\n"
                    "Processing file u.v/src/makefile\n    Produced file u.v/src/makefile._u\n"
                    "File not found: none*.c\n");
    EXPECT_EQ(read_file("src/a.c_u"), "x;\n");
    EXPECT_TRUE(exists("src/b.c_u"));
}

// Needs a file system that tells case apart, since a.h and A.h have to be two files with two
// outputs. Q.C_U differs only in case from the output q.c_u and must be neither overwritten nor
// used as the output name.
TEST_F(Tool, OutputsTakeTheExactNameBuiltFromTheInput) {
    data();
    write_file("a.h", "int lower;\n");
    write_file("A.h", "int upper;\n");
    write_file("q.c", "int q;\n");
    write_file("Q.C_U", "unrelated\n");
    write_file("AMENDO.PRT", "unrelated report\n");
    std::string said;
    EXPECT_EQ(amendo({"*.h", "q.c"}, &said), 0);
    EXPECT_EQ(said, "Processing file A.h\n    Produced file A.h_u\n"
                    "Processing file a.h\n    Produced file a.h_u\n"
                    "Processing file q.c\n    Produced file q.c_u\n");
    EXPECT_EQ(read_file("a.h_u"), "int lower;\n");
    EXPECT_EQ(read_file("A.h_u"), "int upper;\n");
    EXPECT_EQ(read_file("q.c_u"), "int q;\n");
    EXPECT_EQ(read_file("Q.C_U"), "unrelated\n");
    // A name given without wildcards is taken in its real case on disk.
    std::filesystem::remove("q.c_u");
    // No file is called Q.c, so the name is matched to q.c regardless of case. The output name is
    // then built from the name on disk, not from the argument.
    EXPECT_EQ(amendo({"Q.c"}, &said), 0);
    EXPECT_EQ(said, "Processing file q.c\n    Produced file q.c_u\n");
    EXPECT_EQ(read_file("Q.C_U"), "unrelated\n");
    // amdmerge's report likewise.
    EXPECT_EQ(run(amdmerge_run, {}, &said), 0);
    EXPECT_TRUE(exists("amendo.prt"));
    EXPECT_EQ(read_file("AMENDO.PRT"), "unrelated report\n");
}

TEST_F(Tool, TreeOfNamesDifferingOnlyInCase) {
    data();
    // One group per way of sharing the four case variants of "gN.c" between inputs and
    // other files (named like an output of that variant: "G3.c_u", "G3.c_s"), so that an
    // output meets no, one or several names that differ from it only in case. In every
    // third group the inputs also have neighbours differing in the suffix letter ("_U").
    std::vector<std::string> inputs, others, outputs;
    int group = 0;
    // Three states for four variants give 3 * 3 * 3 * 3 = 81 codes, and the base 3 digits of code
    // are the states. Code 5 has the digits 2, 1, 0, 0 from the lowest up: "g0.c" style is an
    // other file, "G0.c" style an input, and the remaining two are absent.
    for (int code = 0; code < 81; ++code) { // each variant: 0 absent, 1 input, 2 other
        const std::string base = "g" + std::to_string(group) + ".c";
        std::vector<std::string> in, other;
        for (int v = 0, c = code; v < 4; ++v, c /= 3) {
            std::string name = base;
            // Bit 0 of v raises the first letter and bit 1 the extension, so v = 3 gives "G7.C" in
            // group 7.
            if (v & 1) name.front() = 'G';
            if (v & 2) name.back() = 'C';
            if (c % 3 == 1) {
                in.push_back(name);
                if (group % 3 == 0)
                    for (const char* suffix : {"_U", "_S"})
                        other.push_back(name + suffix);
            } else if (c % 3 == 2) {
                for (const char* suffix : {"_u", "_s"})
                    other.push_back(name + suffix);
            }
        }
        // A group without inputs would test nothing. This drops the 16 codes made only of the
        // digits 0 and 2 and leaves 65 groups; the group number is used again by the next code.
        if (in.empty()) continue;
        ++group;
        inputs.insert(inputs.end(), in.begin(), in.end());
        others.insert(others.end(), other.begin(), other.end());
    }
    for (const auto& name : inputs)
        write_file(name, "/* " + name + " */\nold_fn();\n");
    for (const auto& o : others)
        write_file(o, "other " + o + "\n");
    std::string said;
    // "*.?" asks for an extension of one character, so it takes the inputs and leaves out the data
    // files and all names ending in _u or _s.
    EXPECT_EQ(amendo({"*.?"}, &said), 0);
    std::vector<std::string> strip_args = {"-s"};
    for (const auto& in : inputs) {
        EXPECT_NE(said.find("    Produced file " + in + "_u\n"), std::string::npos) << in;
        EXPECT_EQ(read_file(in + "_u").substr(0, in.size() + 17), "/* " + in + " */\nnew_fn();\n")
            << in;
        outputs.push_back(in + "_u");
        strip_args.push_back(in + "_u");
    }
    EXPECT_EQ(amendo(strip_args, &said), 0);
    for (const auto& in : inputs) {
        // Here the whole file is compared: the block is gone, while the comment in the first line,
        // which the user wrote, is kept.
        EXPECT_EQ(read_file(in + "_s"), "/* " + in + " */\nnew_fn();\n") << in;
        outputs.push_back(in + "_s");
    }
    for (const auto& o : others)
        EXPECT_EQ(read_file(o), "other " + o + "\n") << o;
    std::vector<std::string> want = {"amendo.dat", "amendo.txt"};
    for (const auto* names : {&inputs, &others, &outputs})
        want.insert(want.end(), names->begin(), names->end());
    std::sort(want.begin(), want.end());
    // An exact match of the full list shows that no output was written under a name of other case
    // and that nothing extra was left.
    EXPECT_EQ(listing(), want);
}

TEST_F(Tool, BlockTextNeitherOpensNorEndsAComment) {
    struct Case {
        const char *in, *out;
    } cases[] = {
        {"/*", "/ *"},      {"*/", "* /"},        {"/*/", "/ * /"},
        {"/**/", "/ ** /"}, {"a // b", "a // b"}, {"x */ y /* z", "x * / y / * z"},
        {"* / *", "* / *"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(comment_safe(c.in), c.out) << c.in;
    data();
    write_file("c.c", "old_fn(); /* call it */\n");
    std::string said;
    EXPECT_EQ(amendo({"c.c"}, &said), 0);
    std::string out = read_file("c.c_u");
    std::string inner = out.substr(out.find(kOpen) + kOpen.size());
    inner = inner.substr(0, inner.find(kClose));
    EXPECT_NE(inner.find("* old_fn(); / * call it * /\n"), std::string::npos) << inner;
    EXPECT_EQ(inner.find("/*"), std::string::npos) << inner;
    EXPECT_EQ(inner.find("*/"), std::string::npos) << inner;
}

// A missing file, a template without a match and a name that already is an output each set the
// status to 1, but the files after them are still processed. The rows share one directory, so
// later rows replace the a.c_u of earlier ones.
TEST_F(Tool, FilesNotProducedMakeTheRunFailButItGoesOn) {
    data();
    write_file("a.c", "old_fn();\n");
    write_file("x.c_u", "x\n");
    struct Case {
        std::vector<std::string> args;
        int status;
        const char* said;
    } cases[] = {
        {{"nosuch.c"}, 1, "File not found: nosuch.c\n"},
        {{"none*.c", "a.c"},
         1,
         "File not found: none*.c\nProcessing file a.c\n    Produced file a.c_u\n"},
        {{"x.c_u", "a.c"},
         1,
         "Output file name collision: x.c_u\nProcessing file a.c\n    Produced file a.c_u\n"},
        {{"a.c"}, 0, "Processing file a.c\n    Produced file a.c_u\n"},
        {{"-s", "nosuch.c"}, 1, "File not found: nosuch.c\n"},
    };
    for (auto& c : cases) {
        std::string said;
        EXPECT_EQ(amendo(c.args, &said), c.status) << testing::PrintToString(c.args);
        EXPECT_EQ(said, c.said) << testing::PrintToString(c.args);
    }
}

TEST_F(Tool, DataOverTheLimitsIsRefusedBeforeAnySource) {
    const std::string ok_dat = "old_fn,*R,new_fn\n";
    const std::string ok_txt = "*R\n=R:\n";
    const std::string long_repl = "old_fn,*R," + std::string(85, 'r') + "\n"; // 95 characters
    struct Case {
        std::string dat, txt;
        const char* said; // null: accepted
    } cases[] = {
        {"x,*R\n" + long_repl, ok_txt,
         "Error attempting to read file amendo.dat: line 2 is longer than 80 characters\n"},
        {ok_dat, "*R\n=R:\n+" + std::string(94, 'e') + "\n",
         "Error attempting to read file amendo.txt: line 3 is longer than 80 characters\n"},
        // Tabs count as the blanks they become.
        {"\t" + std::string(73, 'x') + "\n", ok_txt,
         "Error attempting to read file amendo.dat: line 1 is longer than 80 characters\n"},
        {"\r\n\r" + std::string(81, 'x'), ok_txt,
         "Error attempting to read file amendo.dat: line 3 is longer than 80 characters\n"},
        {ok_dat + std::string(80, 'x') + "\n", ok_txt + "\t" + std::string(72, 'y') + "\n",
         nullptr},
        // Lines of a deferred section stay on disk and do not count against the row limit.
        {ok_dat,
         ok_txt + "*BIG,A\n" +
             [] {
                 std::string body;
                 // 2100 lines would exceed the limit of 2000 rows if they were loaded with the
                 // rest of the file.
                 for (int i = 0; i < 2100; ++i)
                     body += "=line\n";
                 return body;
             }(),
         nullptr},
    };
    for (const auto& c : cases) {
        write_file("amendo.dat", c.dat);
        write_file("amendo.txt", c.txt);
        write_file("a.c", "old_fn();\n");
        // Without this the output of one accepted row would satisfy the check of the next.
        std::filesystem::remove("a.c_u");
        std::string said;
        EXPECT_EQ(amendo({"a.c"}, &said), c.said ? 1 : 0) << said;
        if (c.said) {
            EXPECT_EQ(said, c.said);
            EXPECT_FALSE(exists("a.c_u"));
            // The merge tool reads the same two files and has to give the same message.
            EXPECT_EQ(run(amdmerge_run, {}, &said), 1);
            EXPECT_EQ(said, c.said);
            EXPECT_FALSE(exists("amendo.prt"));
        } else {
            EXPECT_TRUE(exists("a.c_u"));
        }
    }
}

// Uses count every occurrence, files count a file once: old_fn occurs twice in a.c and once in
// b.c, which gives 3 and 2. Three lines are changed, the first of a.c, the K_A line that only gets
// a sign, and the line of b.c. The explain_only line counts as a use but not as a change. The
// refused x.c_u is among the files read and is the one skipped.
TEST_F(Tool, SummaryCountsUsesFilesAndTotals) {
    data();
    write_file("a.c", "old_fn(1); old_fn(2);\nk = K_A;\nexplain_only();\n");
    write_file("b.c", "old_fn(3);\n");
    write_file("x.c_u", "x\n");
    std::string said;
    EXPECT_EQ(amendo({"--summary", "a.c", "b.c", "x.c_u"}, &said), 1);
    EXPECT_EQ(said.substr(said.find("Summary:")),
              "Summary:\n"
              "    uses  files  identifier -> replacement\n"
              "       3      2  old_fn -> new_fn\n"
              "       1      1  K_A (no replacement)\n"
              "       1      1  explain_only (no replacement)\n"
              "Files read: 3, produced: 2, skipped: 1; lines changed: 3\n");
    // Strip mode reports removed lines, so the expected number is the difference in line ends
    // between its input and its output.
    auto lines = [](const std::string& text) { return std::count(text.begin(), text.end(), '\n'); };
    EXPECT_EQ(amendo({"-s", "--summary", "a.c_u"}, &said), 0);
    EXPECT_EQ(said.substr(said.find("Summary:")),
              "Summary:\nFiles read: 1, produced: 1, skipped: 0; lines removed: " +
                  std::to_string(lines(read_file("a.c_u")) - lines(read_file("a.c_s"))) + "\n");
}

// Both files go through one run. If the open comment of a.c carried over, old_fn in b.c would
// count as comment text and stay unchanged.
TEST_F(Tool, ScannerStateDoesNotCarryIntoTheNextFile) {
    data();
    write_file("a.c", "/* never closed old_fn\n");
    write_file("b.c", "old_fn();\n");
    std::string said;
    EXPECT_EQ(amendo({"a.c", "b.c"}, &said), 0);
    EXPECT_EQ(read_file("a.c_u"), "/* never closed old_fn\n");
    EXPECT_EQ(read_file("b.c_u"), "new_fn();\n" + old_fn_block("old_fn();", "\n"));
}

TEST_F(Tool, ArgumentsAndExitStatus) {
    // No data files are written in this test. The rows that get as far as a file use strip mode,
    // which does without them.
    write_file("x.c", "x\n");
    struct Case {
        std::vector<std::string> args;
        int status;
        const char* said;
    } cases[] = {
        {{}, 1, "Invoke: amendo {-s} <filespec_template(s)>\n"},
        {{"--help", "x.c"}, 0, "Invoke: amendo {-s} <filespec_template(s)>\n"},
        {{"--version"}, 0, ""},
        {{"-x", "x.c"}, 1, "Invalid option: -x \n"},
        {{"--s"}, 1, "Invalid option: --s \n"},
        {{"-s"}, 1, "Invoke: amendo {-s} <filespec_template(s)>\n"},
        {{"--summary", "-s"}, 1, "Invoke: amendo {-s} <filespec_template(s)>\n"},
        {{"-S", "-s"}, 1, "File not found: -s\n"},
        {{"-s", "x.c", "nosuch.c"}, 1, nullptr}, // x.c produced, nosuch.c not found
        {{"-s", "x.c"}, 0, nullptr},
        {{"--summary", "-x"}, 1, "Invalid option: -x \n"},
        {{"/x.c"}, 1, nullptr}, // a path, not an option: see below
    };
    // Only one mode option is read, so in "-S -s" the second argument is already a file name.
    // Asking for help gives status 0, while the same usage line for missing arguments gives 1.
    for (auto& c : cases) {
        std::string said;
        EXPECT_EQ(amendo(c.args, &said), c.status) << testing::PrintToString(c.args);
        if (c.said) {
            EXPECT_EQ(said, c.said) << testing::PrintToString(c.args);
        }
    }
    std::string said;
    // The data is looked for before the named file: the message speaks only of amendo.dat,
    // although /x.c is not checked for.
    amendo({"/x.c"}, &said);
    // No data anywhere: every place tried is named, and how to name the right one.
    EXPECT_EQ(said, "Error attempting to read file amendo.dat: not found in the current "
                    "directory, " +
                        amd_exe_data_dir() + ", " + amd_installed_dir() +
                        "\nAMDCFG names the directory that holds amendo.dat and amendo.txt\n");
}

TEST_F(Tool, DataDirectoryIsAmdcfgThenCurrentThenInstalled) {
    write_file("cfg/amendo.dat", "old_fn,*RENAMED,from_cfg\n");
    write_file("cfg/amendo.txt", "*RENAMED\n=R:\n");
    write_file("inst/amendo.dat", "old_fn,*RENAMED,from_inst\n");
    write_file("inst/amendo.txt", "*RENAMED\n=R:\n");
    write_file("a.c", "old_fn\n");
    std::string said;
    const std::string cfg = (dir.path() / "cfg").string();
    // The directory has to work with and without a separator at its end.
    for (const std::string& value : {cfg, cfg + "/"}) {
        setenv("AMDCFG", value.c_str(), 1);
        EXPECT_EQ(amendo({"a.c"}, &said), 0) << said;
        EXPECT_EQ(read_file("a.c_u").substr(0, 9), "from_cfg\n");
    }
    // A directory named by AMDCFG is final. When amendo.dat is not in it, the run fails with that
    // path and does not try the other places.
    setenv("AMDCFG", (cfg + "/missing").c_str(), 1);
    EXPECT_EQ(amendo({"a.c"}, &said), 1);
    EXPECT_EQ(said, "Error attempting to read file " + cfg + "/missing/amendo.dat\n");
    unsetenv("AMDCFG");

    amd_set_installed_dir((dir.path() / "inst").string());
    // With AMDCFG gone and no data in the scratch directory itself, the installed copy is used.
    EXPECT_EQ(amendo({"a.c"}, &said), 0);
    EXPECT_EQ(read_file("a.c_u").substr(0, 10), "from_inst\n");
    data(); // the current directory wins over the installed copy
    EXPECT_EQ(amendo({"a.c"}, &said), 0);
    EXPECT_EQ(read_file("a.c_u").substr(0, 7), "new_fn\n");
    // The text file is taken from the same directory as amendo.dat.
    std::filesystem::remove("amendo.txt");
    // inst still holds an amendo.txt, but it is not combined with the amendo.dat of the current
    // directory; the run fails instead.
    EXPECT_EQ(amendo({"a.c"}, &said), 1);
    EXPECT_EQ(said, "Error attempting to read file amendo.txt\n");
}

// The separator added is a backslash when the value already contains one, otherwise a slash, as
// for "cfg". The prefix is formed from the text alone, so the directories need not exist.
TEST_F(Tool, AmdcfgGetsOneSeparatorInItsOwnStyle) {
    struct Case {
        const char *value, *prefix;
    } cases[] = {{"C:\\CFG", "C:\\CFG\\"},
                 {"C:\\CFG\\", "C:\\CFG\\"},
                 {"/etc/amd", "/etc/amd/"},
                 {"/etc/amd/", "/etc/amd/"},
                 {"cfg", "cfg/"}};
    for (const auto& c : cases) {
        setenv("AMDCFG", c.value, 1);
        EXPECT_EQ(amd_find_data().prefix, c.prefix) << c.value;
    }
    setenv("AMDCFG", "", 1); // empty: as if unset
    // This test writes no data files, so all places are tried; the list gives them in the order of
    // the search.
    DataPlace none = amd_find_data();
    EXPECT_FALSE(none.found);
    EXPECT_EQ(none.tried, (std::vector<std::string>{"the current directory", amd_exe_data_dir(),
                                                    (dir.path() / "no-such-dir").string()}));
}

// One row over the limit refuses the whole file and names the first line too many, here 2001.
// Nothing is processed with only the first 2000 entries.
TEST_F(Tool, DataFileOverTheRowLimitIsRefused) {
    std::string big;
    for (int i = 0; i < 2001; ++i)
        big += "id" + std::to_string(i) + ",*S\n";
    write_file("amendo.dat", big);
    write_file("amendo.txt", "*S\n=S:\n");
    write_file("a.c", "id1\n");
    std::string said;
    EXPECT_EQ(amendo({"a.c"}, &said), 1);
    EXPECT_EQ(said, "Error attempting to read file amendo.dat: more than 2000 lines (line 2001)\n");
    EXPECT_FALSE(exists("a.c_u"));
}

// ---- amdmerge -------------------------------------------------------------------------

TEST_F(Tool, MergeReportListsEveryEntryWithItsExplanation) {
    // dup appears twice with different replacements, and none names a section that the text file
    // does not have.
    write_file("amendo.dat", "dup,*A,first\nplain,*B\ndup,*A,second\nnone,*MISSING\n");
    write_file("amendo.txt", "*A\n=Title A\n+plus\nfull\n*B,A\n=Title B\n*C\n=C\n");
    std::string said;
    EXPECT_EQ(run(amdmerge_run, {"ignored"}, &said), 0);
    EXPECT_EQ(said, "");
    // The report follows the order of the data file, but each identifier is looked up in the
    // keyword table, so both dup entries show the replacement "second". The '=' and '+' marks stay
    // in the text, unlike in a comment block. A missing section is noted in the report and leaves
    // the status at 0, and section *C, which no entry names, does not appear.
    const std::string want = "dup\nMemory File Keyword: *A\nReplacement String:  second\n"
                             "=Title A\n+plus\nfull\n\n"
                             "plain\nMemory File Keyword: *B\n=Title B\n\n"
                             "dup\nMemory File Keyword: *A\nReplacement String:  second\n"
                             "=Title A\n+plus\nfull\n\n"
                             "none\nMemory File Keyword: *MISSING\nKeyword *MISSING not found\n\n";
    EXPECT_EQ(read_file("amendo.prt"), want);
    // A second run replaces the report.
    EXPECT_EQ(run(amdmerge_run, {}, &said), 0);
    EXPECT_EQ(read_file("amendo.prt"), want);
    // A data file without entries is no error; it gives an empty report.
    write_file("amendo.dat", "");
    EXPECT_EQ(run(amdmerge_run, {}, &said), 0);
    EXPECT_EQ(read_file("amendo.prt"), "");
}

// The steps build on each other: first no data at all, then data with an earlier report that two
// failing runs must leave alone, and last a directory in place of the report.
TEST_F(Tool, MergeFailuresKeepTheEarlierReport) {
    std::string said;
    EXPECT_EQ(run(amdmerge_run, {"--version"}, &said), 0);
    EXPECT_EQ(run(amdmerge_run, {"--help"}, &said), 0);
    EXPECT_EQ(said, "Invoke: amdmerge\n");
    EXPECT_EQ(run(amdmerge_run, {}, &said), 1);
    // Only the text up to the first colon is compared, because the directories listed behind it
    // depend on the machine.
    EXPECT_EQ(said.substr(0, said.find(':')), "Error attempting to read file amendo.dat");
    data();
    write_file("amendo.prt", "earlier\n");
    plat::fault_set(plat::FileOp::write, 1, ENOSPC, true);
    EXPECT_EQ(run(amdmerge_run, {}, &said), 1);
    EXPECT_EQ(said, "Error writing to file amendo.prt\n");
    plat::fault_clear();
    plat::fault_set(plat::FileOp::open, 5, EACCES); // after the two data files, each read twice
    EXPECT_EQ(run(amdmerge_run, {}, &said), 1);
    EXPECT_EQ(said, "Error attempting to open file amendo.prt\n");
    plat::fault_clear();
    EXPECT_EQ(read_file("amendo.prt"), "earlier\n");
    // Neither failure left a temporary file beside the report.
    EXPECT_EQ(listing(), (std::vector<std::string>{"amendo.dat", "amendo.prt", "amendo.txt"}));
    // A report name taken by a directory cannot be created.
    std::filesystem::remove("amendo.prt");
    std::filesystem::create_directory("amendo.prt");
    EXPECT_EQ(run(amdmerge_run, {}, &said), 1);
    EXPECT_EQ(said, "Error attempting to open file amendo.prt\n");
    // listing() leaves out directories, so amendo.prt is missing here although the name is still
    // taken.
    EXPECT_EQ(listing(), (std::vector<std::string>{"amendo.dat", "amendo.txt"}));
}

} // namespace
