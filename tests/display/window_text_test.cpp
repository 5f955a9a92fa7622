// Text output: tabs, word wrap, positioned and formatted strings, the text passed to the
// lines backend, fills and attributes.
#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "kit/display/kit.h"
#include "kit/display/window.h"
#include "window_area.h"

namespace {

// Writes strings into small windows and compares the visible rows, the cursor and, for wn0, the
// text passed on to the lines backend. wn_puts writes one run, at most up to the end of a row, and
// returns where the rest starts or null when nothing is left; wn_putsat and wn_printf carry on
// through the whole text. Layout and passing on are checked separately, because wrapping and
// scrolling must change the picture but not the logged text. The window() helper gives a
// borderless displayed window, which each test takes down and frees itself.
class WindowText : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_EQ(kit_test_start(25, 80), 1); }
    void TearDown() override {
        // The tab and random-output tests change this global, so it is put back here for the tests
        // that rely on stops every 8 columns.
        kit_tab_width = 8;
        kit_test_reset();
    }
    // The rows of a window's working area as text.
    static std::vector<std::string> area(const Window* w) { return window_area(w); }
    // A displayed window of the given inner size at row 1, column 1, without a border.
    static Window* window(int height, int width, std::uint32_t clear = 0) {
        Window* w = wn_def(1, 1, height, width, nullptr, 1);
        w->flags &= ~clear;
        EXPECT_EQ(wn_up(w), 1);
        return w;
    }
};

using Rows = std::vector<std::string>;

TEST_F(WindowText, Tabs) {
    struct Case {
        int tab_width, col;
        const char* text;
        std::string row;
        int cursor;
    } cases[] = {
        {8, 0, "abcde\tX", "abcde   X           ", 9},
        {8, 5, "\tX", "        X           ", 9},  // column 5: three blanks
        {8, 8, "\tX", "                X   ", 17}, // at a stop: a full step
        {4, 1, "a\tb\tc", " a  b   c           ", 9},
        {8, 17, "\tXY", "                    ", 20}, // the tab runs into the line's end
        {0, 0, "ab\tc", "ab\tc                ", 4}, // tab width 0: the character itself
        {-1, 0, "\t", "\t                   ", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "tab " << c.tab_width << " col " << c.col << ' ' << c.text);
        kit_tab_width = static_cast<std::int16_t>(c.tab_width);
        Window* w = window(1, 20, WN_WRAP);
        w->cur_col = static_cast<std::int16_t>(c.col);
        // One call is enough, since none of the texts has a line break and wrapping is off. A tab
        // goes to the next multiple of the tab width in window columns, not from the start of the
        // text: with width 4, "a" in column 1 ends at 2, so "b" lands in column 4.
        wn_puts(w, 1, -1, 2, c.text);
        EXPECT_EQ(area(w)[0], c.row);
        // Counts the cursor as one cell number, so a full row gives 20 whether the cursor rests
        // behind the last column or at the start of the next row.
        EXPECT_EQ(w->cur_row * 20 + w->cur_col, c.cursor);
        wn_dn(w);
        wn_free(w);
    }
}

TEST_F(WindowText, WordWrap) {
    struct Case {
        int col;
        const char* text;
        Rows rows;
    } cases[] = {
        {0, "hello world again", {"hello     ", "world     ", "again     ", "          "}},
        {0, "abcdefghijklmno", {"abcdefghij", "klmno     ", "          ", "          "}},
        // A word that started further right moves whole.
        {4, "abcdefghijkl", {"          ", "abcdefghij", "kl        ", "          "}},
        {4, "xy abcdefghij", {"    xy    ", "abcdefghij", "          ", "          "}},
        // The line fills exactly at a blank: the blanks are skipped.
        {0, "0123456789   next", {"0123456789", "next      ", "          ", "          "}},
        {0, "0123456789\nnext", {"0123456789", "next      ", "          ", "          "}},
        {0, "ab\n\ncd", {"ab        ", "          ", "cd        ", "          "}},
        {0, "one two\tthree", {"one two   ", "three     ", "          ", "          "}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.col << ' ' << c.text);
        Window* w = window(4, 10);
        // A word moves to the next row when it does not fit in what is left, and is split only
        // when it is longer than a row. From column 4, "abcdefghijkl" has six cells left, so it
        // starts again in row 1 and then splits after ten letters. A line break right after a full
        // row must not add an empty one.
        wn_putsat(w, 0, c.col, 1, 2, c.text);
        EXPECT_EQ(area(w), c.rows);
        wn_dn(w);
        wn_free(w);
    }
}

TEST_F(WindowText, PutsWritesOneRunAndReturnsTheRest) {
    Window* w = window(3, 10);
    const char* text = "hello world";
    const char* rest = wn_puts(w, 1, -1, 2, text);
    // "hello world" needs 11 cells and has 10, so the run stops after "hello". The blank at the
    // break is consumed, which makes the rest start at offset 6, the 'w', with the cursor already
    // in row 1.
    EXPECT_EQ(rest, text + 6);
    EXPECT_EQ(w->cur_row, 1);
    EXPECT_EQ(w->cur_col, 0);
    EXPECT_EQ(wn_puts(w, 1, -1, 2, rest), nullptr);
    EXPECT_EQ(w->cur_row, 1);
    EXPECT_EQ(w->cur_col, 5);
    wn_dn(w);
    wn_free(w);
}

TEST_F(WindowText, CountLimitsTheRun) {
    Window* w = window(2, 10);
    const char* text = "abcdef";
    EXPECT_EQ(wn_puts(w, 1, 2, 2, text), text + 2);
    EXPECT_EQ(area(w)[0], "ab        ");
    EXPECT_EQ(w->cur_col, 2);
    wn_dn(w);
    wn_free(w);
}

TEST_F(WindowText, WithoutWrapLongLinesAreCut) {
    Window* w = window(3, 5, WN_WRAP);
    // Without wrapping, the characters past the last column are dropped up to the next line break,
    // so "fgh" does not spill into the row of "xy".
    wn_putsat(w, 0, 0, 1, 2, "abcdefgh\nxy\n123456");
    EXPECT_EQ(area(w), (Rows{"abcde", "xy   ", "12345"}));
    wn_dn(w);
    wn_free(w);
}

TEST_F(WindowText, BlankingTheRestOfTheLine) {
    vid_attr_map[1] = 0x17;
    vid_attr_map[2] = 0x2E;
    Window* w = window(2, 10);
    // Covers the whole area with '#', so that cells blanked by the text output can be told from
    // cells it left alone. The count -3 means up to the end of the area.
    wn_fill(w, 0, 0, '#', 3, -3, 1);
    wn_putsat(w, 0, 0, 2, 2, "ab\ncd");
    // After the line break the rest of the line is blanked in the given attribute; where
    // the text ends, in the window's.
    EXPECT_EQ(screen_snapshot(working_area(w), false), R"(text:
|ab        |
|cd        |
attributes:
|aaaaaaaaaa|
|aabbbbbbbb|
legend: a=2E b=17
)");
    // With this flag off, output touches only the cells it writes, and the eight marks behind "ab"
    // survive.
    w->flags &= ~static_cast<std::uint32_t>(WN_BLANK_EOL);
    wn_fill(w, 0, 0, '#', 3, -3, 1);
    wn_putsat(w, 0, 0, 2, 2, "ab");
    EXPECT_EQ(area(w)[0], "ab########");
    wn_dn(w);
    wn_free(w);
}

TEST_F(WindowText, CentredRightAlignedAndCursorRestored) {
    Window* w = window(3, 10);
    w->flags &= ~static_cast<std::uint32_t>(WN_ADVANCE);
    w->cur_row = 2;
    w->cur_col = 3;
    // Column -1 centres each line for itself, "abcd" at (10 - 4) / 2 = 3 and "xy" at 4; column -2
    // aligns right, so "end" starts at 7. With WN_ADVANCE off, the cursor is back at (2, 3) after
    // both calls.
    wn_putsat(w, 0, -1, 1, 2, "abcd\nxy");
    wn_putsat(w, 2, -2, 1, 2, "end");
    EXPECT_EQ(area(w), (Rows{"   abcd   ", "    xy    ", "       end"}));
    EXPECT_EQ(w->cur_row, 2);
    EXPECT_EQ(w->cur_col, 3);
    // A row above the window starts at its first row, and each line still gets its own row.
    wn_clr(w);
    wn_putsat(w, -1, 0, 1, 2, "p\nq");
    EXPECT_EQ(area(w), (Rows{"p         ", "q         ", "          "}));
    wn_dn(w);
    wn_free(w);
}

TEST_F(WindowText, HardwareCursorFollowsWhenAsked) {
    Window* w = window(3, 10);
    cur_set(0, 0);
    wn_puts(w, 1, -1, 2, "abc");
    int row = -1, col = -1;
    cur_get(&row, &col);
    EXPECT_EQ(row, 0); // flag 0008h clear: the hardware cursor stays
    w->flags |= WN_HWCURSOR;
    wn_puts(w, 1, -1, 2, "de");
    cur_get(&row, &col);
    EXPECT_EQ(row, 1);
    // The window begins at screen (1, 1) and five characters are written, so the hardware cursor
    // belongs at column 1 + 5 = 6.
    EXPECT_EQ(col, 6);
    wn_dn(w);
    wn_free(w);
}

TEST_F(WindowText, ScrollAllowanceLimitsScrolling) {
    Window* w = window(3, 10);
    w->scroll_allow = 1;
    wn_putsat(w, 0, 0, 1, 2, "1\n2\n3\n4\n5\n6");
    EXPECT_EQ(area(w), (Rows{"2         ", "3         ", "4         "}));
    w->scroll_allow = 0;
    wn_putsat(w, 2, 0, 1, 2, "a\nb");
    EXPECT_EQ(area(w), (Rows{"2         ", "3         ", "a         "}));
    wn_dn(w);
    wn_free(w);
}

TEST_F(WindowText, PrintfScrollsWithoutLimitAndPassesTheTextOnce) {
    ASSERT_EQ(wn_up(&wn0), 1);
    // Would stop wn_putsat from scrolling at all; wn_printf has to scroll regardless and leave the
    // field as it found it.
    wn0.scroll_allow = 0;
    for (int i = 0; i < 30; ++i)
        ASSERT_EQ(wn_printf(&wn0, "line %d\n", i), 1);
    EXPECT_EQ(wn0.scroll_allow, 0); // restored after each call
    EXPECT_EQ(plat::headless_row_text(0).substr(0, 8), "line 5  ");
    EXPECT_EQ(plat::headless_row_text(23).substr(0, 8), "line 28 ");
    EXPECT_EQ(plat::headless_row_text(24).substr(0, 8), "line 29 ");
    std::string expected;
    for (int i = 0; i < 30; ++i)
        expected += "line " + std::to_string(i) + "\n";
    EXPECT_EQ(plat::headless_text_log(), expected);
    wn_dn(&wn0);
}

TEST_F(WindowText, LongPrintfMessageReachesTheLinesBackendWhole) {
    ASSERT_EQ(wn_up(&wn0), 1);
    const std::string path(300, 'p');
    ASSERT_EQ(wn_printf(&wn0, "Converting %s ... done\n", path.c_str()), 1);
    // The log gets the formatted message as one piece, with its blank after "Converting", while on
    // the screen that blank becomes a row break. Text longer than a row must not be cut on the
    // way.
    EXPECT_EQ(plat::headless_text_log(), "Converting " + path + " ... done\n");
    // On the screen the message wraps: "Converting" then the path over four rows.
    EXPECT_EQ(plat::headless_row_text(0), "Converting" + std::string(70, ' '));
    EXPECT_EQ(plat::headless_row_text(1), std::string(80, 'p'));
    // 300 letters are three full rows of 80 and 60 more; " ... done" adds 9, which leaves 11
    // blanks.
    EXPECT_EQ(plat::headless_row_text(4),
              std::string(60, 'p') + " ... done" + std::string(11, ' '));
    EXPECT_EQ(wn0.cur_row, 5);
    EXPECT_EQ(wn0.cur_col, 0);
    wn_puts(&wn0, 0, -1, 2, "tail\n");
    // Moving to row 10 affects the screen only: the log gets no line breaks or blanks for the
    // skipped rows.
    wn_putsat(&wn0, 10, 0, 0, 2, "at 10");
    EXPECT_EQ(plat::headless_text_log(), "Converting " + path + " ... done\ntail\nat 10");
    wn_dn(&wn0);
}

TEST_F(WindowText, PutsRunByRunPassesTheTextOnce) {
    std::string text;
    for (int i = 0; i < 40; ++i)
        text += "word" + std::to_string(i) + ' ';
    const char* rest = text.c_str();
    int runs = 0;
    // Follows the rest pointer as a caller would. The limit on runs ends the loop if a call ever
    // returns the same position again. The text has 270 characters, so it takes more than three
    // rows of 80.
    while (rest && runs < 100) {
        rest = wn_puts(&wn0, 0, -1, 2, rest);
        ++runs;
    }
    EXPECT_GT(runs, 2);
    EXPECT_EQ(plat::headless_text_log(), text);
    // One buffer reused for several messages, some refused below the window: what is
    // written reaches the output once, in order, and nothing written is lost.
    char buf[32] = "first\n";
    wn0.cur_row = 25;
    // Row 25 is one below the last row and wn_puts does not scroll for it, so it returns its own
    // argument. That text must stay out of the log too, or the retry would log it twice.
    EXPECT_EQ(wn_puts(&wn0, 0, -1, 2, buf), buf); // refused: nothing drawn, nothing passed
    EXPECT_EQ(plat::headless_text_log(), text);
    wn0.cur_row = 0;
    EXPECT_EQ(wn_puts(&wn0, 0, -1, 2, buf), nullptr); // the caller made room and wrote it
    std::snprintf(buf, sizeof buf, "second\n");
    wn0.cur_row = 25;
    EXPECT_EQ(wn_puts(&wn0, 0, -1, 2, buf), buf);
    std::snprintf(buf, sizeof buf, "third\n");
    wn0.cur_row = 1;
    // "third" comes from the same address as the refused "second", so the log has to go by what is
    // written and not by a pointer or text remembered from an earlier call.
    EXPECT_EQ(wn_puts(&wn0, 0, -1, 2, buf), nullptr);
    EXPECT_EQ(plat::headless_text_log(), text + "first\nthird\n");
    // A count limits what is passed on; the continuation brings the rest.
    wn0.cur_row = 0;
    wn0.cur_col = 0;
    const char* counted = "abcdef";
    const char* more = wn_puts(&wn0, 0, 3, 2, counted);
    EXPECT_EQ(more, counted + 3);
    // The first call logged only "abc"; the continuation adds "def", and together they read as the
    // original string.
    wn_puts(&wn0, 0, -1, 2, more);
    EXPECT_EQ(plat::headless_text_log(), text + "first\nthird\nabcdef");
}

TEST_F(WindowText, PrintfFailsWhenNoBufferCanBeHad) {
    TW_ERR = 0;
    // Makes wn_printf fail for lack of memory; it must then report 0 and log nothing, not pass on
    // part of the text.
    mem_fail_after(1);
    EXPECT_EQ(wn_printf(&wn0, "%s", "text"), 0);
    EXPECT_EQ(TW_ERR, 1);
    EXPECT_EQ(plat::headless_text_log(), "");
}

TEST_F(WindowText, OtherWindowsDoNotReachTheLinesBackend) {
    Window* w = window(3, 10);
    wn_printf(w, "%d", 42);
    wn_puts(w, 1, -1, 2, "x");
    // Only wn0 feeds the log. A window elsewhere on the screen changes the display and nothing
    // else.
    EXPECT_EQ(plat::headless_text_log(), "");
    EXPECT_EQ(area(w)[0], "42x       ");
    wn_dn(w);
    wn_free(w);
}

TEST_F(WindowText, OutputIntoAVirtualScreenFollowsTheCursor) {
    Window* w = wn_def(1, 1, 3, 10, nullptr, 1);
    Screen* vs = vs_def(20, 40, 1);
    wn_vscreen(w, vs);
    ASSERT_EQ(wn_up(w), 1);
    for (int i = 0; i < 5; ++i)
        wn_printf(w, "row %d\n", i);
    // The cursor is on row 5 of the virtual screen; the window shows rows 3-5.
    EXPECT_EQ(w->cur_row, 5);
    // The cursor in row 5 has to be visible in three rows, so the origin moves to 5 - 3 + 1 = 3.
    // Rows 0 to 2 leave the view but stay in the virtual screen's memory, as the check of its
    // first cell shows.
    EXPECT_EQ(w->org_row, 3);
    EXPECT_EQ(area(w), (Rows{"row 3     ", "row 4     ", "          "}));
    EXPECT_EQ(vs->buffer[2 * (0 * 40)], 'r');
    wn_dn(w);
    wn_free(w);
    vs_free(vs);
}

TEST_F(WindowText, OutputNeverTouchesCellsOutsideTheWorkingArea) {
    // The fixed seed repeats the same sequence of cases, so a failing round can be run again and
    // found by its number in the trace.
    std::mt19937 random(12345);
    const char alphabet[] = "ab \t\nxyz  longerword";
    for (int round = 0; round < 300; ++round) {
        SCOPED_TRACE(round);
        const int height = 1 + static_cast<int>(random() % 5),
                  width = 1 + static_cast<int>(random() % 12);
        Window* w = wn_def(3, 5, height + 2, width + 2, wn_single, 1);
        w->flags ^= static_cast<std::uint32_t>(random() % 16); // wrap, blank, advance, cursor
        kit_tab_width = static_cast<std::int16_t>(random() % 5);
        ASSERT_EQ(wn_up(w), 1);
        // Taken after wn_up, so the border is part of what has to stay unchanged.
        const std::vector<std::uint8_t> before(vid_screen.buffer, vid_screen.buffer + 2 * 25 * 80);
        std::string text;
        for (int i = static_cast<int>(random() % 40); i > 0; --i)
            text += alphabet[random() % (sizeof alphabet - 1)];
        // Ranges up to height and width inclusive, so the cursor sometimes starts one row below
        // the area or one column behind it, where a missing bounds check would write first.
        w->cur_row = static_cast<std::int16_t>(random() % (height + 1));
        w->cur_col = static_cast<std::int16_t>(random() % (width + 1));
        switch (random() % 3) {
        case 0:
            wn_putsat(w, static_cast<int>(random() % (height + 1)),
                      static_cast<int>(random() % 3) - 2, 1, 2, text.c_str());
            break;
        case 1:
            wn_printf(w, "%s", text.c_str());
            break;
        default:
            wn_puts(w, 1, static_cast<int>(random() % 50) - 1, 2, text.c_str());
        }
        for (int r = 0; r < 25; ++r)
            for (int c = 0; c < 80; ++c)
                if (r < w->top || r > w->bottom || c < w->left || c > w->right) {
                    // Compares the character bytes outside the working area and names the cell and
                    // the text on a mismatch.
                    ASSERT_EQ(vid_screen.buffer[2 * (r * 80 + c)], before[2 * (r * 80 + c)])
                        << r << ',' << c << " text \"" << text << '"';
                }
        wn_dn(w);
        wn_free(w);
    }
}

TEST_F(WindowText, FillsAndAttributes) {
    struct Case {
        bool down;
        int row, col, count;
        Rows rows;
    } cases[] = {
        {false, 1, 2, 3, {"....", "..##", "#...", "...."}},
        {false, 1, 2, -1, {"....", "..##", "....", "...."}},
        {false, 2, 1, -3, {"....", "....", ".###", "####"}},
        {true, 1, 2, 2, {"....", "..#.", "..#.", "...."}},
        {true, 2, 2, -2, {"....", "....", "..#.", "..#."}},
        {true, 2, 2, 4, {"...#", "...#", "..#.", "..#."}},
        {true, 3, 3, -3, {"....", "....", "....", "...#"}},
        {false, 4, 0, 5, {"....", "....", "....", "...."}}, // off the area
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << (c.down ? "down " : "across ") << c.row << ',' << c.col
                                        << " count " << c.count);
        Window* w = window(4, 4);
        wn_fill(w, 0, 0, '.', 3, -3, 1);
        // A positive count runs on past the edge: across from (1, 2), three cells end at (2, 0);
        // down from (2, 2), four cells continue at the top of column 3. Across, -1 stops at the
        // row's end and -3 at the area's; down, -2 stops at the foot of the column. A start below
        // the last row fills nothing.
        if (c.down)
            wn_fillv(w, c.row, c.col, '#', 3, c.count, 1);
        else
            wn_fill(w, c.row, c.col, '#', 3, c.count, 1);
        EXPECT_EQ(area(w), c.rows);
        wn_dn(w);
        wn_free(w);
    }
    vid_attr_map[9] = 0x9C;
    Window* w = window(2, 4);
    wn_fill(w, 0, 0, 'x', 3, -3, 1);
    w->cur_row = 0;
    w->cur_col = 3;
    wn_attr(w, 9, 2);
    // Two cells from the cursor on, running on into the next row; the characters stay.
    EXPECT_EQ(screen_snapshot(working_area(w), false), R"(text:
|xxxx|
|xxxx|
attributes:
|aaab|
|baaa|
legend: a=17 b=9C
)");
    wn_clr(w);
    EXPECT_EQ(area(w), (Rows{"    ", "    "}));
    // Clearing also sends the cursor home from column 3, where it was placed for wn_attr.
    EXPECT_EQ(w->cur_col, 0);
    wn_dn(w);
    wn_free(w);
}

} // namespace
