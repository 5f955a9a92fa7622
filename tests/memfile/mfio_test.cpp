// mf_rd and mf_wr: text files, deferred sections and the index file.
#include "mf_fixture.h"

#include <cerrno>

using mf_test::g_reports;
using MfIo = mf_test::MemFileTest;
using Rows = std::vector<std::string>;

namespace {

// A text with a deferred ",A" section of 12 body lines, a ",M" section and plain sections.
std::string sections_text() {
    // 21 lines in all: 7 that mf_rd stores as rows, 12 body lines of "*LATER,A" and 2 of
    // "*MANUAL,M". The CR LF ends count as two bytes each in the offsets the tests expect.
    std::string t = "head\r\n*PLAIN\r\np1\r\n*LATER,A\r\n";
    for (int i = 1; i <= 12; ++i)
        t += "body " + std::to_string(i) + "\r\n";
    t += "*MANUAL,M\r\nm1\r\nm2\r\n*LAST\r\nl1\tx\r\n";
    return t;
}

// Gives the offset of the first byte after the line, which is where a section body starts. The
// line must occur in the text, because find's npos would wrap in the addition.
std::size_t offset_behind(const std::string& text, const std::string& line) {
    return text.find(line) + line.size();
}

// Holds copies of the row texts, so a state taken before an operation can still be compared after
// the operation has released or moved rows.
struct Snapshot {
    Rows rows;
    std::vector<int> states;
    std::vector<long> offsets;
    bool operator==(const Snapshot&) const = default;
};

Snapshot snapshot(const MemFile* mf) {
    Snapshot s;
    for (int i = 0; i < mf->row_count; ++i) {
        const MemRow* r = mf->rows[i];
        s.rows.emplace_back(r->text);
        // Only rows starting with '*' carry a state and an offset. In other rows the text begins
        // where section_state would be, so reading the fields there would return text bytes; zeros
        // are recorded instead.
        const bool key = r->length > 0 && r->text[0] == '*';
        s.states.push_back(key ? r->section_state : 0);
        s.offsets.push_back(key ? r->section_offset : 0);
    }
    return s;
}

} // namespace

TEST_F(MfIo, ReadStoresOneRowPerLineCutToTheWidth) {
    MemFile* mf = make(20, 10);
    // The tab at column 1 fills up to column 8, giving "x", seven blanks and "z". Two CRs in a row
    // are two line ends, hence the empty rows. "  trailing  " is 12 characters long, so the cut at
    // width 10 is what drops its last blanks.
    const std::string file = write(
        "a.txt", std::string("short\r\n0123456789abc\nx\tz\r\ra\r\rb\n") + "  trailing  \n\nlast");
    ASSERT_EQ(mf_rd(file.c_str(), mf), 1);
    EXPECT_EQ(table(mf), (Rows{"short", "0123456789", "x       z", "", "a", "", "b", "  trailing",
                               "", "last"}));
    EXPECT_EQ(mf->row_count, 10);
    EXPECT_EQ(mf->sel_count, 10);
    EXPECT_EQ(mf->longest, 10);
    EXPECT_EQ(mf->sel_longest, 10);
    EXPECT_EQ(mf->keyword, nullptr);
    // The slot behind the last row stays null and ends the table.
    EXPECT_EQ(mf->rows[10], nullptr);
    EXPECT_EQ(mf->source, nullptr); // nothing deferred: the file is closed again
    EXPECT_EQ(mf->read_buffer, nullptr);
    EXPECT_TRUE(g_reports.empty());
}

TEST_F(MfIo, ReadReplacesWhatWasThereAndKeepsBinaryBytesSafe) {
    MemFile* mf = make(10, 8);
    ASSERT_EQ(mf_rowins(-1, mf, "old"), 1);
    // The length 24 is passed because the literal contains NUL bytes; without it the string would
    // stop after "a".
    const std::string file =
        write("b.bin", std::string("a\0hidden\n\x01\x02\xfe\xff\n\0\n*\0K,A\nz\n", 24));
    ASSERT_EQ(mf_rd(file.c_str(), mf), 1);
    // A NUL byte ends the row's text; the keyword line "*" is no deferred section.
    EXPECT_EQ(table(mf), (Rows{"a", "\x01\x02\xfe\xff", "", "*", "z"}));
    EXPECT_EQ(mf->rows[3]->section_state, 0);

    // An empty file is a successful read with no rows, and the five rows of the previous read are
    // gone.
    ASSERT_EQ(mf_rd(write("empty", "").c_str(), mf), 1);
    EXPECT_EQ(mf->row_count, 0);
    EXPECT_EQ(mf->rows[0], nullptr);
}

TEST_F(MfIo, RowLimitCountsTheLinesOfTheFile) {
    std::string exactly;
    for (int i = 0; i < 5; ++i)
        exactly += "line" + std::to_string(i) + "\n";
    // The limit is inclusive: five lines fit a limit of 5 and only the sixth raises error 9.
    MemFile* mf = make(5, 80);
    EXPECT_EQ(mf_rd(write("five", exactly).c_str(), mf), 1);
    EXPECT_EQ(mf->row_count, 5);
    EXPECT_TRUE(g_reports.empty());

    EXPECT_EQ(mf_rd(write("six", exactly + "extra\n").c_str(), mf), 0);
    EXPECT_EQ(TW_ERR, 9);
    EXPECT_EQ(g_reports, Rows{"mf_rd"});
    EXPECT_EQ(mf->row_count, 5); // the first row-limit rows stay
    EXPECT_EQ(mf->rows[5], nullptr);
    EXPECT_EQ(mf->source, nullptr);
}

TEST_F(MfIo, OpenAndReadFailures) {
    MemFile* mf = make();
    EXPECT_EQ(mf_rd(path("missing.txt").c_str(), mf), 0);
    EXPECT_EQ(TW_ERR, 2);
    EXPECT_EQ(mf->read_buffer, nullptr);
    EXPECT_EQ(g_reports, Rows{"mf_rd"});

    struct Case {
        const char* name;
        plat::FileOp op;
        // Zero arms no file fault, so the op of the allocation cases has no effect.
        int nth;
        int alloc; // nth mem_get to fail instead, 0 = none
        int error;
    } cases[] = {
        {"read error", plat::FileOp::read, 3, 0, 3},
        {"close error", plat::FileOp::close, 1, 0, 5},
        {"no read buffer", plat::FileOp::open, 0, 1, 1},
        {"no row", plat::FileOp::open, 0, 3, 1},
    };
    const std::string file = write("ok.txt", "one\ntwo\nthree\n");
    for (const auto& c : cases) {
        // Operations leave an earlier error in place, so it is cleared here to make sure the code
        // checked below comes from this case.
        TW_ERR = 0;
        plat::fault_clear();
        if (c.nth > 0) plat::fault_set(c.op, c.nth, EIO, true);
        mem_fail_after(c.alloc);
        EXPECT_EQ(mf_rd(file.c_str(), mf), 0) << c.name;
        EXPECT_EQ(TW_ERR, c.error) << c.name;
        EXPECT_EQ(mf->source, nullptr) << c.name;
        EXPECT_EQ(mf->read_buffer, nullptr) << c.name;
        // Rows stored before the failure may remain, so only the upper bound of three lines is
        // checked; the stream and the buffer, however, must be gone.
        EXPECT_LE(mf->row_count, 3) << c.name;
    }
    mem_fail_after(0);
}

TEST_F(MfIo, DeferredSectionsStayOnDiskUntilSelected) {
    const std::string text = sections_text();
    const std::string file = write("sec.txt", text);
    MemFile* mf = make();
    ASSERT_EQ(mf_rd(file.c_str(), mf), 1);
    EXPECT_EQ(table(mf),
              (Rows{"head", "*PLAIN", "p1", "*LATER,A", "*MANUAL,M", "*LAST", "l1      x"}));
    // A negative state is the number of body lines still on disk; loading the section turns -12
    // into 12, and releasing it turns it back.
    EXPECT_EQ(mf->rows[3]->section_state, -12);
    EXPECT_EQ(mf->rows[3]->section_offset, static_cast<long>(offset_behind(text, "*LATER,A\r\n")));
    EXPECT_EQ(mf->rows[4]->section_state, -2);
    EXPECT_EQ(mf->rows[4]->section_offset, static_cast<long>(offset_behind(text, "*MANUAL,M\r\n")));
    EXPECT_NE(mf->source, nullptr); // kept for loading
    EXPECT_NE(mf->read_buffer, nullptr);

    ASSERT_EQ(mf_kwdset("*LATER", mf), 1);
    // The 12 body rows are inserted behind their keyword row: 7 + 12 = 19. They take indexes 4 to
    // 15, which moves "*MANUAL,M" from index 4 to 16.
    EXPECT_EQ(mf->row_count, 19);
    EXPECT_EQ(mf->sel_count, 12);
    EXPECT_EQ(mf->rows[3]->section_state, 12);
    EXPECT_STREQ(mf_row(0, mf), "body 1"); // the first body row, not the keyword row
    EXPECT_STREQ(mf_row(11, mf), "body 12");
    EXPECT_EQ(mf->sel_longest, 7);
    EXPECT_STREQ(mf->rows[16]->text, "*MANUAL,M");

    // Selecting it again changes nothing; selecting another section releases it.
    const MemRow* body1 = mf->rows[4];
    // The row pointer and the seek count are remembered to prove that selecting a loaded section
    // neither reallocates its rows nor touches the file.
    const int seeks = plat::fault_calls(plat::FileOp::seek);
    ASSERT_EQ(mf_kwdset("*LATER,A", mf), 1);
    EXPECT_EQ(mf->row_count, 19);
    EXPECT_EQ(mf->rows[4], body1); // not released and read again
    EXPECT_EQ(plat::fault_calls(plat::FileOp::seek), seeks);
    ASSERT_EQ(mf_kwdset("*LAST", mf), 1);
    // Releasing the 12 body rows closes the gap, 19 - 12 = 7, and the null end slot moves back
    // with it.
    EXPECT_EQ(mf->row_count, 7);
    EXPECT_EQ(mf->rows[3]->section_state, -12);
    EXPECT_EQ(rows(mf), Rows{"l1      x"});
    EXPECT_EQ(mf->rows[7], nullptr);
    ASSERT_EQ(mf_kwdset("*LATER", mf), 1); // read from the file once more
    EXPECT_EQ(rows(mf).back(), "body 12");

    // A ",M" section cannot be selected; the loaded ",A" section is released first and the
    // whole file is selected, so nothing of it can be read through the old selection.
    EXPECT_EQ(mf_kwdset("*MANUAL", mf), 0);
    EXPECT_EQ(TW_ERR, 10);
    EXPECT_EQ(mf->row_count, 7);
    EXPECT_EQ(mf->keyword, nullptr);
    // The repeated call starts with nothing loaded and the whole file selected, and must fail the
    // same way without removing further rows.
    EXPECT_EQ(mf_kwdset("*MANUAL", mf), 0);
    EXPECT_EQ(mf->row_count, 7);

    EXPECT_EQ(mf_clr(mf), 1);
    EXPECT_EQ(mf->source, nullptr);
    EXPECT_EQ(mf->read_buffer, nullptr);
}

TEST_F(MfIo, NamesTakenFromRowsAboutToBeReleasedStayUsable) {
    // A keyword read from a row of the loaded section that its selection releases.
    const std::string file = write("see.txt", "*HELP,A\nsee *NEXT\n*NEXT\nn1\n");
    MemFile* mf = make();
    ASSERT_EQ(mf_rd(file.c_str(), mf), 1);
    ASSERT_EQ(mf_kwdset("*HELP", mf), 1);
    // The argument points past "see " into the text of the loaded row itself. Selecting "*NEXT"
    // releases that row, so the name has to outlive it for the search to succeed.
    EXPECT_EQ(mf_kwdset(mf_row(0, mf) + 4, mf), 1);
    EXPECT_EQ(rows(mf), Rows{"n1"});
    // Back to -1, so the one body line of "*HELP" was indeed released during the call.
    EXPECT_EQ(mf->rows[0]->section_state, -1);

    // A file name read from a row of the memory file that mf_rd empties first.
    const std::string other = write("other.txt", "x\n");
    // Index 0 is relative to the selected "*NEXT" section, so the path becomes the first selected
    // row and mf_row(0) returns it below.
    ASSERT_EQ(mf_rowins(0, mf, other.c_str()), 1);
    EXPECT_EQ(mf_rd(mf_row(0, mf), mf), 1);
    EXPECT_EQ(table(mf), Rows{"x"});
    EXPECT_TRUE(g_reports.empty());
}

// A start offset that is wrong by one byte would show up as an extra empty row or a damaged first
// row. LF CR is one line end, so its body starts at "b1"; CR CR is two, so the second one makes an
// empty body row. After Ctrl-Z the body starts with the tab, which expands to eight blanks.
TEST_F(MfIo, DeferredBodyStartsBehindTheKeywordLineEnd) {
    struct Case {
        const char* name;
        std::string text;
        Rows body;
    } cases[] = {
        {"lf", "*S,A\nb1\nb2\n*T\n", {"b1", "b2"}},
        {"cr", "*S,A\rb1\rb2\r*T\r", {"b1", "b2"}},
        {"lf cr", "*S,A\n\rb1\n\rb2\n\r*T\n\r", {"b1", "b2"}},
        {"cr cr", "*S,A\r\rb1\r*T", {"", "b1"}},
        {"ctrl-z ends the keyword line", "*S,A\x1A\tb1\n*T", {"        b1"}},
        {"long body line",
         "*S,A\n" + std::string(100, 'x') + "\nb2\n*T",
         {std::string(40, 'x'), "b2"}},
        {"no body at the end", "*S,A", {}},
    };
    for (const auto& c : cases) {
        MemFile* mf = make(20, 40);
        ASSERT_EQ(mf_rd(write("d.txt", c.text).c_str(), mf), 1) << c.name;
        // The state counts lines and not stored widths: the 100 character line is one line
        // although only 40 characters are kept. A keyword without a body has state 0 and can still
        // be selected, giving no rows.
        EXPECT_EQ(mf->rows[0]->section_state, -static_cast<int>(c.body.size())) << c.name;
        EXPECT_EQ(mf_kwdset("*S", mf), 1) << c.name;
        EXPECT_EQ(rows(mf), c.body) << c.name;
    }
}

TEST_F(MfIo, LoadingADeferredSectionChecksTheRowLimit) {
    MemFile* mf = make(15, 80); // 7 rows + 12 body rows do not fit
    // Body lines left on disk do not count against the limit, so this text of 21 lines reads into
    // a limit of 15 as 7 rows. The limit is checked again when the body is loaded.
    ASSERT_EQ(mf_rd(write("s.txt", sections_text()).c_str(), mf), 1);
    const Snapshot before = snapshot(mf);
    EXPECT_EQ(mf_kwdset("*LATER", mf), 0);
    EXPECT_EQ(TW_ERR, 9);
    // The refusal must come without a trace: same rows, and "*LATER,A" still at -12 with its
    // offset, so the section remains unloaded.
    EXPECT_EQ(snapshot(mf), before);
}

TEST_F(MfIo, FailedLoadLeavesTheSectionUnloaded) {
    const std::string file = write("s.txt", sections_text());
    struct Case {
        const char* name;
        // count_ stands for no file fault; that case fails through the allocation number instead.
        plat::FileOp op;
        int alloc;
        int error;
    } cases[] = {
        {"seek fails", plat::FileOp::seek, 0, 3},
        {"read fails", plat::FileOp::read, 0, 3},
        {"row allocation fails", plat::FileOp::count_, 5, 1},
    };
    for (const auto& c : cases) {
        MemFile* mf = make();
        TW_ERR = 0;
        ASSERT_EQ(mf_rd(file.c_str(), mf), 1);
        const Snapshot before = snapshot(mf);
        if (c.op != plat::FileOp::count_) plat::fault_set(c.op, 1, EIO, true);
        // Both faults are armed after mf_rd, so their counts start with the load itself. The fifth
        // allocation is one in the middle of the load, so rows already made have to be given back.
        mem_fail_after(c.alloc);
        EXPECT_EQ(mf_kwdset("*LATER", mf), 0) << c.name;
        EXPECT_EQ(TW_ERR, c.error) << c.name;
        EXPECT_EQ(snapshot(mf), before) << c.name;
        // The end slot is checked separately because the snapshot covers only the rows below
        // row_count.
        EXPECT_EQ(mf->rows[mf->row_count], nullptr);
        plat::fault_clear();
        mem_fail_after(0);
    }
}

TEST_F(MfIo, TruncatedSourceFailsTheLoad) {
    MemFile* mf = make();
    // The scan leaves the body on disk and remembers its two lines as a count, with the source
    // kept open.
    ASSERT_EQ(mf_rd(write("s.txt", "*A,A\none\ntwo\n").c_str(), mf), 1);
    // Another writer shortens the file: the load finds one line fewer.
    write("s.txt", "*A,A\none\n");
    // The state promises two body lines but only "one" is found. That is a read error, 3, and the
    // line that was read is not kept, so the keyword row stays alone.
    EXPECT_EQ(mf_kwdset("*A", mf), 0);
    EXPECT_EQ(TW_ERR, 3);
    EXPECT_EQ(mf->row_count, 1);
}

TEST_F(MfIo, IndexFileIsWrittenThenReadBackToTheSameRows) {
    const std::string text = sections_text();
    const std::string file = write("data.txt", text);
    MemFile* first = make();
    first->flags = MF_USE_INDEX;
    ASSERT_EQ(mf_rd(file.c_str(), first), 1);
    ASSERT_TRUE(exists("data.inx"));
    const std::size_t later = offset_behind(text, "*LATER,A\r\n");
    const std::size_t manual = offset_behind(text, "*MANUAL,M\r\n");
    // 6 bytes for "head", 8 for "*PLAIN", 4 for "p1" and 10 for "*LATER,A", line ends included,
    // make 28.
    ASSERT_EQ(later, 28u);
    ASSERT_EQ(manual, 138u);
    // Each deferred keyword line carries "*offset,count" and the rest of its 17 spare
    // blanks (packed into tabs where they reach a stop).
    EXPECT_EQ(read("data.inx"), "head\n*PLAIN\np1\n*LATER,A*28,12\t\t \n*MANUAL,M*138,2 \t  \n"
                                "*LAST\nl1\tx\n");
    const Snapshot scanned = snapshot(first);
    EXPECT_EQ(scanned.rows,
              (Rows{"head", "*PLAIN", "p1", "*LATER,A", "*MANUAL,M", "*LAST", "l1      x"}));
    // Nine is the length of "*MANUAL,M" and of the expanded "l1      x"; the offset and count
    // written to the index do not add to it.
    EXPECT_EQ(first->longest, 9);

    // Change a plain line of the text: the second load takes its rows from the index.
    std::string changed = text;
    // The new word has the same length, so the offsets stored in the index still point at the
    // right bytes of the text.
    changed.replace(changed.find("head"), 4, "HEAD");
    write("data.txt", changed);
    MemFile* second = make();
    second->flags = MF_USE_INDEX;
    ASSERT_EQ(mf_rd(file.c_str(), second), 1);
    Snapshot indexed = snapshot(second);
    EXPECT_EQ(indexed.rows[0], "head");
    EXPECT_EQ(indexed, scanned);
    EXPECT_EQ(second->longest, first->longest);
    // The index holds only offset and count, so the body rows are still read from data.txt.
    ASSERT_EQ(mf_kwdset("*LATER", second), 1);
    EXPECT_EQ(rows(second).front(), "body 1");
    EXPECT_EQ(rows(second).back(), "body 12");
    EXPECT_TRUE(g_reports.empty());
}

TEST_F(MfIo, IndexNameAndSuffixParsing) {
    struct Case {
        const char* file;
        const char* index;
    } cases[] = {
        {"plain.txt", "plain.inx"},
        {"two.dots.dat", "two.dots.inx"},
        {"u.v/noext", "u.v/noext.inx"}, // a dot of the directory is no extension
    };
    ASSERT_EQ(mkdir(path("u.v").c_str(), 0755), 0);
    // Names holding '*' and digits survive the index round trip.
    const std::string text = "*A*5,3\n*B*C,A\nb1\n*D*7,A\nd1\nd2\n";
    for (const auto& c : cases) {
        write(c.file, text);
        Snapshot s[2];
        // The first pass scans the text and writes the index, the second finds the index and reads
        // it; both must give the same snapshot.
        for (int pass = 0; pass < 2; ++pass) {
            MemFile* mf = make();
            mf->flags = MF_USE_INDEX;
            ASSERT_EQ(mf_rd(path(c.file).c_str(), mf), 1) << c.file;
            s[pass] = snapshot(mf);
            // The row is "*D*7,A": its ",A" is ignored in the match, but the "*7" belongs to the
            // name and must not be taken for an offset. In the second pass the body is found
            // through the offset from the index.
            ASSERT_EQ(mf_kwdset("*D*7", mf), 1);
            EXPECT_EQ(rows(mf), (Rows{"d1", "d2"}));
        }
        EXPECT_TRUE(exists(c.index)) << c.file;
        EXPECT_EQ(s[0].rows, (Rows{"*A*5,3", "*B*C,A", "*D*7,A"}));
        // "*A*5,3" has the shape of a name with offset and count but no ",A" or ",M" in front of
        // them, so it stays a plain keyword with state 0.
        EXPECT_EQ(s[0].states, (std::vector<int>{0, -1, -2}));
        EXPECT_EQ(s[1], s[0]) << c.file;
    }
}

TEST_F(MfIo, IndexThatCannotBeWrittenIsNotLeftBehind) {
    const std::string file = write("d.txt", sections_text());
    MemFile* mf = make();
    mf->flags = MF_USE_INDEX;
    // The tenth write fails while the index is being written, after the file has been created.
    plat::fault_set(plat::FileOp::write, 10, ENOSPC, true);
    // An index that cannot be written fails the whole read, although the text itself was read
    // without error.
    EXPECT_EQ(mf_rd(file.c_str(), mf), 0);
    EXPECT_EQ(TW_ERR, 4);
    EXPECT_FALSE(exists("d.inx"));
    // mf_rd writes the index through mf_wr, so the inner operation reports first and its caller
    // after it.
    EXPECT_EQ(g_reports, (Rows{"mf_wr", "mf_rd"}));
    plat::fault_clear();

    // A load that fails (row limit) writes no index either.
    TW_ERR = 0;
    // The text needs 7 rows, so the limit of 3 stops the read before there is a complete table to
    // write an index from.
    MemFile* small = make(3, 80);
    small->flags = MF_USE_INDEX;
    EXPECT_EQ(mf_rd(file.c_str(), small), 0);
    EXPECT_EQ(TW_ERR, 9);
    EXPECT_FALSE(exists("d.inx"));

    // An index file that opens neither for reading nor for writing is left alone.
    TW_ERR = 0;
    write("d.inx", "keep");
    MemFile* locked = make();
    locked->flags = MF_USE_INDEX;
    plat::fault_set(plat::FileOp::open, 2, EACCES, true);
    EXPECT_EQ(mf_rd(file.c_str(), locked), 0);
    EXPECT_EQ(TW_ERR, 2);
    plat::fault_clear();
    // The content shows that the file was neither truncated nor removed; removal applies only to
    // an index that was opened for writing and then failed, as in the first case.
    EXPECT_EQ(read("d.inx"), "keep");
}

TEST_F(MfIo, KeywordRowThatLooksLikeAnIndexSuffixGetsNoIndex) {
    // Neither row ends in ",M" or ",A", but both end like a deferred name with its suffix.
    const std::string file = write("look.txt", "*N,A*5,3\n*P,M*9   \nplain\n*Q,A\nq1\n");
    // "*Q,A" has its body at 9 + 10 + 6 + 5 = 30, the lengths of the four lines before it with
    // their line ends.
    const Snapshot expected{
        {"*N,A*5,3", "*P,M*9   ", "plain", "*Q,A"}, {0, 0, 0, -1}, {0, 0, 0, 30}};
    // Since no index is written, the second pass scans the text again and must get the same
    // result.
    for (int pass = 0; pass < 2; ++pass) {
        MemFile* mf = make();
        mf->flags = MF_USE_INDEX;
        ASSERT_EQ(mf_rd(file.c_str(), mf), 1) << pass;
        EXPECT_EQ(snapshot(mf), expected) << pass;
        // In an index these two rows could not be told from deferred sections with their offsets,
        // so none is written. The read still succeeds and reports nothing.
        EXPECT_FALSE(exists("look.inx")) << pass;
    }
    EXPECT_TRUE(g_reports.empty());
}

TEST_F(MfIo, WriteProducesTheTextFormatAndReadsBack) {
    const std::string text = sections_text();
    MemFile* mf = make();
    ASSERT_EQ(mf_rd(write("in.txt", text).c_str(), mf), 1);
    ASSERT_EQ(mf_kwdset("*PLAIN", mf), 1);
    // -1 inserts at the end of the selected section, so the row lands behind "p1" and before
    // "*LATER,A". Its eight leading blanks are written as one tab.
    ASSERT_EQ(mf_rowins(-1, mf, "        eight blanks"), 1);
    // Whole table, whatever is selected; unloaded deferred sections as their keyword alone.
    ASSERT_EQ(mf_wr(path("out.txt").c_str(), "w", mf), 1);
    EXPECT_EQ(read("out.txt"),
              "head\n*PLAIN\np1\n\teight blanks\n*LATER,A\n*MANUAL,M\n*LAST\nl1\tx\n");
    MemFile* back = make();
    // The deferred keywords come back without a body, because the bodies were not loaded when the
    // file was written. The tables still match, since an unloaded section shows only its keyword
    // row.
    ASSERT_EQ(mf_rd(path("out.txt").c_str(), back), 1);
    EXPECT_EQ(table(back), table(mf));

    // A null name writes to the record's file name; 'a' appends.
    std::string name = path("named.txt");
    // The record borrows the buffer of a local string. It is set back to null below because the
    // record lives until TearDown, after the string is gone.
    mf->file_name = name.data();
    ASSERT_EQ(mf_wr(nullptr, 'w', mf), 1);
    ASSERT_EQ(mf_wr(nullptr, "a", mf), 1);
    EXPECT_EQ(read("named.txt"), read("out.txt") + read("out.txt"));
    mf->file_name = nullptr;
    EXPECT_TRUE(g_reports.empty());
}

TEST_F(MfIo, WriteFailures) {
    // Fifty rows make sure that the disk full case gets as far as its 40th write.
    MemFile* mf = make();
    for (int i = 0; i < 50; ++i)
        ASSERT_EQ(mf_rowins(-1, mf, "some row text"), 1);
    struct Case {
        const char* name;
        const char* file;
        plat::FileOp op;
        int nth;
        int error;
    } cases[] = {
        {"cannot open", "no/such/dir/x.txt", plat::FileOp::count_, 0, 2},
        {"disk full", "full.txt", plat::FileOp::write, 40, 4},
        {"close fails", "close.txt", plat::FileOp::close, 1, 5},
    };
    for (const auto& c : cases) {
        TW_ERR = 0;
        g_reports.clear();
        // The first case needs no fault: its directory does not exist, so the open fails by
        // itself.
        if (c.op != plat::FileOp::count_)
            plat::fault_set(c.op, c.nth, c.op == plat::FileOp::write ? ENOSPC : EIO, true);
        EXPECT_EQ(mf_wr(path(c.file).c_str(), "w", mf), 0) << c.name;
        EXPECT_EQ(TW_ERR, c.error) << c.name;
        EXPECT_EQ(g_reports, Rows{"mf_wr"}) << c.name;
        plat::fault_clear();
    }
    TW_ERR = 0;
    // A mode that does not write is refused with the open error, 2, and before a file is created.
    EXPECT_EQ(mf_wr(path("bad-mode.txt").c_str(), "r", mf), 0);
    EXPECT_EQ(TW_ERR, 2);
    EXPECT_FALSE(exists("bad-mode.txt"));
}

TEST_F(MfIo, PendingErrorIsReportedAgainByTheFileOperations) {
    MemFile* mf = make();
    ASSERT_EQ(mf_rowins(-1, mf, "row"), 1);
    // The failed selection leaves error 10 pending for the calls that follow.
    EXPECT_EQ(mf_kwdset("*NONE", mf), 0);
    g_reports.clear();
    // A pending error does not stop an operation: the write does its work and returns 1, but
    // reports its own name once more.
    EXPECT_EQ(mf_wr(path("p.txt").c_str(), "w", mf), 1);
    EXPECT_EQ(mf_rd(path("p.txt").c_str(), mf), 1);
    plat::DosFile* f = nullptr;
    ASSERT_EQ(plat::dos_open(path("q.txt").c_str(), plat::OpenMode::write, &f), 0);
    EXPECT_EQ(st_wr(f, "x"), 1);
    plat::dos_close(f);
    // How many allocations happen is not the point here, so their reports are removed and only the
    // order of the three operations is compared.
    std::erase(g_reports, "mem_get"); // allocations report the pending error too
    EXPECT_EQ(g_reports, (Rows{"mf_wr", "mf_rd", "st_wr"}));
    EXPECT_EQ(TW_ERR, 10);
    EXPECT_EQ(table(mf), Rows{"row"});
}

TEST_F(MfIo, KeptSourceIsClosedByClrAndByTheNextRead) {
    const std::string file = write("s.txt", sections_text());
    MemFile* mf = make();
    ASSERT_EQ(mf_rd(file.c_str(), mf), 1);
    ASSERT_NE(mf->source, nullptr);
    ASSERT_EQ(mf_rd(file.c_str(), mf), 1); // the first stream is closed, not leaked
    // One close for two reads: the second read closed the source of the first, and its own source
    // is still open.
    EXPECT_EQ(plat::fault_calls(plat::FileOp::close), 1);

    plat::fault_set(plat::FileOp::close, 1, EIO);
    // A failing close is reported as error 5, yet the rows, the buffer and the stream are given up
    // all the same, so the record is empty and reusable.
    EXPECT_EQ(mf_clr(mf), 0);
    EXPECT_EQ(TW_ERR, 5);
    EXPECT_EQ(g_reports, Rows{"mf_clr"});
    EXPECT_EQ(mf->source, nullptr);
    EXPECT_EQ(mf->read_buffer, nullptr);
    EXPECT_EQ(mf->row_count, 0);
    // Nothing is left to load from: a deferred row put back by hand fails cleanly.
    ASSERT_EQ(mf_rowins(-1, mf, "*X,A"), 1);
    // The state claims three lines on disk while source is null, so the load must stop with read
    // error 3 before it uses a stream or an offset.
    mf->rows[0]->section_state = -3;
    EXPECT_EQ(mf_kwdset("*X", mf), 0);
    EXPECT_EQ(TW_ERR, 3);
    EXPECT_EQ(mf->row_count, 1);
}
