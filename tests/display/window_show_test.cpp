// Displaying and removing windows: save-under in both removal orders, borders, titles,
// shadow strips, scroll bars and attribute translation.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kit/display/kit.h"
#include "kit/display/window.h"
#include "tests/support/screen_snapshot.h"

namespace {

// Shows windows over a screen with known contents, checks what they draw, then checks what is left
// after they are removed. SetUp fills the screen and keeps a copy in original, which is the
// yardstick for removal: in most cases wn_dn must bring back exactly those cells. Tests that
// compare a drawn picture switch to a smaller screen of dots with plain_screen(), which also takes
// a new original. Fields such as the title, shadow strips and origin are set before wn_up, so that
// the first display already uses them.
class WindowShow : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_EQ(kit_test_start(25, 80), 1);
        // A screen where every cell differs from its neighbours.
        for (int r = 0; r < vid_screen.rows; ++r)
            for (int c = 0; c < vid_screen.cols; ++c) {
                // Two bytes per cell, character then attribute. Stepping right adds 1 to the
                // letter and stepping down adds 7, so a restore that is off by one row or column
                // shows up. Cell (2, 4) gets 'a' + 18 = 's' and attribute 11.
                std::uint8_t* cell = vid_screen.buffer + 2 * (r * vid_screen.cols + c);
                cell[0] = static_cast<std::uint8_t>('a' + (r * 7 + c) % 26);
                cell[1] = static_cast<std::uint8_t>((r * 3 + c) % 200 + 1);
            }
        original = cells();
    }
    void TearDown() override { kit_test_reset(); }

    // Copies characters and attributes of the whole screen, whatever its current size, so that two
    // moments can be compared with one ==.
    static std::vector<std::uint8_t> cells() {
        return {vid_screen.buffer, vid_screen.buffer + 2 * vid_screen.rows * vid_screen.cols};
    }
    static std::string row_text(int row, int col, int n) {
        std::string s;
        for (int i = 0; i < n; ++i)
            s += static_cast<char>(plat::headless_char(row, col + i));
        return s;
    }
    // The row width of 80 is fixed here, so this fits copies of the 25 x 80 screen from SetUp, not
    // those taken after plain_screen() with another width.
    static std::uint8_t at(const std::vector<std::uint8_t>& v, int row, int col) {
        return v[2 * (row * 80 + col)];
    }
    // A small screen of dots in 07h instead of the pattern, for tests that compare a
    // snapshot: what a window draws stands out, and cells it keeps show as dots.
    void plain_screen(int rows, int cols) {
        // Restarting the kit replaces the screen from SetUp, so original must be taken again after
        // the fill; the old copy has another size and other contents.
        kit_test_reset();
        ASSERT_EQ(kit_test_start(rows, cols), 1);
        for (int i = 0; i < rows * cols; ++i) {
            vid_screen.buffer[2 * i] = '.';
            vid_screen.buffer[2 * i + 1] = 0x07;
        }
        original = cells();
    }
    std::vector<std::uint8_t> original;
};

TEST_F(WindowShow, BorderedWindowSnapshot) {
    kit_test_reset();
    ASSERT_EQ(kit_test_start(6, 10), 1);
    // The 3 passed to wn_def is an index into this map, not a screen attribute; the window's cells
    // therefore come out as 1F, the b of the legend.
    vid_attr_map[3] = 0x1F;
    Window* w = wn_def(1, 2, 4, 6, wn_single, 3);
    ASSERT_EQ(wn_up(w), 1);
    wn_printf(w, "ab");
    EXPECT_EQ(
        screen_snapshot({}, false),
        expected_snapshot(
            {"          ", "  ┌────┐  ", "  │ab  │  ", "  │    │  ", "  └────┘  ", "          "},
            {"aaaaaaaaaa", "aabbbbbbaa", "aabbbbbbaa", "aabbbbbbaa", "aabbbbbbaa", "aaaaaaaaaa"},
            "a=07 b=1F"));
    wn_free(w);
}

TEST_F(WindowShow, BorderAndClearedInside) {
    vid_attr_map[3] = 0x1F;
    Window* w = wn_def(2, 4, 4, 6, wn_single, 3);
    ASSERT_EQ(wn_up(w), 1);
    EXPECT_EQ(row_text(2, 4, 6), "\xDA\xC4\xC4\xC4\xC4\xBF");
    EXPECT_EQ(row_text(3, 4, 6), "\xB3    \xB3");
    EXPECT_EQ(row_text(4, 4, 6), "\xB3    \xB3");
    EXPECT_EQ(row_text(5, 4, 6), "\xC0\xC4\xC4\xC4\xC4\xD9");
    EXPECT_EQ(plat::headless_attr(2, 4), 0x1F);
    EXPECT_EQ(plat::headless_attr(3, 6), 0x1F);
    // The window covers rows 2-5 and columns 4-9, so these two cells lie directly above it and
    // directly to its right.
    EXPECT_EQ(plat::headless_char(1, 4), at(original, 1, 4)); // outside untouched
    EXPECT_EQ(plat::headless_char(3, 10), at(original, 3, 10));
    EXPECT_TRUE(w->flags & WN_UP);
    EXPECT_TRUE(w->flags & WN_INNER);
    wn_dn(w);
    EXPECT_EQ(cells(), original);
    EXPECT_FALSE(w->flags & WN_UP);
    wn_free(w);
}

TEST_F(WindowShow, OverlappingSaveUnderWindowsInBothRemovalOrders) {
    plain_screen(14, 31);
    Window* a = wn_def(2, 2, 8, 20, wn_double, 1);
    Window* b = wn_def(5, 10, 8, 20, wn_single, 2);
    ASSERT_EQ(wn_up(a), 1);
    // The picture with only A on it. B covers part of A, so removing B first must bring back A's
    // cells there and not the dots beneath them.
    const std::vector<std::uint8_t> with_a = cells();
    ASSERT_EQ(wn_up(b), 1);
    wn_dn(b);
    EXPECT_EQ(cells(), with_a);
    wn_dn(a);
    EXPECT_EQ(cells(), original); // reverse order: exact

    ASSERT_EQ(wn_up(a), 1);
    ASSERT_EQ(wn_up(b), 1);
    // Display order: A puts back the dots it covered, also where B still lies on them;
    // only B's cells outside A stay.
    wn_dn(a);
    // A covers rows 2-9 and columns 2-21, B rows 5-12 and columns 10-29. They share rows 5-9,
    // columns 10-21, which turn to dots here although B is still displayed; on those rows B keeps
    // columns 22-29 only.
    EXPECT_EQ(screen_snapshot({}, false), R"(text:
|...............................|
|...............................|
|...............................|
|...............................|
|...............................|
|......................───────┐.|
|......................       │.|
|......................       │.|
|......................       │.|
|......................       │.|
|..........│                  │.|
|..........│                  │.|
|..........└──────────────────┘.|
|...............................|
attributes:
|aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa|
|aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa|
|aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa|
|aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa|
|aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa|
|aaaaaaaaaaaaaaaaaaaaaabbbbbbbba|
|aaaaaaaaaaaaaaaaaaaaaabbbbbbbba|
|aaaaaaaaaaaaaaaaaaaaaabbbbbbbba|
|aaaaaaaaaaaaaaaaaaaaaabbbbbbbba|
|aaaaaaaaaaaaaaaaaaaaaabbbbbbbba|
|aaaaaaaaaabbbbbbbbbbbbbbbbbbbba|
|aaaaaaaaaabbbbbbbbbbbbbbbbbbbba|
|aaaaaaaaaabbbbbbbbbbbbbbbbbbbba|
|aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa|
legend: a=07 b=71
)");
    // B puts back what it covered when it was shown: A's corner of inside, right edge and
    // bottom edge.
    wn_dn(b);
    // B's copy was taken while A was displayed, so the shared cells come back as A's even though A
    // is gone: eleven inside blanks and the double right edge in column 21, with the bottom edge
    // in row 9.
    EXPECT_EQ(screen_snapshot({}, false), R"(text:
|...............................|
|...............................|
|...............................|
|...............................|
|...............................|
|..........           ║.........|
|..........           ║.........|
|..........           ║.........|
|..........           ║.........|
|..........═══════════╝.........|
|...............................|
|...............................|
|...............................|
|...............................|
attributes:
|aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa|
|aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa|
|aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa|
|aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa|
|aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa|
|aaaaaaaaaabbbbbbbbbbbbaaaaaaaaa|
|aaaaaaaaaabbbbbbbbbbbbaaaaaaaaa|
|aaaaaaaaaabbbbbbbbbbbbaaaaaaaaa|
|aaaaaaaaaabbbbbbbbbbbbaaaaaaaaa|
|aaaaaaaaaabbbbbbbbbbbbaaaaaaaaa|
|aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa|
|aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa|
|aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa|
|aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa|
legend: a=07 b=17
)");
    wn_free(a);
    wn_free(b);
}

TEST_F(WindowShow, WithoutSaveUnderRemovalBlanksInTheFillAttribute) {
    Window* w = wn_def(1, 1, 3, 3, nullptr, 1);
    // Must be cleared before wn_up, which is where the covered cells would be copied. With no copy
    // to put back, removal can only blank the window's own 3 x 3 cells; column 4 beside them keeps
    // its pattern.
    w->flags &= ~static_cast<std::uint32_t>(WN_SAVE);
    vid_screen.fill_attr = 0x07;
    ASSERT_EQ(wn_up(w), 1);
    EXPECT_EQ(w->saved, nullptr);
    wn_dn(w);
    EXPECT_EQ(row_text(2, 1, 3), "   ");
    EXPECT_EQ(plat::headless_attr(2, 2), 0x07);
    EXPECT_EQ(plat::headless_char(2, 4), at(original, 2, 4));
    wn_free(w);
}

TEST_F(WindowShow, DisplayFailureLeavesTheScreenUnchanged) {
    Window* w = wn_def(1, 1, 5, 5, wn_single, 1);
    TW_ERR = 0;
    // Armed after wn_def, so that the failure hits an allocation made by wn_up and not the
    // creation of the window. TW_ERR is cleared first, which ties the 1 found below to this call.
    mem_fail_after(1);
    EXPECT_EQ(wn_up(w), 0);
    EXPECT_EQ(TW_ERR, 1);
    EXPECT_FALSE(w->flags & WN_UP);
    EXPECT_TRUE(w->flags & WN_INNER);
    EXPECT_EQ(cells(), original);
    wn_free(w);
}

TEST_F(WindowShow, DisplayingTwiceStillRestoresTheScreen) {
    Window* w = wn_def(3, 3, 5, 10, wn_single, 1);
    ASSERT_EQ(wn_up(w), 1);
    // By now the window's own picture is on the screen. If this call simply copied the covered
    // cells again, wn_dn would put back that picture instead of the pattern.
    ASSERT_EQ(wn_up(w), 1);
    wn_dn(w);
    EXPECT_EQ(cells(), original);
    wn_free(w);
}

TEST_F(WindowShow, TitlePositionsAndCut) {
    struct Case {
        int pos;
        const char* title;
        int row; // 0 top, 1 bottom
        int col; // within the outer width of 14
        std::string shown;
    } cases[] = {
        {1, "Abc", 0, 2, "Abc"},
        {2, "Abc", 0, 5, "Abc"},
        {3, "Abc", 0, 9, "Abc"},
        {4, "Abc", 1, 2, "Abc"},
        {5, "Abcd", 1, 5, "Abcd"},
        {6, "Abc", 1, 9, "Abc"},
        {1, "A very long title", 0, 2, "A very lon"}, // cut to 14 - 4
        {2, "0123456789ABCDEF", 0, 2, "0123456789"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.pos << ' ' << c.title);
        Window* w = wn_def(5, 20, 4, 14, wn_single, 1);
        w->title = c.title;
        w->title_pos = static_cast<std::int16_t>(c.pos);
        ASSERT_EQ(wn_up(w), 1);
        // The window takes rows 5-8 and columns 20-33. For a width of 14, "Abc" starts at 2 on the
        // left, at (14 - 3) / 2 = 5 in the centre and at 14 - 2 - 3 = 9 on the right. A cut title
        // is 10 long, so its centred start is 2, the same as on the left.
        const int row = c.row ? 8 : 5;
        EXPECT_EQ(row_text(row, 20 + c.col, static_cast<int>(c.shown.size())), c.shown);
        // The cells around the title are border.
        EXPECT_EQ(plat::headless_char(row, 20 + c.col - 1), 0xC4);
        // A cut title ends in column 31, so even then column 32 is still a border line before the
        // corner in column 33.
        const int after = 20 + c.col + static_cast<int>(c.shown.size());
        EXPECT_TRUE(plat::headless_char(row, after) == 0xC4 || after == 33);
        wn_dn(w);
        wn_free(w);
    }
}

TEST_F(WindowShow, ShadowStripsAreDrawnAndPutBack) {
    plain_screen(12, 24);
    Window* w = wn_def(5, 10, 4, 8, wn_single, 1);
    w->shadow = static_cast<Shadow*>(mem_get(2 * sizeof(Shadow)));
    w->shadow[0] = Shadow{0, 1, -1, 1, 0x08, 0, nullptr};    // below, keeps characters
    w->shadow[1] = Shadow{0, 1, -1, 2, 0x08, 0xB1, nullptr}; // right, two columns of B1h
    // Maps attribute 8 to itself, so the strips appear as 08 in the legend.
    vid_attr_map[8] = 0x08;
    ASSERT_EQ(wn_up(w), 1);
    // Below: row 9, columns 11-18, the dots kept in 08h; right: columns 18-19, rows 6-9.
    EXPECT_EQ(screen_snapshot({4, 9, 7, 12}, false), R"(text:
|............|
|.┌──────┐...|
|.│      │▒▒.|
|.│      │▒▒.|
|.└──────┘▒▒.|
|.........▒▒.|
|............|
attributes:
|aaaaaaaaaaaa|
|abbbbbbbbaaa|
|abbbbbbbbcca|
|abbbbbbbbcca|
|abbbbbbbbcca|
|aaccccccccca|
|aaaaaaaaaaaa|
legend: a=07 b=17 c=08
)");
    // Cell (9, 18) belongs to both strips, and the right one shows there with its B1h. If its copy
    // was taken after the lower strip was drawn, that copy holds a dot in 08h, so the right strip
    // has to be put back before the lower one for the cell to return to 07h.
    wn_dn(w);
    EXPECT_EQ(cells(), original);
    EXPECT_EQ(w->shadow[0].saved, nullptr);
    wn_free(w);
}

TEST_F(WindowShow, ShadowsAreCutAtTheScreenEdges) {
    Window* w = wn_def(0, 0, 3, 5, nullptr, 1);
    w->shadow = static_cast<Shadow*>(mem_get(2 * sizeof(Shadow)));
    w->shadow[0] = Shadow{1, 0, -1, 2, 0x08, '#', nullptr}; // above row 0: nothing left
    w->shadow[1] = Shadow{1, 0, -1, 1, 0x08, '#', nullptr}; // left of column 0: nothing
    ASSERT_EQ(wn_up(w), 1);
    wn_dn(w);
    EXPECT_EQ(cells(), original);
    // Moves the hidden window to rows 22-24 and columns 76-79, flush with the bottom and right
    // edges. With flags 0 the strips then fall on row 25 and column 80, outside the screen, so
    // neither drawing nor putting back may touch a cell.
    ASSERT_EQ(wn_mov(w, 22, 76, 3, 4), 1);
    w->shadow[0].flags = 0; // below row 24: off the screen
    w->shadow[1].flags = 0;
    ASSERT_EQ(wn_up(w), 1);
    wn_dn(w);
    EXPECT_EQ(cells(), original);
    wn_free(w);
}

TEST_F(WindowShow, ScrollBarsAndThumbs) {
    plain_screen(11, 21);
    Window* w = wn_def(0, 0, 10, 20, wn_single, 1); // inner 8 x 18
    Screen* vs = vs_def(80, 180, 1);
    wn_vscreen(w, vs);
    // Asked for before the window is displayed, so the bars are drawn along with the border. The
    // virtual screen is ten times the inner size in both directions, which leaves the thumbs
    // plenty of room to move.
    ASSERT_EQ(wn_sbar(-1, w, WN_VBAR | WN_HBAR), 1);
    ASSERT_EQ(wn_up(w), 1);
    // The bars replace the right and bottom border between the corners: arrows at the ends
    // (the vertical bar's up arrow on row 1, its down arrow on the second-last row), the
    // thumbs at the start; the corner character 0 leaves the border's corner.
    EXPECT_EQ(screen_snapshot({}, false), R"(text:
|┌──────────────────┐.|
|│                  ↑.|
|│                   .|
|│                  ░.|
|│                  ░.|
|│                  ░.|
|│                  ░.|
|│                  ░.|
|│                  ↓.|
|└← ░░░░░░░░░░░░░░░→┘.|
|.....................|
attributes:
|aaaaaaaaaaaaaaaaaaaab|
|aaaaaaaaaaaaaaaaaaabb|
|aaaaaaaaaaaaaaaaaaacb|
|aaaaaaaaaaaaaaaaaaabb|
|aaaaaaaaaaaaaaaaaaabb|
|aaaaaaaaaaaaaaaaaaabb|
|aaaaaaaaaaaaaaaaaaabb|
|aaaaaaaaaaaaaaaaaaabb|
|aaaaaaaaaaaaaaaaaaabb|
|abcbbbbbbbbbbbbbbbbab|
|bbbbbbbbbbbbbbbbbbbbb|
legend: a=17 b=07 c=70
)");
    EXPECT_EQ(plat::headless_attr(1, 19), vid_attr_map[19]); // arrows
    EXPECT_EQ(plat::headless_attr(3, 19), vid_attr_map[21]); // bar
    EXPECT_EQ(plat::headless_attr(2, 19), vid_attr_map[22]); // thumb
    // The origin at the end of the virtual screen puts the thumbs at the ends of the bars.
    w->cur_row = 79;
    w->cur_col = 179;
    EXPECT_EQ(wn_follow(w), 1);
    EXPECT_EQ(screen_snapshot({}, false), R"(text:
|┌──────────────────┐.|
|│                  ↑.|
|│                  ░.|
|│                  ░.|
|│                  ░.|
|│                  ░.|
|│                  ░.|
|│                   .|
|│                  ↓.|
|└←░░░░░░░░░░░░░░░ →┘.|
|.....................|
attributes:
|aaaaaaaaaaaaaaaaaaaab|
|aaaaaaaaaaaaaaaaaaabb|
|aaaaaaaaaaaaaaaaaaabb|
|aaaaaaaaaaaaaaaaaaabb|
|aaaaaaaaaaaaaaaaaaabb|
|aaaaaaaaaaaaaaaaaaabb|
|aaaaaaaaaaaaaaaaaaabb|
|aaaaaaaaaaaaaaaaaaacb|
|aaaaaaaaaaaaaaaaaaabb|
|abbbbbbbbbbbbbbbbcbab|
|bbbbbbbbbbbbbbbbbbbbb|
legend: a=17 b=07 c=70
)");
    wn_dn(w);
    EXPECT_EQ(cells(), original);
    wn_free(w);
    // Freed only after the window, which still refers to it until then.
    vs_free(vs);
}

TEST_F(WindowShow, NoScrollBarOnAShortSide) {
    Window* w = wn_def(0, 0, 4, 20, wn_single, 1); // height 4: 4 - 1 < 4
    // The request succeeds even though no bar will be drawn; the height only matters for the
    // display.
    ASSERT_EQ(wn_sbar(1, w, WN_VBAR), 1);
    ASSERT_EQ(wn_up(w), 1);
    EXPECT_EQ(plat::headless_char(1, 19), 0xB3); // no bar: the border stays
    EXPECT_EQ(plat::headless_char(2, 19), 0xB3);
    wn_dn(w);
    wn_free(w);
}

TEST_F(WindowShow, AttributesGoThroughTheWindowsMap) {
    // Lives on the test's stack and is used through a pointer, so the window has to be freed
    // before the function ends.
    std::uint8_t map[256] = {};
    map[4] = 0x5A;
    Window* w = wn_def(0, 0, 3, 3, nullptr, 4);
    w->attr_map = map;
    ASSERT_EQ(wn_up(w), 1);
    EXPECT_EQ(plat::headless_attr(1, 1), 0x5A);
    wn_dn(w);
    // Switches translation off altogether, the window's own map included. The window is taken down
    // and shown again because the cells already drawn hold the translated value.
    vid_attr_map_on = 0;
    ASSERT_EQ(wn_up(w), 1);
    EXPECT_EQ(plat::headless_attr(1, 1), 0x04); // untranslated
    wn_dn(w);
    wn_free(w);
}

TEST_F(WindowShow, VirtualScreenIsShownInTheWorkingArea) {
    plain_screen(9, 10);
    Screen* vs = vs_def(10, 10, 1);
    for (int r = 0; r < 10; ++r)
        for (int c = 0; c < 10; ++c)
            vs->buffer[2 * (r * 10 + c)] = static_cast<std::uint8_t>('0' + (r + c) % 10);
    Window* w = wn_def(2, 2, 5, 6, wn_single, 1); // inner 3 x 4 at (3, 3)
    wn_vscreen(w, vs);
    w->org_row = 2;
    w->org_col = 3;
    ASSERT_EQ(wn_up(w), 1);
    EXPECT_TRUE(w->flags & WN_VSHOWN);
    // Each digit is (row + column) % 10 of the virtual screen. The origin (2, 3) makes the first
    // visible one 2 + 3 = 5, and two rows further down it is 4 + 3 = 7.
    EXPECT_EQ(row_text(3, 3, 4), "5678");
    EXPECT_EQ(row_text(5, 3, 4), "7890");
    // Writing to the buffer does not change the display by itself. Cell (3, 4) less the origin (2,
    // 3) is (1, 1) in the area, so the refresh puts the star at screen cell (4, 4).
    vs->buffer[2 * (3 * 10 + 4)] = '*';
    wn_refresh(w, 3, 4, 3, 4);
    wn_refresh(w, 0, 0, 0, 9); // a row that is not visible changes nothing
    // The changed cell is shown; the border and the screen around are as they were.
    EXPECT_EQ(screen_snapshot({}, false), R"(text:
|..........|
|..........|
|..┌────┐..|
|..│5678│..|
|..│6*89│..|
|..│7890│..|
|..└────┘..|
|..........|
|..........|
attributes:
|aaaaaaaaaa|
|aaaaaaaaaa|
|aabbbbbbaa|
|aabbbbbbaa|
|aabbbbbbaa|
|aabbbbbbaa|
|aabbbbbbaa|
|aaaaaaaaaa|
|aaaaaaaaaa|
legend: a=07 b=17
)");
    wn_dn(w);
    EXPECT_FALSE(w->flags & WN_VSHOWN);
    EXPECT_EQ(cells(), original);
    wn_free(w);
    vs_free(vs);
}

TEST_F(WindowShow, WindowsPastTheScreenEdgeAreClipped) {
    // Off the screen altogether: nothing changes.
    Window* off = wn_def(30, 90, 5, 5, wn_single, 1);
    // Displaying counts as a success even with no cell on the screen, and output to the window has
    // to cope with that: each call below must clip to nothing.
    ASSERT_EQ(wn_up(off), 1);
    wn_printf(off, "%s", "text");
    wn_box(off, 0, 0, 3, 3, wn_single, 1);
    wn_scroll(off, 1, 3);
    wn_dn(off);
    EXPECT_EQ(cells(), original);
    wn_free(off);
    // Larger than the screen and never displayed: output is cut at the screen's end.
    Window* big = wn_def(-1, -1, 40, 120, nullptr, 1);
    big->cur_row = 24;
    big->cur_col = 78;
    // In this window cell (24, 78) is the same cell of the screen, so just two of the eight
    // characters fit before the last column, 79.
    wn_puts(big, 1, -1, 2, "abcdefgh");
    EXPECT_EQ(row_text(24, 78, 2), "ab");
    wn_fill(big, 0, 0, '#', 3, -3, 1);
    // A scroll to the right by 3 blanks the leftmost columns; column 79 takes the '#' from column
    // 76, so cells beyond the screen are not needed for it.
    wn_scroll(big, 3, 0);
    EXPECT_EQ(row_text(24, 79, 1), "#");
    wn_free(big);
}

TEST_F(WindowShow, ClearScreenUsesTheFillAttribute) {
    // Used as it stands, without the attribute map: the screen shows 17h itself.
    vid_screen.fill_attr = 0x17;
    scr_clr();
    for (int r : {0, 12, 24}) {
        EXPECT_EQ(row_text(r, 0, 80), std::string(80, ' '));
        EXPECT_EQ(plat::headless_attr(r, 79), 0x17);
    }
}

} // namespace
