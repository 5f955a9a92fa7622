// twdtool as users run it: dump / build round trips, check, diff and the exit statuses.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>

#include "kit/platform/fault.h"
#include <nlohmann/json.hpp>

#include "tests/library/emit.h"
#include "tools/twdtool/twd_files.h"

using namespace emit;

namespace {

// One finished twdtool run. rc is the exit status, or -1 when the process did not exit by itself,
// so a crash can match none of the statuses 0, 1 and 2 that the tests expect.
struct Result {
    int rc;
    std::string out, err;
};

// run() leaves its captured output as the files "out" and "err" in the same directory as the
// test's libraries, so a test that counts directory entries has to do without run().
class Twdtool : public ::testing::Test {
  protected:
    TempDir dir;
    // The command goes through the shell, which splits args at spaces. Input comes from /dev/null
    // unless a file is given, so a command that reads standard input meets its end at once instead
    // of waiting. Each run overwrites "out" and "err"; the Result holds their contents, so earlier
    // results stay valid.
    Result run(const std::string& args, const std::string& stdin_file = "") {
        const std::string cmd = std::string(TWDTOOL_PATH) + " " + args + " >" + dir.file("out") +
                                " 2>" + dir.file("err") +
                                (stdin_file.empty() ? " </dev/null" : " <" + stdin_file);
        const int status = std::system(cmd.c_str());
        return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, dir.read("out"), dir.read("err")};
    }
    // dump, then build from the dump; returns the rebuilt bytes.
    std::string round_trip(const Bytes& lib) {
        const std::string in = dir.write("IN.TWD", lib);
        const Result d = run("dump " + in);
        EXPECT_EQ(0, d.rc) << d.err;
        dir.write("dump.json", d.out);
        const Result b = run("build " + dir.file("dump.json") + " -o " + dir.file("OUT.TWD"));
        // OUT.TWD is the same name for every call within a test. After a failed build it could
        // still hold the previous row's bytes, so the status is checked as well as the contents.
        EXPECT_EQ(0, b.rc) << b.err;
        return dir.read("OUT.TWD");
    }
};

// A library with what a plain re-encoding would lose: bytes between objects and after the
// last, a deleted object's old space, odd counted strings, a record longer than its fields,
// a record of an unknown kind, code page 437 text, and a truncated last object.
Bytes awkward_library(int major, int minor, bool e305) {
    // The records of form_start and item take indexes 0 to 4, so the odd ones below are 5 to 10;
    // DumpNamesFieldsAndKeepsOddStringsAsStored relies on these positions. Bytes("ab\0cd", 5)
    // needs its explicit length, or the string would end at the NUL. The closing record states 20
    // bytes: 6 of record head, 7 for FM_END with its NUL and 7 extra.
    const Bytes odd = form_start("ODD", e305, 1) + item(2) +
                      rec(-10, cstr_raw(5, Bytes("ab\0cd", 5))) + // bytes after the NUL
                      rec(-12, cstr_raw(0, "")) +                 // count 0
                      rec(-12, cstr_raw(3, "abc")) +              // no NUL
                      rec(-10, cstr("\x82t\xe9 \x01\xdb")) +      // code page 437
                      rec_len(-20, 20, raw("FM_END", 7) + "extra!!") + rec(-30, "zz");
    const Bytes a = form_object("A", e305);
    const Bytes old = form_object("OLD", e305);
    // The first object follows the 70-byte header, four 40-byte entries and the 1314-byte
    // attribute block: 70 + 160 + 1314 = 1544. The offsets below must follow the order in which
    // the return statement joins the pieces.
    const std::int64_t at = 70 + 4 * 40 + 1314;
    // The 5 is the gap "\1\2\3\4\5" written between A and ODD.
    const std::int64_t odd_at = at + a.size() + 5;
    const std::int64_t old_at = odd_at + odd.size();
    // The 3 is the "pad" written after the deleted object's old space.
    const std::int64_t cut_at = old_at + old.size() + 3;
    // Three live objects in four entries: OLD carries the deleted flag 0x20 and is not counted.
    // The entry for CUT states 100 bytes, but only the first 60 bytes of A are written, so the
    // file ends inside that object.
    return header(major, minor, 3, 4, 70 + 4 * 40) + entry(at, a.size(), "A") +
           entry(odd_at, odd.size(), "ODD") + entry(old_at, old.size(), "OLD", 0x20) +
           entry(cut_at, 100, "CUT", 0x40, "USR") + attr_block() + a + "\1\2\3\4\5" + odd + old +
           "pad" + a.substr(0, 60);
}

TEST_F(Twdtool, DumpThenBuildReproducesEveryVersionByteForByte) {
    // In the last rows substr(6) drops the 6-byte record head so that rec_len can put on one
    // stating another length: 90 or 50 for the 70-byte header, 6 for the 40-byte entry. The
    // read-only row puts the attribute block at 80, inside the directory, which runs from 70 to
    // 110.
    const struct {
        const char* what;
        Bytes lib;
    } rows[] = {
        {"1/136 plain",
         library(1, 136, {{"A", form_object("A", false)}, {"B", form_object("B", false)}})},
        {"2/2 plain", library(2, 2, {{"A", form_object("A", false)}})},
        {"3/0 plain", library(3, 0, {{"A", form_object("A", true)}})},
        {"1/136 awkward", awkward_library(1, 136, false)},
        {"2/2 awkward", awkward_library(2, 2, false)},
        {"3/0 awkward", awkward_library(3, 0, true)},
        {"2/2 header of another length, no directory",
         rec_len(-1, 90, header(2, 2, 0, 0, 70).substr(6)) + attr_block()},
        {"read-only header, attribute block inside the directory",
         header(2, 2, 1, 1, 80, 0x0100) + entry(0, 0, "E") + attr_block()},
        {"header and entry stated shorter than their fields (read field by field)",
         rec_len(-1, 50, header(2, 2, 0, 1, 110).substr(6)) +
             rec_len(-3, 6, entry(0, 0, "E").substr(6)) + attr_block()},
    };
    for (const auto& r : rows) {
        const std::string rebuilt = round_trip(r.lib);
        // The contents are compared as a plain bool, which keeps binary data out of the failure
        // message; comparing the sizes first shows whether bytes were lost or added.
        EXPECT_EQ(r.lib.size(), rebuilt.size()) << r.what;
        EXPECT_TRUE(r.lib == rebuilt) << r.what;
    }
    // Through a pipe as well.
    const std::string in = dir.write("P.TWD", awkward_library(2, 2, false));
    // The shell reports the status of the last command in a pipe, here build. A dump that went
    // wrong has to show up in the comparison of the two files.
    const std::string cmd = std::string(TWDTOOL_PATH) + " dump " + in + " | " + TWDTOOL_PATH +
                            " build - -o " + dir.file("Q.TWD");
    ASSERT_EQ(0, std::system(cmd.c_str()));
    EXPECT_TRUE(dir.read("P.TWD") == dir.read("Q.TWD"));
}

TEST_F(Twdtool, DumpNamesFieldsAndKeepsOddStringsAsStored) {
    const std::string in = dir.write("IN.TWD", awkward_library(2, 2, false));
    const Result d = run("dump " + in);
    ASSERT_EQ(0, d.rc) << d.err;
    const auto j = nlohmann::json::parse(d.out);
    EXPECT_EQ("2.2", j["version"]);
    EXPECT_EQ(4u, j["directory"].size());
    // Entry 2 is OLD: the directory lists deleted entries too, and its flag 0x20 appears as 32.
    EXPECT_EQ(32, j["directory"][2]["fields"]["entry_flags"]);
    ASSERT_EQ(3u, j["objects"].size()); // live objects; the truncated one as far as it goes
    // Only the records that lie whole within CUT's 60 bytes are listed.
    EXPECT_EQ(2u, j["objects"][2]["records"].size());
    const auto& a = j["objects"][0]["records"];
    EXPECT_EQ("opening", a[0]["type"]);
    EXPECT_EQ(nlohmann::json({{"text", "FM_BEGIN:"}}), a[0]["fields"]["f1"]);
    EXPECT_EQ(20, a[1]["fields"]["bottom_row"]);
    EXPECT_EQ("A", a[2]["fields"]["object_name"]);
    const auto& odd = j["objects"][1]["records"];
    // A string that plain text could not reproduce is given as the hex of its stored bytes: "ab",
    // NUL, "cd" becomes 6162006364.
    EXPECT_EQ("6162006364", odd[5]["fields"]["text"]["stored"]);
    EXPECT_EQ("", odd[6]["fields"]["initial_text"]["stored"]);
    // The same three letters with a closing NUL would be plain text; without one the hex form is
    // needed to keep the difference.
    EXPECT_EQ("616263", odd[7]["fields"]["initial_text"]["stored"]);
    // Code page 437 turns 82 into e acute, E9 into theta and DB into a full block. Byte 01 is
    // shown as its picture, a smiling face, not as a control character.
    EXPECT_EQ("\u00e9t\u0398 \u263a\u2588", odd[8]["fields"]["text"]);
    EXPECT_EQ(20, odd[9]["length"]);
    EXPECT_TRUE(odd[10].contains("raw"));
    ASSERT_FALSE(j["gaps"].empty());
    // The first gap starts where A ends, after the 1544 bytes in front of the objects and A's own
    // size.
    const std::int64_t at = 70 + 160 + 1314 + form_object("A", false).size();
    EXPECT_EQ(at, j["gaps"][0]["offset"]);
    EXPECT_EQ("0102030405", j["gaps"][0]["hex"]);
}

TEST_F(Twdtool, DumpShowsNamesAsTextAndKeepsTheBytesBehindThem) {
    const Bytes obj = form_object("M_Order", false);
    const std::int64_t at = 70 + 4 * 40 + 1314;
    // Name length 3 over "ABCDEF": the bytes behind the name are padding, kept as they are.
    Bytes shortened = entry(0, 0, "ABCDEF", 0x20);
    // The name length is the two bytes at offset 16 of an entry. Only the length changes; the six
    // letters stay in the name field.
    shortened.replace(16, 2, i16(3));
    // A NUL inside the name length is not text.
    Bytes nul_inside = entry(0, 0, "AB", 0x20);
    // Length 4 over "AB" takes in two NULs, so the stated name is not text.
    nul_inside.replace(16, 2, i16(4));
    // The split literal "Gr\x81\xe1" "e" keeps the letter e out of the hex escape, which would
    // otherwise read on as \xe1e.
    const Bytes lib = header(2, 2, 1, 4, 70 + 4 * 40) +
                      entry(at, obj.size(), "M_Order", 0x40, "USR") + shortened + nul_inside +
                      entry(0, 0,
                            "Gr\x81\xe1"
                            "e",
                            0x20) +
                      attr_block() + obj;
    const std::string in = dir.write("NAMES.TWD", lib);
    const Result d = run("dump " + in);
    ASSERT_EQ(0, d.rc) << d.err;
    const auto j = nlohmann::json::parse(d.out);
    const auto& e = j["directory"];
    using nlohmann::json;
    EXPECT_EQ(json({{"text", "M_Order"}}), e[0]["fields"]["object_name"]);
    EXPECT_EQ(json({{"text", "USR"}}), e[0]["fields"]["user_code"]);
    // The name field is 16 bytes: 3 of text, then 13 of padding, which are "DEF" (444546) and ten
    // zeros (20 hex digits).
    EXPECT_EQ(json({{"text", "ABC"}, {"padding", "444546" + std::string(20, '0')}}),
              e[1]["fields"]["object_name"]);
    // With no text form to use, the whole 16-byte field is given as hex: 4 bytes for the stated
    // length and 12 zeros behind them.
    EXPECT_EQ("41420000" + std::string(24, '0'), e[2]["fields"]["object_name"]);
    EXPECT_EQ(json({{"text", "Gr\u00fc\u00dfe"}}), e[3]["fields"]["object_name"]);
    const auto& opening = j["objects"][0]["records"][0]["fields"];
    EXPECT_EQ(json({{"text", "FM_BEGIN:"}}), opening["f1"]);
    EXPECT_EQ(json({{"text", "M_Order"}}), opening["form_name"]);
    EXPECT_EQ(json({{"text", "FM_END"}}), j["objects"][0]["records"][9]["fields"]["f1"]);
    EXPECT_TRUE(lib == round_trip(lib));
}

TEST_F(Twdtool, BuildsAHandWrittenLibraryWithComputedLayout) {
    // Counts, offsets and name lengths are left out for build to work out, and M_Two gives no
    // fields at all. The f1 of F_One is given once as text and once as hex, where 464d5f454e4400
    // is FM_END with its NUL.
    const std::string json = R"({
      "header": {"fields": {"version_major": 2, "version_minor": 2}},
      "objects": [
        {"name": "F_One", "records": [
          {"kind": -21, "fields": {"f1": {"text": "FM_BEGIN:"}}},
          {"kind": -5, "fields": {"top_row": 2, "bottom_row": 10}},
          {"kind": -4, "fields": {"object_name": "F_One"}},
          {"kind": -6}, {"kind": -20, "fields": {"f1": "464d5f454e4400"}}]},
        {"name": "M_Two", "records": [{"kind": -21}, {"kind": -5}, {"kind": -4}, {"kind": -6},
          {"kind": -20}]}
      ]})";
    dir.write("src.json", json);
    const Result b = run("build " + dir.file("src.json") + " -o " + dir.file("NEW.TWD"));
    ASSERT_EQ(0, b.rc) << b.err;
    const Result c = run("check " + dir.file("NEW.TWD"));
    EXPECT_EQ(0, c.rc) << c.out;
    const Result d = run("dump " + dir.file("NEW.TWD"));
    const auto j = nlohmann::json::parse(d.out);
    EXPECT_EQ(2, j["header"]["fields"]["live_count"]);
    // 70 bytes of header and two 40-byte entries: 70 + 80 = 150.
    EXPECT_EQ(150, j["header"]["fields"]["attr_offset"]);
    EXPECT_EQ(5, j["directory"][1]["fields"]["name_length"]);
    // The computed entry has to point at the object's first record.
    EXPECT_EQ(j["objects"][1]["records"][0]["offset"],
              j["directory"][1]["fields"]["object_offset"]);
    EXPECT_TRUE(j["gaps"].empty());
    EXPECT_EQ(nlohmann::json({{"text", "FM_BEGIN:"}}),
              j["objects"][0]["records"][0]["fields"]["f1"]);
    // A raw field given as text must fit its width.
    dir.write("wide.json", R"({"header": {}, "objects": [{"records": [{"kind": -20,
        "fields": {"f1": {"text": "FM_END and more"}}}]}]})");
    const Result wide = run("build " + dir.file("wide.json") + " -o " + dir.file("W.TWD"));
    EXPECT_EQ(2, wide.rc);
    EXPECT_NE(std::string::npos, wide.err.find("field f1: expected 7 bytes")) << wide.err;
}

TEST_F(Twdtool, CheckExitsOneOnProblemsAndZeroOnInformation) {
    const Bytes good = library(2, 2, {{"A", form_object("A", false)}});
    Bytes bad = good;
    // Offset 12 is the low byte of the count, which was 1. The message checked below names the
    // same offset, 12.
    bad[12] = 9; // entry count
    dir.write("GOOD.TWD", good);
    dir.write("BAD.TWD", bad);
    dir.write("INFO.TWD", good + "tail");
    Result r = run("check " + dir.file("GOOD.TWD"));
    EXPECT_EQ(0, r.rc);
    EXPECT_NE(std::string::npos, r.out.find(": ok"));
    r = run("check " + dir.file("BAD.TWD"));
    EXPECT_EQ(1, r.rc);
    EXPECT_NE(std::string::npos, r.out.find(": 12: error: the header counts 9 directory entries"));
    r = run("check " + dir.file("INFO.TWD"));
    EXPECT_EQ(0, r.rc);
    EXPECT_NE(std::string::npos, r.out.find("info: 4 unused bytes at"));
}

TEST_F(Twdtool, DiffShowsExactlyWhatChanged) {
    const Bytes a =
        library(1, 136, {{"A", form_object("A", false)}, {"B", form_object("B", false)}});
    Bytes b = library(2, 2, {{"A", form_object("A", false)}, {"B", form_object("B", false)}});
    // find stops at the first "Title", which is in object A, so B stays the same and must not
    // appear in the output.
    const std::size_t title = b.find("Title");
    b[title] = 'Z';
    dir.write("A.old", a);
    dir.write("B.TWD", b);
    Result r = run("diff " + dir.file("A.old") + " " + dir.file("A.old"));
    EXPECT_EQ(0, r.rc);
    EXPECT_EQ("", r.out);
    r = run("diff " + dir.file("A.old") + " " + dir.file("B.TWD"));
    EXPECT_EQ(1, r.rc);
    // The whole output is compared, so a line about anything unchanged, object B for instance,
    // fails the test too.
    EXPECT_EQ("library header (-1): version_major: 1 -> 2\n"
              "library header (-1): version_minor: 136 -> 2\n"
              "object \"A\" record 3 form (-4): window_title: \"Title\" -> \"Zitle\"\n",
              r.out);
    // Across editions fields match by name: only the new fields and what changed show.
    dir.write("C.TWD", library(3, 0, {{"A", form_object("A", true)}}));
    dir.write("D.TWD", library(2, 2, {{"A", form_object("A", false)}}));
    r = run("diff " + dir.file("D.TWD") + " " + dir.file("C.TWD"));
    EXPECT_EQ(1, r.rc);
    // "B" in these messages means the second file on the command line, here the 3/0 library, not
    // an object's name.
    EXPECT_NE(std::string::npos, r.out.find("form (-4): n1: only in B (1)"));
    EXPECT_NE(std::string::npos, r.out.find("field (-11): h: only in B (5)"));
    EXPECT_EQ(std::string::npos, r.out.find("object_name"));
    EXPECT_EQ(std::string::npos, r.out.find("\"A\" record 5 text (-10)")) << r.out;

    // An entry that describes no object is not an object; a second live entry of the same
    // name is compared with the second one of the other library, not passed over.
    const Bytes obj = form_object("A", false);
    // Two entries put the attribute block at 70 + 80 = 150 and the object at 150 + 1314 = 1464.
    // The SPARE entry has offset and size 0, so the only trace of it in the diff is the entry
    // count.
    dir.write("SPARE.TWD", header(2, 2, 1, 2, 150) + entry(150 + 1314, obj.size(), "A") +
                               entry(0, 0, "SPARE") + attr_block() + obj);
    dir.write("PLAIN.TWD", library(2, 2, {{"A", obj}}));
    r = run("diff " + dir.file("SPARE.TWD") + " " + dir.file("PLAIN.TWD"));
    EXPECT_EQ(1, r.rc);
    EXPECT_NE(std::string::npos, r.out.find("entry_count: 2 -> 1")) << r.out;
    EXPECT_EQ(std::string::npos, r.out.find("SPARE")) << r.out;
    Bytes changed = obj;
    changed[changed.find("Title")] = 'Z';
    dir.write("TWICE.TWD", library(2, 2, {{"A", obj}, {"A", obj}}));
    dir.write("TWICE2.TWD", library(2, 2, {{"A", obj}, {"A", changed}}));
    r = run("diff " + dir.file("TWICE.TWD") + " " + dir.file("TWICE2.TWD"));
    EXPECT_EQ(1, r.rc);
    EXPECT_EQ("object \"A\" #2 record 3 form (-4): window_title: \"Title\" -> \"Zitle\"\n", r.out);
}

TEST_F(Twdtool, UsageErrorsAndUnreadableFilesExitTwo) {
    dir.write("NOTLIB", "hello, world");
    dir.write("BAD.json", "{ not json");
    dir.write("KEEP.TWD", "old contents");
    const struct {
        std::string args;
        const char* message;
    } rows[] = {
        {"", "no command given"},
        {"frobnicate x", "unknown command"},
        {"dump", "dump takes one library"},
        {"dump " + dir.file("MISSING.TWD"), "cannot open"},
        {"dump " + dir.file("NOTLIB"), "not a library file"},
        {"dump " + dir.path.string(), "is a directory"},
        {"diff " + dir.file("NOTLIB"), "diff takes two libraries"},
        {"build " + dir.file("BAD.json"), "needs a JSON file and -o LIB"},
        {"build " + dir.file("BAD.json") + " -o " + dir.file("KEEP.TWD"), "not valid JSON"},
        {"build " + dir.file("NOTLIB") + " -o " + dir.file("KEEP.TWD"), "not valid JSON"},
        {"check " + dir.file("MISSING.TWD"), "cannot open"},
    };
    for (const auto& r : rows) {
        // The rows that build into KEEP.TWD all fail, and the check after the loop shows that none
        // of them touched the file already there.
        const Result out = run(r.args);
        EXPECT_EQ(2, out.rc) << r.args;
        EXPECT_NE(std::string::npos, out.err.find(r.message)) << r.args << ": " << out.err;
    }
    EXPECT_EQ("old contents", dir.read("KEEP.TWD"));
    // The raw string is interrupted to insert 300 letters, more than the text field holds. The
    // JSON itself is valid, so this build fails later than the rows above, when the value is
    // encoded.
    dir.write("big.json", R"({"header": {}, "objects": [{"records": [{"kind": -10,
        "fields": {"text": ")" +
                              std::string(300, 'x') + R"("}}]}]})");
    const Result too_long = run("build " + dir.file("big.json") + " -o " + dir.file("KEEP.TWD"));
    EXPECT_EQ(2, too_long.rc);
    EXPECT_NE(std::string::npos, too_long.err.find("text longer than the field"));
    EXPECT_EQ("old contents", dir.read("KEEP.TWD"));
}

TEST_F(Twdtool, VersionAndWhereInTheJsonTheFaultIs) {
    const Result v = run("--version");
    EXPECT_EQ(0, v.rc);
    // rfind with position 0 can match only at the very start, so this tests a prefix.
    EXPECT_EQ(0u, v.out.rfind("twdtool version ", 0)) << v.out;
    dir.write("KEEP.TWD", "old contents");
    // The stray x is on the third line, after two spaces, "objects":, a space, the bracket and a
    // space: 2 + 10 + 1 + 1 + 1 = 15, so it stands in column 16.
    dir.write("syntax.json", "{\n  \"header\": {},\n  \"objects\": [ x ]\n}\n");
    // A bad value is reported where the value itself starts: 300 is at column 42 of the third
    // line. For the unknown kind in the next file, the place is the record's opening brace, column
    // 3 of the second line.
    dir.write("value.json", "{\"header\": {},\n \"objects\": [{\"records\": [{\"kind\": -20},\n"
                            "   {\"kind\": -9, \"fields\": {\"attr_index\": 300}}]}]}\n");
    dir.write("kind.json", "{\"header\": {}, \"objects\": [{\"records\": [\n  {\"kind\": -99}]}]}");
    // The row that uses this directory builds from the faulty kind.json, yet expects the complaint
    // about the target: that one is reported ahead of the fault in the source.
    std::filesystem::create_directory(dir.path / "OUTDIR");
    const struct {
        std::string args;
        std::string message;
    } rows[] = {
        {"build " + dir.file("syntax.json") + " -o " + dir.file("KEEP.TWD"),
         dir.file("syntax.json") + ":3:16: not valid JSON: "},
        {"build " + dir.file("value.json") + " -o " + dir.file("KEEP.TWD"),
         dir.file("value.json") +
             ":3:42: object 0 record 1: field attr_index: value outside 0..255"},
        {"build " + dir.file("kind.json") + " -o " + dir.file("KEEP.TWD"),
         dir.file("kind.json") + ":2:3: object 0 record 0: unknown record kind -99"},
        {"build " + dir.file("kind.json") + " -o " + dir.file("OUTDIR"),
         dir.file("OUTDIR") + ": is a directory"},
    };
    for (const auto& r : rows) {
        const Result out = run(r.args);
        EXPECT_EQ(2, out.rc) << r.args;
        EXPECT_EQ(0u, out.err.find("twdtool: " + r.message)) << r.args << ": " << out.err;
    }
    // The same source through standard input gives the same line and column; only the file name is
    // replaced.
    const Result piped = run("build - -o " + dir.file("KEEP.TWD"), dir.file("syntax.json"));
    EXPECT_EQ(0u, piped.err.find("twdtool: standard input:3:16: not valid JSON")) << piped.err;
    EXPECT_EQ("old contents", dir.read("KEEP.TWD"));
    EXPECT_TRUE(std::filesystem::is_empty(dir.path / "OUTDIR"));
}

// twd_write_file is called directly, not through run(), so the fault is set and met in one process
// and no "out" or "err" file upsets the counts.
TEST_F(Twdtool, AFailedWriteLeavesTheTargetAndNoTemporaryFile) {
    const std::string target = dir.write("LIB.TWD", "old contents");
    std::string error;
    {
        // The scope is confined to this block, as the one for rename is to its own, because the
        // last write of the test must run without a fault.
        plat::FaultScope faults;
        plat::fault_set(plat::FileOp::write, 1, ENOSPC, true);
        EXPECT_FALSE(twd_write_file(target, std::string(5000, 'n'), &error));
    }
    EXPECT_NE(std::string::npos, error.find("write failed"));
    EXPECT_EQ("old contents", dir.read("LIB.TWD"));
    // The one entry is LIB.TWD itself; a temporary file left beside it would make two.
    EXPECT_EQ(1, std::distance(std::filesystem::directory_iterator(dir.path),
                               std::filesystem::directory_iterator()));
    {
        plat::FaultScope faults; // the replacing rename fails: the old library stays
        plat::fault_set(plat::FileOp::rename, 1, EIO);
        EXPECT_FALSE(twd_write_file(target, "new", &error));
    }
    EXPECT_EQ("old contents", dir.read("LIB.TWD"));
    EXPECT_EQ(1, std::distance(std::filesystem::directory_iterator(dir.path),
                               std::filesystem::directory_iterator()));
    // The same call now succeeds, which shows that the earlier refusals came from the faults and
    // that a failed attempt leaves nothing that blocks the next one.
    ASSERT_TRUE(twd_write_file(target, "new", &error)) << error;
    EXPECT_EQ("new", dir.read("LIB.TWD"));
}

} // namespace
