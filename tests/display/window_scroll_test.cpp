// Scrolling a window's contents and copying blocks between a window and a buffer.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kit/display/kit.h"
#include "kit/display/window.h"
#include "window_area.h"

namespace {

using Rows = std::vector<std::string>;

// Puts known text into a small bordered window, scrolls it or moves blocks of cells, and compares
// the resulting rows, cursor or raw cells with literal expectations. The fixture owns the window
// in w, and big() swaps it for a fresh 3 x 4 one, which keeps the table cases independent of each
// other. Virtual screens are attached and detached inside the test that uses them, so TearDown
// only has to remove the window before it resets the kit.
class WindowScroll : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_EQ(kit_test_start(25, 80), 1);
        vid_attr_map[1] = 0x17;
        w = wn_def(2, 3, 4, 5, wn_single, 1); // inner 2 x 3 at (3, 4)
        w->flags &= ~static_cast<std::uint32_t>(WN_WRAP);
        ASSERT_EQ(wn_up(w), 1);
        w->cur_row = 0;
        w->cur_col = 0;
    }
    void TearDown() override {
        wn_dn(w);
        wn_free(w);
        kit_test_reset();
    }
    // A 3 x 4 working area holding "abcd", "efgh", "ijkl".
    void big() {
        // Takes down and frees the fixture's window first, since w is overwritten below; TearDown
        // then releases whichever window w holds last. Unlike the window from SetUp, this one
        // keeps its wrap flag.
        wn_dn(w);
        wn_free(w);
        w = wn_def(2, 3, 5, 6, wn_single, 1);
        ASSERT_EQ(wn_up(w), 1);
        wn_putsat(w, 0, 0, 1, 2, "abcd\nefgh\nijkl");
    }
    Rows area() const { return window_area(w); }
    Window* w = nullptr;
};

TEST_F(WindowScroll, DirectionsCountsAndTheCursor) {
    struct Case {
        int count, direction;
        Rows rows;
        int cur_row, cur_col; // from (1, 1)
    } cases[] = {
        {1, 3, {"efgh", "ijkl", "    "}, 0, 1}, // up
        {2, 2, {"    ", "    ", "abcd"}, 2, 1}, // down: the cursor stays inside
        {1, 1, {"bcd ", "fgh ", "jkl "}, 1, 0}, // left
        {3, 0, {"   a", "   e", "   i"}, 1, 3}, // right
        {0, 3, {"    ", "    ", "    "}, 1, 1}, // 0 clears
        {3, 3, {"    ", "    ", "    "}, 0, 1}, // the full height clears
        {4, 1, {"    ", "    ", "    "}, 1, 0}, // the full width clears
        {1, 4, {"abcd", "efgh", "ijkl"}, 1, 1}, // unknown direction: nothing
        {1, -1, {"abcd", "efgh", "ijkl"}, 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "count " << c.count << " direction " << c.direction);
        big();
        w->cur_row = 1;
        w->cur_col = 1;
        // The cursor moves with the text but is held inside the area: down 2 from row 1 would give
        // row 3 and ends at 2, right 3 from column 1 would give column 4 and ends at 3.
        wn_scroll(w, c.count, c.direction);
        EXPECT_EQ(area(), c.rows);
        EXPECT_EQ(w->cur_row, c.cur_row);
        EXPECT_EQ(w->cur_col, c.cur_col);
    }
    // Blanks get the text attribute; the border is untouched.
    big();
    wn_scroll(w, 1, 3);
    // Screen cell (5, 4) starts the area's bottom row, which a scroll up by 1 leaves blank; (6, 4)
    // is the border just below it.
    EXPECT_EQ(plat::headless_attr(5, 4), 0x17);
    EXPECT_EQ(plat::headless_char(6, 4), 0xC4);
}

TEST_F(WindowScroll, VirtualScreenScrollsInMemory) {
    Screen* vs = vs_def(6, 3, 1);
    wn_vscreen(w, vs);
    wn_putsat(w, 0, 0, 1, 2, "aaa\nbbb\nccc\nddd");
    w->org_row = 2;
    wn_refresh(w, 0, 0, -1, -1);
    EXPECT_EQ(area(), (Rows{"ccc", "ddd"}));
    wn_scroll(w, 1, 3);
    EXPECT_EQ(area(), (Rows{"ddd", "   "}));
    // The whole virtual screen moved, not only the two rows on show: its row 0 now holds what was
    // row 1.
    EXPECT_EQ(vs->buffer[0], 'b');
    // Detached before vs_free, so the window, which is used again below, holds no pointer to freed
    // memory.
    wn_vscreen(w, nullptr);
    vs_free(vs);

    // Every direction moves the memory cells as a copy through a separate buffer would.
    struct Case {
        int count, direction;
        Rows rows;
    } cases[] = {
        {1, 0, {" abc", " efg", " ijk"}}, {2, 0, {"  ab", "  ef", "  ij"}},
        {1, 1, {"bcd ", "fgh ", "jkl "}}, {1, 2, {"    ", "abcd", "efgh"}},
        {1, 3, {"efgh", "ijkl", "    "}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "count " << c.count << " direction " << c.direction);
        Screen* v = vs_def(3, 4, 1);
        wn_vscreen(w, v);
        wn_putsat(w, 0, 0, 1, 2, "abcd\nefgh\nijkl");
        wn_scroll(w, c.count, c.direction);
        Rows rows;
        // Read from the virtual screen's memory, because the 2 x 3 window cannot show all 3 x 4
        // cells.
        for (int r = 0; r < 3; ++r) {
            std::string s;
            for (int col = 0; col < 4; ++col)
                s += static_cast<char>(v->buffer[2 * (r * 4 + col)]);
            rows.push_back(s);
        }
        EXPECT_EQ(rows, c.rows);
        wn_vscreen(w, nullptr);
        vs_free(v);
    }
}

TEST_F(WindowScroll, BlockRegionsAndSizes) {
    big();
    struct Case {
        int region, cur_row, cur_col;
        std::string chars;
    } cases[] = {
        {WN_RGN_AREA, 1, 1, "abcdefghijkl"},
        {WN_RGN_COLUMN, 1, 2, "cgk"},
        {WN_RGN_ROW, 1, 2, "efgh"},
        {WN_RGN_BELOW, 1, 2, "efghijkl"},
        {WN_RGN_COLDOWN, 1, 2, "gk"},
        {WN_RGN_ROWRIGHT, 1, 2, "gh"},
        {WN_RGN_CELL, 2, 3, "l"},
        {WN_RGN_ROW, 3, 0, ""}, // cursor below
        {0, 1, 1, ""},
        {7, 1, 1, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "region " << c.region);
        w->cur_row = static_cast<std::int16_t>(c.cur_row);
        w->cur_col = static_cast<std::int16_t>(c.cur_col);
        const int size = wn_size(w, c.region);
        EXPECT_EQ(size, 2 * static_cast<int>(c.chars.size()));
        // A cell takes two bytes, so "cgk" gives a size of 6. The extra byte leaves room for the
        // terminator that a character read adds, even for an empty region, where the buffer is a
        // single '?'.
        std::vector<char> buf(static_cast<std::size_t>(size) + 1, '?');
        wn_block(w, WN_BLOCK_READ, WN_CHARS, c.region, buf.data());
        EXPECT_EQ(std::string(buf.data()), c.chars);
        std::vector<std::uint8_t> cells(static_cast<std::size_t>(size) + 2, 0xEE);
        wn_block(w, WN_BLOCK_READ, WN_CELLS, c.region, cells.data());
        for (std::size_t i = 0; i < c.chars.size(); ++i) {
            EXPECT_EQ(cells[2 * i], static_cast<std::uint8_t>(c.chars[i]));
            EXPECT_EQ(cells[2 * i + 1], 0x17);
        }
        EXPECT_EQ(cells[static_cast<std::size_t>(size)], 0xEE); // nothing past the size
    }
}

TEST_F(WindowScroll, BlockWritesCellsAndCharacters) {
    big();
    w->cur_row = 1;
    w->cur_col = 1;
    std::vector<std::uint8_t> saved(static_cast<std::size_t>(wn_size(w, WN_RGN_AREA)));
    wn_block(w, WN_BLOCK_READ, WN_CELLS, WN_RGN_AREA, saved.data());
    const std::uint8_t three[] = {'X', 0x4F, 'Y', 0x4F, 'Z', 0x4F};
    // A column write takes one cell per row at the cursor's column, from the top row whatever the
    // cursor's row: X lands on (0, 1), Y on (1, 1) and Z on (2, 1).
    wn_block(w, WN_BLOCK_WRITE, WN_CELLS, WN_RGN_COLUMN, const_cast<std::uint8_t*>(three));
    EXPECT_EQ(area(), (Rows{"aXcd", "eYgh", "iZkl"}));
    EXPECT_EQ(plat::headless_attr(4, 5), 0x4F);
    char row[] = "pq";
    w->cur_col = 2;
    wn_block(w, WN_BLOCK_WRITE, WN_CHARS, WN_RGN_ROWRIGHT, row);
    EXPECT_EQ(area(), (Rows{"aXcd", "eYpq", "iZkl"}));
    EXPECT_EQ(plat::headless_attr(4, 6), 0x17); // the window's text attribute
    // The cursor is now at (1, 2), but an area write starts at the first cell and covers all
    // twelve, so the copy taken at the start undoes both writes.
    wn_block(w, WN_BLOCK_WRITE, WN_CELLS, WN_RGN_AREA, saved.data());
    EXPECT_EQ(area(), (Rows{"abcd", "efgh", "ijkl"}));
}

} // namespace
