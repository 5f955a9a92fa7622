// Region scroll arithmetic: moves across the visible rows, pages, the data ends.
#include <gtest/gtest.h>

#include "kit/forms/region_scroll.h"

namespace {

TEST(RegionScroll, MovesScrollByTheRowsTheyWentPast) {
    struct Case {
        const char* name;
        int first, active, data, fpr, target;
        SrMove want;
    };
    // Targets are field indexes counted from the first visible row, so a negative one lies above
    // it. With two fields per row, -1 is field 1 of row -1: shift -1, index 1. In the far jump
    // 89970 / 3 is row 29990, which becomes the last of 20 active rows, so the shift is 29990 - 19
    // = 29971 and the index 19 * 3 = 57.
    const Case cases[] = {
        {"inside the visible rows", 3, 4, 10, 2, 5, {false, 0, 5}},
        {"one row below the last visible row", 3, 4, 10, 2, 8, {false, 1, 6}},
        {"previous field before the first: last field of the row above",
         3,
         4,
         10,
         2,
         -1,
         {false, -1, 1}},
        {"three rows up", 5, 4, 10, 2, -6, {false, -3, 0}},
        {"below the last data row: stopped", 6, 4, 10, 2, 8, {true, 0, 0}},
        {"above the first data row: stopped", 0, 4, 10, 2, -1, {true, 0, 0}},
        {"a far jump costs one shift", 0, 20, 30000, 3, 3 * 29990, {false, 29971, 57}},
    };
    for (const Case& c : cases) {
        const SrMove got = sr_move(c.first, c.active, c.data, c.fpr, c.target);
        EXPECT_EQ(got.stopped, c.want.stopped) << c.name;
        // A stopped move is judged by its flag alone; the zeros in its expected value are not
        // compared.
        if (!c.want.stopped) {
            EXPECT_EQ(got.shift, c.want.shift) << c.name;
            EXPECT_EQ(got.index, c.want.index) << c.name;
        }
    }
}

TEST(RegionScroll, PagesNeverPassTheDataEnds) {
    // 10 data rows, 4 visible, starting at data row 4: down by 2 shows rows 6-9.
    EXPECT_EQ(sr_page_shift(4, 4, 10, true), 2);
    // A full page is the visible row count; the highest first row is 10 - 4 = 6, where paging down
    // gives 0.
    EXPECT_EQ(sr_page_shift(0, 4, 10, true), 4);
    EXPECT_EQ(sr_page_shift(6, 4, 10, true), 0);
    EXPECT_EQ(sr_page_shift(0, 5, 3, true), 0); // fewer data rows than visible rows
    EXPECT_EQ(sr_page_shift(6, 4, 10, false), -4);
    EXPECT_EQ(sr_page_shift(2, 4, 10, false), -2);
    EXPECT_EQ(sr_page_shift(0, 4, 10, false), 0);
}

TEST(RegionScroll, OnlyRowsWithDataAreActive) {
    EXPECT_EQ(sr_active_rows(5, 3), 3);
    EXPECT_EQ(sr_active_rows(4, 10), 4);
    EXPECT_EQ(sr_active_rows(4, 0), 0);
}

} // namespace
