/*
 * Feeds single source lines to scan_line over the small data set of the shared helper and compares
 * the rewritten line, the explanation text and the state bits. The fixture loads both data files
 * into memory files, builds the keyword table and the delimiter set, and ties them to one
 * ScanContext that lives as long as the test. Comment, string and operand state passes from line
 * to line in that context. Tests with independent rows therefore call new_file before each row,
 * while tests of multi-line behaviour call it once, if at all, and depend on the order of their
 * lines.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "amd_test_util.h"
#include "amendo/scanner.h"
#include "kit/memfile/memfile.h"

namespace {

// The callback receives only the section name and cannot reach the fixture, so the names go to a
// global. SetUp empties it, or one test would see the names reported in another.
std::vector<std::string> g_missing;
void record_missing(const char* keyword) {
    g_missing.push_back(keyword);
}

struct Result {
    std::string out, comment;
    // Taken from SC_REPLACED, which stands for a changed identifier. A line that only changes
    // sign, such as "in = -K_A;" to "in = K_A;", differs in its text and still leaves this false.
    bool replaced;
};

class Engine : public ::testing::Test {
  protected:
    // Constructed with the fixture, before SetUp runs, so the bare file names written there land
    // in the scratch directory.
    amdtest::ScratchDir dir;
    MemFile* dat = nullptr;
    MemFile* txt = nullptr;
    KeywordData kw{};
    KeyTable* set = nullptr;
    ScanContext ctx;

    void SetUp() override {
        amdtest::write_file("amendo.dat", amdtest::kDat);
        amdtest::write_file("amendo.txt", amdtest::kTxt);
        dat = mf_new(2000, 80);
        txt = mf_new(2000, 80);
        // The files have to be loaded before kw_build reads dat. A failed ASSERT leaves SetUp and
        // skips the test body, but TearDown still runs, which is why the pointers start as null.
        ASSERT_EQ(mf_rd("amendo.dat", dat), 1);
        ASSERT_EQ(mf_rd("amendo.txt", txt), 1);
        ASSERT_EQ(kw_build(dat, &kw), 1);
        set = delimiter_set_new();
        scan_set_delimiters(&ctx, set);
        ctx.explanations = txt;
        ctx.missing_section = record_missing;
        g_missing.clear();
    }
    void TearDown() override {
        kw_free(&kw);
        key_table_free(set);
        mf_free(txt);
        mf_free(dat);
    }
    // Upgrades one line as the output step does, then empties the line's buffers.
    Result up(const std::string& line) {
        ctx.line = line;
        scan_line(&ctx, set, kw.table);
        Result r{ctx.out_line, ctx.comment, (ctx.state & SC_REPLACED) != 0};
        ctx.out_line.clear();
        ctx.comment.clear();
        // Only the replaced bit is cleared. An open comment or string stays in ctx.state and
        // reaches the next call, just as it reaches the next line of a file.
        ctx.state &= ~SC_REPLACED;
        return r;
    }
    // The two resets belong together: kw_reset_flags lets an entry give its full explanation
    // again, and scan_reset drops a comment or string the previous lines left open.
    void new_file() {
        kw_reset_flags(&kw);
        scan_reset(&ctx);
    }
};

// K_A, K_B and K_C show the sign rule. A minus directly before the name is dropped when it is a
// sign ("= -K_A" gives "= K_A") and becomes a plus when it subtracts ("a -K_A" gives "a +K_A"). A
// name without an adjacent minus gets one, so "a - K_A" gives "a - -K_A". For wn0 the characters
// around it choose the entry: "&wn0" gives wn_full, "wn0." gives "wn_full->", and "& wn0" with a
// blank only the plain wn_obj.
TEST_F(Engine, LineRules) {
    struct Case {
        const char* in;
        const char* out;
        bool replaced;
    } cases[] = {
        {"x = get_time(buf);", "x = new_time(buf, SYSTIMEFMT);", true},
        {"d = get_date(a, old_fn(b));", "d = new_date(a, old_fn(b), SYSDATEFMT);", true},
        {"t = get_time();", "t = new_time(SYSTIMEFMT);", true},
        {"p = get_time;", "p = new_time;", true}, // not a call: no argument added
        {"/* get_time(buf); */", "/* get_time(buf); */", false},
        {"s = \"get_time(buf)\";", "s = \"get_time(buf)\";", false},
        {"s = \"a\\\"old_fn\"; old_fn();", "s = \"a\\\"old_fn\"; new_fn();", true},
        {"s = \"a\\\\\" old_fn();", "s = \"a\\\\\" new_fn();", true},
        {"f(&wn0);", "f(wn_full);", true},
        {"f(& wn0);", "f(& wn_obj);", true},
        {"wn0.cur_row = 1;", "wn_full->cur_row = 1;", true},
        {"wn0.a.b = 1;", "wn_full->a.b = 1;", true},
        {"in = -K_A;", "in = K_A;", false},
        {"in =K_A;", "in =-K_A;", false},
        {"a - K_A", "a - -K_A", false},
        {"a -K_A", "a +K_A", false},
        {"f(x)-K_B", "f(x)+K_BB", true},
        {"return -K_A;", "return K_A;", false},
        {"k == K_B", "k == -K_BB", true},
        {"k == -K_C", "k == -K_C", false}, // not in *SIGN_CHANGE
        {"a.b = 2; c.b = 3;", "a_b = 2; c.b = 3;", true},
        {"y = deref;", "y = (*ptr)->x;", true},
        {"c = '\"'; old_fn();", "c = '\"'; new_fn();", true},
        {"c = '\\''; old_fn();", "c = '\\''; new_fn();", true},
        {"old_fn(); // old_fn /* here", "new_fn(); // old_fn /* here", true},
        {"explain_only(1);", "explain_only(1);", false},
        {"x_old_fn old_fnx old_fn", "x_old_fn old_fnx new_fn", true},
        {"\xe9old_fn old_fn", "\xe9old_fn new_fn", true},
        {"\told_fn(a,\tb)  ", "\tnew_fn(a,\tb)  ", true},
    };
    for (const auto& c : cases) {
        new_file();
        Result r = up(c.in);
        EXPECT_EQ(r.out, c.out) << c.in;
        EXPECT_EQ(r.replaced, c.replaced) << c.in;
        EXPECT_EQ(ctx.state & (SC_IN_COMMENT | SC_IN_STRING), 0) << c.in;
    }
}

// A minus in front of the name in "#define K_B" would spoil the directive, so names that are
// defined, undefined or tested take the replacement alone. In "#if defined ( K_B ) && K_A > 0"
// both cases meet: K_B is only renamed, while K_A is a value and becomes -K_A.
TEST_F(Engine, DirectivesKeepHeaderNamesAndMacroNamesGetNoSign) {
    struct Case {
        const char* in;
        const char* out;
    } cases[] = {
        // The header name of an #include <...> line is a file name, not code.
        {"#include <old_fn/old_fn.h>", "#include <old_fn/old_fn.h>"},
        {"  #  include<old_fn.h> /* old_fn */ old_fn",
         "  #  include<old_fn.h> /* old_fn */ new_fn"},
        {"#include_next <old_fn.h>", "#include_next <old_fn.h>"},
        {"#include \"old_fn.h\"", "#include \"old_fn.h\""},
        {"#include old_fn", "#include new_fn"}, // a macro naming the header
        {"x = a <old_fn> b; #include <old_fn>", "x = a <new_fn> b; #include <new_fn>"},
        // The name a directive defines, undefines or tests: renamed, no sign.
        {"#define K_B K(KT_FN,0)", "#define K_BB K(KT_FN,0)"},
        {"#define K_A", "#define K_A"},
        {"# define K_B -K_B", "# define K_BB K_BB"},
        {"#undef K_B", "#undef K_BB"},
        {"#ifndef K_A", "#ifndef K_A"},
        {"  #  ifdef K_B", "  #  ifdef K_BB"},
        {"#if defined(K_B) || defined K_A", "#if defined(K_BB) || defined K_A"},
        {"#if defined ( K_B ) && K_A > 0", "#if defined ( K_BB ) && -K_A > 0"},
        {"#elif !defined(K_A)", "#elif !defined(K_A)"},
        {"#define X K_A", "#define X -K_A"},            // a use in the body changes sign
        {"#define MY_KEY -K_B", "#define MY_KEY K_BB"}, // the name is no operand
        {"#define F(a, b) a -K_B", "#define F(a, b) a +K_BB"},
        {"x = K_A; /* #define K_A */", "x = -K_A; /* #define K_A */"},
    };
    for (const auto& c : cases) {
        new_file();
        EXPECT_EQ(up(c.in).out, c.out) << c.in;
    }
}

// What stands before the minus decides, even when it is on an earlier line. After "x = a", "f(a)"
// or "n++" the minus subtracts and turns into a plus; after "=", a comma or return it is a sign
// and disappears. A directive ends with its line, so the "a" of "#define X a" is no operand for
// the line below.
TEST_F(Engine, SubtractingMinusLooksBackOverCommentsAndLineEnds) {
    struct Case {
        std::vector<const char*> lines; // the last line's output is checked
        const char* out;
    } cases[] = {
        {{"x = a", "    -K_B;"}, "    +K_BB;"},
        {{"x = a // note", "    -K_B;"}, "    +K_BB;"},
        {{"x = a \\", "    -K_B;"}, "    +K_BB;"},
        {{"x = a /* note", "   still */ -K_B;"}, "   still */ +K_BB;"},
        {{"x = f(a)", "", "/* c */", "-K_B;"}, "+K_BB;"},
        {{"y = a /* c */ -K_B;"}, "y = a /* c */ +K_BB;"},
        {{"z = n++-K_B;"}, "z = n+++K_BB;"},
        {{"z = n-- -K_B;"}, "z = n-- +K_BB;"},
        // The minus is a sign: no operand ends before it.
        {{"x =", "    -K_B;"}, "    K_BB;"},
        {{"x = /* c */ -K_B;"}, "x = /* c */ K_BB;"},
        {{"return /* c */ -K_B;"}, "return /* c */ K_BB;"},
        {{"#define X a", "-K_B;"}, "K_BB;"},
        {{"-K_B;"}, "K_BB;"},
        {{"f(a,", "  -K_B);"}, "  K_BB);"},
    };
    for (const auto& c : cases) {
        new_file();
        Result r;
        for (const char* line : c.lines)
            r = up(line);
        EXPECT_EQ(r.out, c.out) << testing::PrintToString(c.lines);
    }
}

TEST_F(Engine, ExplanationTextOfOneAndTwoIdentifiers) {
    Result r = up("x = get_time(t); old_fn();");
    EXPECT_EQ(r.comment, "*\n"
                         "* Time: get_time -> new_time\n"
                         "* time plus\n"
                         "* time full\n"
                         "* \n"
                         "* Renamed: old_fn -> new_fn\n"
                         "* ren plus\n"
                         "* ren plus two\n"
                         "* ren full with */ inside\n"
                         "* ");
    // The second time in the same file: title and '+' lines only.
    r = up("old_fn(); explain_only();");
    EXPECT_EQ(r.comment, "*\n"
                         "* Renamed: old_fn -> new_fn\n"
                         "* ren plus\n"
                         "* ren plus two\n"
                         "* \n"
                         "* Note: explain_only\n"
                         "* note plus\n"
                         "* note full\n"
                         "* ");
    // A new file explains in full again.
    new_file();
    r = up("old_fn();");
    EXPECT_NE(r.comment.find("ren full"), std::string::npos);
    // Another entry of the same section still gets its own full explanation.
    r = up("other_fn();");
    EXPECT_NE(r.comment.find("ren full"), std::string::npos);
}

// An entry whose section is not found adds no title and no text, so the comment holds only its
// frame. The report is not limited to the first use: the second missing() gives a third name in
// the list.
TEST_F(Engine, MissingSectionIsReportedAtEveryOccurrence) {
    Result r = up("missing(); lonely();");
    EXPECT_EQ(r.out, "repl_missing(); lonely();");
    EXPECT_EQ(r.comment, "*\n* \n* ");
    r = up("missing();");
    EXPECT_EQ(g_missing, (std::vector<std::string>{"*NOSUCH", "", "*NOSUCH"}));

    // The rules stop at a missing section: get_time is renamed but gets no format argument,
    // and its arguments are scanned like the rest of the line.
    static char nosuch[] = "*NOSUCH";
    // The entry is changed in the loaded table, not in the file. The array is static because the
    // pointer stays in the entry until TearDown, after this function has returned.
    static_cast<KeywordEntry*>(key_table_find("get_time", kw.table))->section = nosuch;
    r = up("x = get_time(old_fn(b));");
    EXPECT_EQ(r.out, "x = new_time(new_fn(b));");
    EXPECT_EQ(g_missing.back(), "*NOSUCH");
}

// The steps form one file and cannot be reordered. A block comment stays open by itself, while a
// string or a "//" comment reaches the next line only through a backslash at the line end.
TEST_F(Engine, CommentsAndStringsSpanLines) {
    struct Step {
        const char* in;
        const char* out;
    } steps[] = {
        {"a = 1; /* old_fn", "a = 1; /* old_fn"},
        {"still old_fn", "still old_fn"},
        {"end */ old_fn();", "end */ new_fn();"},
        {"s = \"open \\", "s = \"open \\"},
        {"old_fn\"; old_fn();", "old_fn\"; new_fn();"},
        {"// a line comment \\", "// a line comment \\"},
        {"old_fn continued", "old_fn continued"},
        {"old_fn();", "new_fn();"},
        {"c = 'x", "c = 'x"}, // an unclosed constant ends with its line
        {"old_fn();", "new_fn();"},
        // So does an unclosed string, so that a later "*/" cannot close a real comment.
        {"#if 0", "#if 0"},
        {"#error \"no end", "#error \"no end"},
        {"#endif", "#endif"},
        {"old_fn(); /* note */ old_fn();", "new_fn(); /* note */ new_fn();"},
        {"/* old_fn \" old_fn", "/* old_fn \" old_fn"},
        {"*/ old_fn();", "*/ new_fn();"},
    };
    new_file();
    for (const auto& s : steps)
        EXPECT_EQ(up(s.in).out, s.out) << s.in;
}

TEST_F(Engine, NewFileStartsOutsideComments) {
    up("/* never closed old_fn");
    // Shows that the comment really was open; otherwise the check after new_file would prove
    // nothing.
    EXPECT_TRUE(ctx.state & SC_IN_COMMENT);
    new_file();
    EXPECT_EQ(up("old_fn();").out, "new_fn();");
}

// The first line has 5 + 300 + 10 + 300 + 2 = 617 characters, far more than the 80 of a data file
// row.
TEST_F(Engine, LongLinesAreHandledWhole) {
    std::string pad(300, 'x');
    std::string line = "a = \"" + pad + "\"; old_fn(" + pad + ");";
    std::string want = "a = \"" + pad + "\"; new_fn(" + pad + ");";
    EXPECT_EQ(up(line).out, want);
    // An identifier across position 135 stays one identifier.
    std::string line2 = std::string(130, ' ') + "old_fn";
    EXPECT_EQ(up(line2).out, std::string(130, ' ') + "new_fn");
}

TEST_F(Engine, NulAndBinaryBytesAreCopied) {
    // The length 16 is given because a string built from the literal alone would end at the NUL.
    // Both names are replaced, so a NUL separates identifiers too.
    std::string line("old_fn\0old_fn;\x01\xff", 16);
    std::string want("new_fn\0new_fn;\x01\xff", 16);
    EXPECT_EQ(up(line).out, want);
}

// The backslash has to be the last character apart from blanks and tabs. In the third line the
// backslashes stand inside a character constant with more code behind them.
TEST_F(Engine, ContinuationDetection) {
    EXPECT_TRUE(line_continues("#define X a \\"));
    EXPECT_TRUE(line_continues("#define X a \\  \t"));
    EXPECT_FALSE(line_continues("x = '\\\\';"));
    EXPECT_FALSE(line_continues(""));
}

} // namespace
