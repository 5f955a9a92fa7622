// The record, rows, section selection and row editing.
#include "mf_fixture.h"

#include <cstring>

using mf_test::g_reports;
using Store = mf_test::MemFileTest;
using Rows = std::vector<std::string>;

namespace {

// Fills a memory file with rows, one per element.
void fill(MemFile* mf, const Rows& rows) {
    for (const auto& r : rows)
        ASSERT_EQ(mf_rowins(-1, mf, r.c_str()), 1) << r;
}

} // namespace

TEST_F(Store, NewRecordIsEmptyWithNullTable) {
    MemFile* mf = make(5, 10);
    ASSERT_NE(mf, nullptr);
    EXPECT_EQ(mf->signature, MF_SIGNATURE);
    EXPECT_EQ(std::memcmp(&mf->signature, "MF", 2), 0);
    EXPECT_EQ(mf->row_limit, 5);
    EXPECT_EQ(mf->row_width, 10);
    EXPECT_EQ(mf->row_count, 0);
    EXPECT_EQ(mf->file_name, nullptr);
    for (int i = 0; i <= 5; ++i)
        EXPECT_EQ(mf->rows[i], nullptr);
    EXPECT_EQ(mf_row(0, mf), nullptr);
    EXPECT_TRUE(g_reports.empty());
}

TEST_F(Store, NewFailsCleanlyWhenEitherAllocationFails) {
    for (int nth : {1, 2}) {
        TW_ERR = 0;
        g_reports.clear();
        mem_fail_after(nth);
        EXPECT_EQ(mf_new(10, 80), nullptr) << nth;
        EXPECT_EQ(TW_ERR, 1);
        EXPECT_EQ(g_reports, Rows{"mem_get"});
    }
}

TEST_F(Store, MkrowGivesKeywordRowsTheLargerHeader) {
    MemRow* plain = mf_mkrow("abc");
    MemRow* key = mf_mkrow("*KEY,A");
    MemRow* empty = mf_mkrow(nullptr);
    ASSERT_TRUE(plain && key && empty);
    EXPECT_EQ(plain->length, 3);
    EXPECT_STREQ(plain->text, "abc");
    // The text follows the header in the same block; keyword rows carry state and offset.
    EXPECT_EQ(plain->text, reinterpret_cast<char*>(plain) + offsetof(MemRow, section_state));
    EXPECT_EQ(key->text, reinterpret_cast<char*>(key) + sizeof(MemRow));
    EXPECT_EQ(key->section_state, 0);
    EXPECT_EQ(key->section_offset, 0);
    EXPECT_EQ(empty->length, 0);
    EXPECT_STREQ(empty->text, "");
    mem_free(plain);
    mem_free(key);
    mem_free(empty);
}

TEST_F(Store, KeywordMatchingIgnoresTheRowSuffixOnly) {
    MemFile* mf = make();
    fill(mf, {"*ALPHA,A", "a1", "*BETA", "b1", "b2", "*GAMMA,X", "g1", "*BE", "e1"});
    struct Case {
        const char* keyword;
        int result;
        Rows rows;
    } cases[] = {
        {"*ALPHA", 1, {"a1"}},   // row suffix ",A" ignored
        {"*ALPHA,A", 1, {"a1"}}, // exact
        {"*ALPHA,M", 0, {}},     // a given ",M" does not select an ",A" row
        {"*BETA", 1, {"b1", "b2"}},
        {"*BE", 1, {"e1"}}, // no prefix match against "*BETA"
        {"*B", 0, {}},
        {"*GAMMA", 1, {"g1"}}, // any ",x" suffix of a row is ignored
        {"*DELTA", 0, {}},
    };
    for (const auto& c : cases) {
        TW_ERR = 0;
        ASSERT_EQ(mf_kwdset(nullptr, mf), 1);
        EXPECT_EQ(mf_kwdset(c.keyword, mf), c.result) << c.keyword;
        if (c.result == 1) {
            EXPECT_EQ(rows(mf), c.rows) << c.keyword;
        } else {
            EXPECT_EQ(TW_ERR, 10) << c.keyword;
        }
    }
}

TEST_F(Store, SelectionCountsFromTheRowBehindTheKeyword) {
    MemFile* mf = make();
    fill(mf, {"top", "*ONE", "longer row", "x", "*TWO"});
    ASSERT_EQ(mf_kwdset("*ONE", mf), 1);
    EXPECT_STREQ(mf->keyword, "*ONE");
    EXPECT_EQ(mf->sel_start, 2);
    EXPECT_EQ(mf->sel_count, 2);
    EXPECT_EQ(mf->sel_longest, 10);
    EXPECT_STREQ(mf_row(0, mf), "longer row");
    ASSERT_EQ(mf_kwdset("*TWO", mf), 1);
    EXPECT_EQ(mf->sel_count, 0);
    EXPECT_EQ(mf_row(0, mf), nullptr);
    ASSERT_EQ(mf_kwdset(nullptr, mf), 1);
    EXPECT_EQ(mf->keyword, nullptr);
    EXPECT_EQ(mf->sel_count, 5);
    EXPECT_STREQ(mf_row(0, mf), "top");
    // Indexes outside the table read as null, never outside it.
    EXPECT_EQ(mf_row(-1, mf), nullptr);
    EXPECT_EQ(mf_row(5, mf), nullptr);
    EXPECT_EQ(mf_row(30000, mf), nullptr);
}

TEST_F(Store, ErrorsAreReportedAgainByEveryLaterOperation) {
    MemFile* mf = make();
    fill(mf, {"*A", "a"});
    EXPECT_TRUE(g_reports.empty());
    EXPECT_EQ(mf_kwdset("*NONE", mf), 0);
    EXPECT_EQ(TW_ERR, 10);
    EXPECT_EQ(mf_kwdset("*A", mf), 1);
    EXPECT_EQ(mf_rowins(-1, mf, "b"), 1);
    EXPECT_EQ(mf_rowrpl(0, mf, "c"), 1);
    EXPECT_EQ(mf_clr(mf), 1);
    // mem_get reports the pending error as well when it allocates the new rows.
    EXPECT_EQ(g_reports, (Rows{"mf_kwdset", "mf_kwdset", "mem_get", "mf_rowins", "mem_get",
                               "mf_rowrpl", "mf_clr"}));
    EXPECT_EQ(TW_ERR, 10); // never cleared by the operations
}

TEST_F(Store, RowrplWalksTheLinesOfItsText) {
    MemFile* mf = make();
    fill(mf, {"r0", "r1", "r2", "r3"});
    EXPECT_EQ(mf_rowrpl(1, mf, "A\nB\nC"), 1);
    EXPECT_EQ(table(mf), (Rows{"r0", "A", "B", "C"}));
    // Past the last row the lines fill empty slots and count as new rows.
    EXPECT_EQ(mf_rowrpl(3, mf, "D\nE\nF\n"), 1);
    EXPECT_EQ(table(mf), (Rows{"r0", "A", "B", "D", "E", "F"}));
    EXPECT_EQ(mf->row_count, 6);
    EXPECT_EQ(mf->sel_count, 6);
    EXPECT_EQ(mf->rows[6], nullptr);
    // An empty text and an index behind the table (appends, no hole).
    EXPECT_EQ(mf_rowrpl(0, mf, ""), 1);
    EXPECT_EQ(mf_rowrpl(100, mf, "end"), 1);
    EXPECT_EQ(table(mf), (Rows{"", "A", "B", "D", "E", "F", "end"}));
    EXPECT_TRUE(g_reports.empty());
}

TEST_F(Store, LongTextIsCutAndTheCallersTextStaysWhole) {
    MemFile* mf = make(10, 5);
    char text[] = "abcdefgh\nxy\n";
    EXPECT_EQ(mf_rowins(-1, mf, text), -1);
    EXPECT_STREQ(text, "abcdefgh\nxy\n");
    EXPECT_EQ(table(mf), (Rows{"abcde", "xy"}));
    EXPECT_EQ(mf->longest, 5);
    EXPECT_EQ(mf->rows[0]->length, 5);
    EXPECT_EQ(mf_rowrpl(1, mf, "12345"), 1); // exactly the width is not cut
    // A string literal can be passed: the text is never written to.
    EXPECT_EQ(mf_rowrpl(0, mf, "0123456789"), -1);
}

TEST_F(Store, RowinsInsertsInsideTheSelectionAndRestoresIt) {
    MemFile* mf = make();
    fill(mf, {"*A", "a1", "a2", "*B", "b1"});
    ASSERT_EQ(mf_kwdset("*A", mf), 1);
    EXPECT_EQ(mf_rowins(1, mf, "new1\nnew2"), 1);
    EXPECT_EQ(mf_rowins(-1, mf, "last"), 1); // behind the selection, before "*B"
    EXPECT_EQ(table(mf), (Rows{"*A", "a1", "new1", "new2", "a2", "last", "*B", "b1"}));
    EXPECT_STREQ(mf->keyword, "*A");
    EXPECT_EQ(rows(mf), (Rows{"a1", "new1", "new2", "a2", "last"}));
    EXPECT_EQ(mf_rowrpl(0, mf, "A1"), 1);
    EXPECT_EQ(rows(mf), (Rows{"A1", "new1", "new2", "a2", "last"}));
    EXPECT_EQ(mf->row_count, 8);
}

TEST_F(Store, ReselectionFindsTheSameSectionWhenNamesRepeat) {
    MemFile* mf = make();
    fill(mf, {"*S", "first", "*T", "t", "*S", "second"});
    // Select the second "*S" section by hand: the first match wins for mf_kwdset.
    mf->keyword = mf->rows[4]->text;
    mf->sel_start = 5;
    mf->sel_count = 1;
    EXPECT_EQ(mf_rowins(-1, mf, "more"), 1);
    EXPECT_EQ(mf->sel_start, 5);
    EXPECT_EQ(rows(mf), (Rows{"second", "more"}));
}

TEST_F(Store, RowrplOnEmptyFileAppendsAtRowZero) {
    MemFile* mf = make();
    EXPECT_EQ(mf_rowrpl(-1, mf, "x"), 1);
    EXPECT_EQ(mf_rowins(-1, mf, "y"), 1);
    EXPECT_EQ(table(mf), (Rows{"x", "y"}));
    EXPECT_EQ(g_reports, Rows{}); // -1 is an insertion, reported as such only on error
}

TEST_F(Store, RowLimitRefusesWithoutMovingAnything) {
    MemFile* mf = make(3, 80);
    fill(mf, {"a", "b"});
    struct Case {
        int (*op)(std::int16_t, MemFile*, const char*);
        int row;
        const char* text;
        const char* name;
    } cases[] = {
        {mf_rowins, 0, "x\ny", "mf_rowins"},    // 2 + 2 rows > 3
        {mf_rowins, 3, "x", "mf_rowins"},       // beyond the limit
        {mf_rowrpl, 1, "x\ny\nz", "mf_rowrpl"}, // slots 1-3, 3 is beyond the limit
        {mf_rowrpl, -2, "x", "mf_rowrpl"},      // negative index
    };
    for (const auto& c : cases) {
        TW_ERR = 0;
        g_reports.clear();
        EXPECT_EQ(c.op(static_cast<std::int16_t>(c.row), mf, c.text), 0) << c.name << c.row;
        EXPECT_EQ(TW_ERR, 9);
        EXPECT_EQ(g_reports, Rows{c.name});
        EXPECT_EQ(table(mf), (Rows{"a", "b"}));
    }
    TW_ERR = 0;
    EXPECT_EQ(mf_rowins(-1, mf, "c"), 1);
    EXPECT_EQ(mf->row_count, 3);
    EXPECT_EQ(mf->rows[3], nullptr);
}

TEST_F(Store, FailedAllocationStoresNothing) {
    MemFile* mf = make();
    fill(mf, {"a", "b"});
    for (int nth : {1, 2, 3}) {
        TW_ERR = 0;
        mem_fail_after(nth);
        EXPECT_EQ(mf_rowins(1, mf, "x\ny"), 0) << nth;
        EXPECT_EQ(TW_ERR, 1);
        EXPECT_EQ(table(mf), (Rows{"a", "b"}));
        mem_fail_after(nth);
        EXPECT_EQ(mf_rowrpl(0, mf, "x\ny\nz"), 0) << nth;
        EXPECT_EQ(table(mf), (Rows{"a", "b"}));
    }
    mem_fail_after(0);
}

TEST_F(Store, LongestRowFollowsReplacements) {
    MemFile* mf = make();
    fill(mf, {"12345", "123", "12"});
    EXPECT_EQ(mf->longest, 5);
    EXPECT_EQ(mf_rowrpl(0, mf, "1"), 1); // the longest row goes: rescan
    EXPECT_EQ(mf->longest, 3);
    EXPECT_EQ(mf->sel_longest, 3);
    EXPECT_EQ(mf_rowrpl(2, mf, "1234567"), 1);
    EXPECT_EQ(mf->longest, 7);
}

TEST_F(Store, ClrAndFreeReleaseEverything) {
    MemFile* mf = make();
    fill(mf, {"*A", "a", "b"});
    ASSERT_EQ(mf_kwdset("*A", mf), 1);
    EXPECT_EQ(mf_clr(mf), 1);
    EXPECT_EQ(mf->row_count, 0);
    EXPECT_EQ(mf->keyword, nullptr);
    EXPECT_EQ(mf->sel_start, 0);
    EXPECT_EQ(mf->sel_count, 0);
    EXPECT_EQ(mf->longest, 0);
    EXPECT_EQ(mf->rows[0], nullptr);
    fill(mf, {"again"});
    forget(mf);
    mf_free(mf); // the sanitizer build checks nothing leaks
    mf_free(nullptr);
    EXPECT_TRUE(g_reports.empty());
}
