// st_rd line reading and st_wr blank packing.
#include "mf_fixture.h"

using mf_test::g_reports;
using Stream = mf_test::MemFileTest;
using Lines = std::vector<std::string>;

namespace {

struct ReadCase {
    const char* name;
    std::string bytes;
    // Counts the characters kept per line without the closing NUL.
    int limit;
    Lines lines; // every line st_rd returns before -1
};

} // namespace

// Reads `bytes` with st_rd until it returns -1; also checks the count matches the text.
static Lines read_all(const std::string& file, int limit) {
    plat::DosFile* f = nullptr;
    EXPECT_EQ(plat::dos_open(file.c_str(), plat::OpenMode::read, &f), 0);
    Lines out;
    // EXPECT_EQ does not leave the function, so a failed open has to be caught here before the
    // stream is used.
    if (f == nullptr) return out;
    // One byte more than the limit for the closing NUL. The '#' filling makes a missing NUL
    // visible, since a zeroed buffer would hide it.
    std::vector<char> buf(static_cast<std::size_t>(limit) + 1, '#');
    // Bounds the loop, so a reader that never reports the end fails the comparison instead of
    // hanging the test.
    for (int guard = 0; guard < 100; ++guard) {
        int n = st_rd(f, buf.data(), static_cast<std::int16_t>(limit), '\n', MF_TAB_WIDTH);
        // Only a negative count is the end; 0 is an empty line and has to be kept.
        if (n < 0) break;
        EXPECT_LE(n, limit);
        EXPECT_EQ(buf[static_cast<std::size_t>(n)], '\0');
        // Built from the count and not up to the first NUL, so a NUL byte inside a line survives
        // in the comparison.
        out.emplace_back(buf.data(), static_cast<std::size_t>(n));
    }
    plat::dos_close(f);
    return out;
}

// CR LF and LF CR are one line end, while two equal characters are two. Ctrl-Z at the start of a
// line ends the file, inside a line only that line. The rest of a line over the limit is consumed,
// so the next call starts at the next line. With limit 10, "abcdefgh" and a tab leave room for
// just two of the tab's eight blanks.
TEST_F(Stream, ReadSplitsLinesExpandsTabsAndCuts) {
    const std::string w80(80, 'w');
    const std::string l100 = std::string(80, 'a') + std::string(20, 'b');
    const ReadCase cases[] = {
        {"lf", "one\ntwo\n", 80, {"one", "two"}},
        {"crlf", "one\r\ntwo\r\n", 80, {"one", "two"}},
        {"lfcr", "one\n\rtwo\n\r", 80, {"one", "two"}},
        {"cr only", "one\rtwo\r", 80, {"one", "two"}},
        {"cr cr is two ends", std::string("a\r\rb"), 80, {"a", "", "b"}},
        {"lf lf is two ends", "a\n\nb\n", 80, {"a", "", "b"}},
        {"crlf crlf", "a\r\n\r\nb", 80, {"a", "", "b"}},
        {"no final line end", "one\ntwo", 80, {"one", "two"}},
        {"empty file", "", 80, {}},
        {"only a line end", "\n", 80, {""}},
        {"tab at column 3", "abc\tx\n", 80, {"abc     x"}},
        {"tab at column 0", "\tx\n", 80, {"        x"}},
        {"tab at column 8", "12345678\tx", 80, {"12345678        x"}},
        {"tab near the limit", "abcdefgh\tx\n", 10, {"abcdefgh  "}},
        {"exact width then crlf", w80 + "\r\nnext\r\n", 80, {w80, "next"}},
        {"longer than the limit", l100 + "\nnext\n", 80, {std::string(80, 'a'), "next"}},
        {"long line ending in cr", l100 + "\rnext\r", 80, {std::string(80, 'a'), "next"}},
        {"long line ending in lf cr", l100 + "\n\rnext\n", 80, {std::string(80, 'a'), "next"}},
        {"ctrl-z at line start ends the file",
         "a\n\x1A"
         "b\n",
         80,
         {"a"}},
        {"ctrl-z inside a line ends the line",
         "ab\x1A"
         "cd\n",
         80,
         {"ab", "cd"}},
        {"ctrl-z in the dropped rest", "abcdef\x1Agh\n", 3, {"abc", "gh"}},
        {"binary bytes stay", std::string("\x01\xff\x80 z\n", 5), 80, {"\x01\xff\x80 z"}},
        {"nul byte is stored", std::string("a\0b\n", 4), 80, {std::string("a\0b", 3)}},
        {"limit zero still ends", "abc\ndef\n", 0, {"", ""}},
    };
    for (const auto& c : cases) {
        const std::string file = write("in.txt", c.bytes);
        EXPECT_EQ(read_all(file, c.limit), c.lines) << c.name;
    }
}

TEST_F(Stream, ReadWithoutTabWidthKeepsTabs) {
    plat::DosFile* f = nullptr;
    ASSERT_EQ(plat::dos_open(write("t", "a\tb\n").c_str(), plat::OpenMode::read, &f), 0);
    char buf[10];
    // A tab width of 0 turns expansion off: the tab counts as one character, so the result is 3.
    EXPECT_EQ(st_rd(f, buf, 9, '\n', 0), 3);
    EXPECT_STREQ(buf, "a\tb");
    EXPECT_EQ(st_rd(f, buf, 9, '\n', 0), -1);
    plat::dos_close(f);
}

// A run of blanks becomes a tab only where it reaches a multiple of 8. In "ab      c" six blanks
// lead from column 2 to 8 and turn into one tab; in "abc    " four end at column 7 and stay. A
// single blank is kept even if it reaches the stop, and blanks in front of a tab are dropped
// because the tab covers them.
TEST_F(Stream, WritePacksBlankRunsThatReachATabStop) {
    struct Case {
        const char* name;
        std::string text;
        std::string written;
    } cases[] = {
        {"16 blanks at column 0", std::string(16, ' '), "\t\t"},
        {"8 blanks and a letter", "        x", "\tx"},
        {"7 blanks and a letter", "       x", "       x"},
        {"single blank at column 7", "abcdefg h", "abcdefg h"},
        {"run from mid column", "ab      c", "ab\tc"},
        {"blanks in front of a tab", "a  \tb", "a\tb"},
        {"blanks behind a tab", "\t        x", "\t\tx"},
        {"trailing blanks", "abc     ", "abc\t"},
        {"run ending before the stop", "abc    ", "abc    "},
        {"no blanks", "plain", "plain"},
        {"empty", "", ""},
    };
    for (const auto& c : cases) {
        plat::DosFile* f = nullptr;
        ASSERT_EQ(plat::dos_open(path("out").c_str(), plat::OpenMode::write, &f), 0);
        EXPECT_EQ(st_wr(f, c.text.c_str()), 1) << c.name;
        // Closed before the file is read back, so that the comparison sees all of the output.
        plat::dos_close(f);
        EXPECT_EQ(read("out"), c.written) << c.name;
    }
    EXPECT_TRUE(g_reports.empty());
}

TEST_F(Stream, PackedTextReadsBackToTheSameText) {
    const std::string texts[] = {"a b  c   d    e     f      g       h        i", "        lead",
                                 "x       \ty", "mid   \t  \t z   "};
    for (const auto& t : texts) {
        plat::DosFile* f = nullptr;
        ASSERT_EQ(plat::dos_open(path("rt").c_str(), plat::OpenMode::write, &f), 0);
        ASSERT_EQ(st_wr(f, t.c_str()), 1);
        plat::dos_close(f);
        // Tabs in the original read back as blanks; compare with their expansion.
        std::string expanded;
        // Expands against the length built so far, up to the next multiple of 8. At length 8 a tab
        // adds a full 8 blanks, never none, the same rule st_rd follows for a tab at column 8.
        for (char c : t) {
            if (c == '\t')
                expanded.append(8 - expanded.size() % 8, ' ');
            else
                expanded += c;
        }
        // The limit of 200 is longer than any of the texts, so a difference can come only from
        // packing or expanding and not from a cut.
        EXPECT_EQ(read_all(path("rt"), 200), Lines{expanded}) << t;
    }
}

TEST_F(Stream, WriteFailureStoresErrorFour) {
    plat::DosFile* f = nullptr;
    ASSERT_EQ(plat::dos_open(path("full").c_str(), plat::OpenMode::write, &f), 0);
    // The third write fails, so the error arrives in the middle of the text and not at its first
    // byte.
    plat::fault_set(plat::FileOp::write, 3, ENOSPC, true);
    EXPECT_EQ(st_wr(f, "abcdef"), 0);
    EXPECT_EQ(TW_ERR, 4);
    EXPECT_EQ(g_reports, Lines{"st_wr"});
    // Cleared before the close, so that the stream is closed without an armed fault.
    plat::fault_clear();
    plat::dos_close(f);
}
