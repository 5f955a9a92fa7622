// twdtool show as users run it: a form of the demo library against its text snapshot, the
// object list with the kinds, colours, HTML, the choice of loader and the exit statuses.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "tests/library/emit.h"

namespace {

// One finished run of the tool. The output is held by value, so a test can keep an earlier Result
// while it starts another run, although the runs share the same two capture files.
struct Result {
    int rc;
    std::string out, err;
};

// Reads in binary so that the snapshot is compared byte for byte. A file that cannot be opened
// yields an empty string, not an error.
std::string slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class TwdtoolShow : public ::testing::Test {
  protected:
    emit::TempDir dir;
    std::string lib;
    // Builds the library with the tool itself. A fatal failure here keeps gtest from running the
    // test body, so no test works on a library that failed to build.
    void SetUp() override {
        lib = dir.file("DEMO.TWD");
        ASSERT_EQ(
            0, run("build " + std::string(TWKIT_SOURCE_DIR) + "/tools/samples/demo.json -o " + lib)
                   .rc);
    }
    // Runs the tool through the shell. The arguments are joined unquoted and the shell splits
    // them, so a path with a space would become two arguments. Stdin comes from /dev/null, so a
    // read meets end of file instead of waiting for a terminal.
    Result run(const std::string& args) {
        const std::string cmd = std::string(TWDTOOL_PATH) + " " + args + " >" + dir.file("out") +
                                " 2>" + dir.file("err") + " </dev/null";
        const int status = std::system(cmd.c_str());
        // system() gives a wait status, which WEXITSTATUS may decode only after a normal exit.
        // Anything else becomes -1, which equals no exit status a test expects.
        return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, dir.read("out"), dir.read("err")};
    }
};

TEST_F(TwdtoolShow, AFormAsTheApplicationSeesIt) {
    const Result r = run("show " + lib + " F_Customer");
    EXPECT_EQ(0, r.rc) << r.err;
    EXPECT_EQ(slurp(std::string(TWKIT_SOURCE_DIR) + "/tests/dialogs/F_Customer.txt"), r.out);
    // Locking is off: no lock directory beside the library, before or after.
    EXPECT_FALSE(std::filesystem::exists(dir.file("DEMO.tw$")));
}

TEST_F(TwdtoolShow, ListsTheObjectsWithTheKindTheyLoadAs) {
    const Result r = run("show " + lib);
    EXPECT_EQ(0, r.rc) << r.err;
    EXPECT_NE(std::string::npos, r.out.find("M_Main")) << r.out;
    EXPECT_NE(std::string::npos, r.out.find("menu\n")) << r.out;
    EXPECT_NE(std::string::npos, r.out.find("F_Customer")) << r.out;
    EXPECT_NE(std::string::npos, r.out.find("form\n")) << r.out;
}

TEST_F(TwdtoolShow, AMenuFallsBackToTheMenuLoaderUnlessAFormIsAsked) {
    const Result menu = run("show " + lib + " M_Main");
    EXPECT_EQ(0, menu.rc) << menu.err;
    EXPECT_NE(std::string::npos, menu.out.find("│  Customer   Orders   Quit")) << menu.out;
    const Result as_form = run("show " + lib + " M_Main --form");
    EXPECT_EQ(2, as_form.rc);
    EXPECT_NE(std::string::npos, as_form.err.find("M_Main cannot be loaded as a form"));
    // A refused object must leave stdout empty: the reason goes to stderr.
    EXPECT_EQ("", as_form.out);
}

TEST_F(TwdtoolShow, ColoursAsAnsiAndHtml) {
    const Result ansi = run("show " + lib + " F_Customer --color");
    EXPECT_EQ(0, ansi.rc);
    // The window's border: yellow on blue (attribute 1Eh of the demo's identity map).
    EXPECT_NE(std::string::npos, ansi.out.find("\x1b[0;93;44m╔")) << ansi.out;
    const Result html = run("show " + lib + " F_Customer --html");
    EXPECT_EQ(0, html.rc);
    EXPECT_EQ(0u, html.out.find("<!DOCTYPE html>"));
    EXPECT_NE(std::string::npos, html.out.find("<title>F_Customer</title>"));
    // The same attribute as in the ANSI check: 93 (bright yellow) appears here as #ffff55 and 44
    // (blue background) as #0000aa.
    EXPECT_NE(std::string::npos,
              html.out.find("<span style=\"color:#ffff55;background:#0000aa\">╔"));
    // The name field: black on cyan (30h), 30 cells.
    EXPECT_NE(std::string::npos, html.out.find("<span style=\"color:#000000;background:#00aaaa\">" +
                                               std::string(30, ' ') + "</span>"));
    EXPECT_NE(std::string::npos, html.out.find("</html>\n"));
}

TEST_F(TwdtoolShow, BadArgumentsAndFilesExitTwo) {
    const struct {
        std::string args, message;
    } cases[] = {
        {"show", "show takes a library"},
        {"show " + lib + " F_Customer --bogus", "unknown option \"--bogus\""},
        {"show " + lib + " F_Customer --menu --form", "show takes a library"},
        {"show " + dir.file("NONE.TWD") + " F_Customer", "NONE.TWD"},
        {"show " + lib + " F_Missing", "F_Missing cannot be loaded"},
    };
    for (const auto& c : cases) {
        // Adds the arguments to a failure message; without them the rows of the table could not be
        // told apart.
        SCOPED_TRACE(c.args);
        const Result r = run(c.args);
        EXPECT_EQ(2, r.rc);
        EXPECT_NE(std::string::npos, r.err.find(c.message)) << r.err;
    }
}

} // namespace
