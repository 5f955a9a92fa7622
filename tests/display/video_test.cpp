// Cell operations, attribute map, cursor and display start-up.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "kit/display/kit.h"
#include "kit/display/video.h"
#include "kit/platform/display.h"
#include "kit/platform/terminal/terminal.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// Cells "a1 b2 c3 ..." : characters 'a'.. with attributes 1..
Bytes cells(int n) {
    // Each cell is a character byte followed by its attribute byte, so cells(3) is {'a', 1, 'b',
    // 2, 'c', 3}. No two cells are alike, which makes a shifted or repeated cell visible in a
    // comparison.
    Bytes b;
    for (int i = 0; i < n; ++i) {
        b.push_back(static_cast<std::uint8_t>('a' + i));
        b.push_back(static_cast<std::uint8_t>(1 + i));
    }
    return b;
}

struct OpCase {
    int op;
    const char* what;
};

TEST(VidCells, CountZeroAndNegativeChangeNothingForEveryOp) {
    std::uint8_t table[256];
    for (int i = 0; i < 256; ++i)
        table[i] = static_cast<std::uint8_t>(255 - i);
    // The range ends one past 23, the highest op in the next test's table, and includes the ops
    // that test expects to write nothing, such as 7 and 15.
    for (int op = 0; op <= 24; ++op) {
        for (int count : {0, -3}) {
            // 0xEE occurs neither in the source cells nor as the attribute 0x42 or its table entry
            // 0xBD, so a stray write would change the comparison.
            Bytes src = cells(4), dst(8, 0xEE);
            vid_cells(src.data(), dst.data(), count, op, 0x42, table);
            EXPECT_EQ(dst, Bytes(8, 0xEE)) << "op " << op << " count " << count;
        }
    }
}

TEST(VidCells, EachOpOnSeparateBuffers) {
    std::uint8_t table[256];
    // Flipping the top bit keeps translated attributes apart from raw ones: 0x42 becomes 0xC2 and
    // 1 becomes 0x81.
    for (int i = 0; i < 256; ++i)
        table[i] = static_cast<std::uint8_t>(i ^ 0x80);
    const std::uint8_t text[] = "XYZ";
    // Four cells, while the call below counts three: the last cell, 's' with 0x44, must survive in
    // every case and so guards the end of the written range.
    const Bytes screen = {'p', 0x11, 'q', 0x22, 'r', 0x33, 's', 0x44};
    struct Case {
        int op;
        bool with_table;
        const void* src; // null: `screen` cells
        Bytes expected;  // of the 8-byte destination starting as `screen`
    };
    // Cases whose src is null read these cells, a1 b2 c3, since the call below substitutes them.
    Bytes src_cells = cells(3);
    // Compare pairs of rows to see the rules. Op 0 copies attributes raw even when given a table,
    // while op 1 translates them, so b's 2 becomes 0x82. Ops 4 and 12 leave the characters alone;
    // 5, 6, 13 and 14 leave the attributes alone. Ops 16, 17, 21 and 22 write one byte per item,
    // so three items fill bytes 0 to 2 and byte 3 keeps its 0x22.
    const Case cases[] = {
        {0, true, nullptr, {'a', 1, 'b', 2, 'c', 3, 's', 0x44}},
        {1, false, nullptr, {'a', 1, 'b', 2, 'c', 3, 's', 0x44}},
        {1, true, nullptr, {'a', 0x81, 'b', 0x82, 'c', 0x83, 's', 0x44}},
        {2, false, text, {'X', 0x42, 'Y', 0x42, 'Z', 0x42, 's', 0x44}},
        {2, true, text, {'X', 0xC2, 'Y', 0xC2, 'Z', 0xC2, 's', 0x44}},
        {3, true, text, {'X', 0xC2, 'X', 0xC2, 'X', 0xC2, 's', 0x44}},
        {4, true, text, {'p', 0xC2, 'q', 0xC2, 'r', 0xC2, 's', 0x44}},
        {4, false, text, {'p', 0x42, 'q', 0x42, 'r', 0x42, 's', 0x44}},
        {5, true, text, {'X', 0x11, 'Y', 0x22, 'Z', 0x33, 's', 0x44}},
        {6, true, text, {'X', 0x11, 'X', 0x22, 'X', 0x33, 's', 0x44}},
        {8, true, nullptr, {'a', 1, 'b', 2, 'c', 3, 's', 0x44}},
        {9, true, nullptr, {'a', 1, 'b', 2, 'c', 3, 's', 0x44}},
        // 10-14: the memory forms of 2-6 ignore the table.
        {10, true, text, {'X', 0x42, 'Y', 0x42, 'Z', 0x42, 's', 0x44}},
        {11, true, text, {'X', 0x42, 'X', 0x42, 'X', 0x42, 's', 0x44}},
        {12, true, text, {'p', 0x42, 'q', 0x42, 'r', 0x42, 's', 0x44}},
        {13, true, text, {'X', 0x11, 'Y', 0x22, 'Z', 0x33, 's', 0x44}},
        {14, true, text, {'X', 0x11, 'X', 0x22, 'X', 0x33, 's', 0x44}},
        // 16/17: characters out of cells; 21/22: bytes.
        {16, false, nullptr, {'a', 'b', 'c', 0x22, 'r', 0x33, 's', 0x44}},
        {17, false, nullptr, {'a', 'b', 'c', 0x22, 'r', 0x33, 's', 0x44}},
        {21, false, text, {'X', 'Y', 'Z', 0x22, 'r', 0x33, 's', 0x44}},
        {22, false, text, {'X', 'Y', 'Z', 0x22, 'r', 0x33, 's', 0x44}},
        {7, true, text, screen},
        {15, true, text, screen},
        {18, true, text, screen},
        {19, true, text, screen},
        {20, true, text, screen},
        {23, true, text, screen},
    };
    for (const Case& c : cases) {
        // Each case starts from a fresh copy, because several ops keep half of every cell they
        // touch and would otherwise show what the previous case left.
        Bytes dst = screen;
        vid_cells(c.src ? c.src : src_cells.data(), dst.data(), 3, c.op, 0x42,
                  c.with_table ? table : nullptr);
        EXPECT_EQ(dst, c.expected) << "op " << c.op << (c.with_table ? " with table" : "");
    }
}

// Copies that must behave as if through a separate buffer when the areas overlap.
TEST(VidCells, OverlappingCopiesInBothDirections) {
    struct Case {
        int op;
        int unit; // bytes per counted item
    };
    // Ops 0 and 9 count two-byte cells, op 21 counts single bytes; the offsets below are scaled by
    // the unit accordingly.
    for (Case c : {Case{0, 2}, Case{9, 2}, Case{21, 1}}) {
        for (int shift : {3, -3, 1, -1}) {
            // The buffer is longer than any copy needs: the source is items 4 to 9 and the
            // destination starts between 1 and 7, so the last item written is at most 12 of 16.
            Bytes buf = cells(16);
            Bytes expected = buf;
            const int count = 6, from = 4;
            int to = from + shift;
            // The expected result goes through a separate buffer taken before the call. With shift
            // 1 a plain forward loop would overwrite item 5 before reading it and spread item 4
            // over the whole destination.
            Bytes copy(buf.begin() + from * c.unit, buf.begin() + (from + count) * c.unit);
            std::copy(copy.begin(), copy.end(), expected.begin() + to * c.unit);
            vid_cells(buf.data() + from * c.unit, buf.data() + to * c.unit, count, c.op, 0,
                      nullptr);
            EXPECT_EQ(buf, expected) << "op " << c.op << " shift " << shift;
        }
    }
}

// Op 8 and 22 copy forward by definition: a destination one item above its source repeats
// the first item, which is what callers replicating a cell rely on.
TEST(VidCells, ForwardCopiesReplicateWhenDestinationIsAbove) {
    Bytes b = cells(4);
    // Three cells from cell 0 to cell 1: each step reads the cell the previous step has just
    // written, so a1 fills all four cells.
    vid_cells(b.data(), b.data() + 2, 3, 8, 0, nullptr);
    EXPECT_EQ(b, (Bytes{'a', 1, 'a', 1, 'a', 1, 'a', 1}));
    Bytes s = {'x', 'y', 'z', 'w'};
    vid_cells(s.data(), s.data() + 1, 3, 22, 0, nullptr);
    EXPECT_EQ(s, (Bytes{'x', 'x', 'x', 'x'}));
}

// There is no SetUp here: the tests start the display themselves, because they differ in screen
// size, environment and flags.
class VideoKit : public ::testing::Test {
  protected:
    void TearDown() override {
        // The variable belongs to the whole process and would turn later start-ups monochrome if
        // it stayed set.
        unsetenv("TW_MONO");
        kit_test_reset();
    }
};

TEST_F(VideoKit, StartUpDescribesTheScreenAndFillsTheColourColumn) {
    ASSERT_EQ(kit_test_start(30, 90), 1);
    EXPECT_EQ(std::string(vid_screen.tag, 2), "SC");
    EXPECT_EQ(vid_screen.kind, 0);
    EXPECT_EQ(vid_screen.rows, 30);
    EXPECT_EQ(vid_screen.cols, 90);
    // The screen record points at the platform's own cell buffer rather than at a copy, so cells
    // written through it land on the display.
    EXPECT_EQ(vid_screen.buffer, plat::display_buffer());
    EXPECT_EQ(vid_mode(), 3);
    EXPECT_EQ(vid_mode_value, 3);
    EXPECT_EQ(vid_snow, 0);
    EXPECT_EQ(vid_shadow, 0);
    const std::uint8_t colour[42] = {
        0x07, 0x17, 0x71, 0x1F, 0x84, 0x71, 0x04, 0x1F, 0x13, 0x30, 0x70, 0x13, 0x30, 0x70,
        0x30, 0x20, 0x02, 0x71, 0x11, 0x07, 0x17, 0x07, 0x70, 0x07, 0x4F, 0x74, 0x10, 0x71,
        0x12, 0x13, 0x14, 0x15, 0x16, 0x17, 0,    0,    0,    0,    0,    0,    0,    0};
    // The loop covers the whole map, not just the 42 listed entries: everything from logical 42 up
    // must be 0.
    for (int i = 0; i < 256; ++i)
        EXPECT_EQ(vid_attr_map[i], i < 42 ? colour[i] : 0) << "logical " << i;
}

TEST_F(VideoKit, MonoModeUsesTheMonochromeColumnAndCursorShapes) {
    // Set before start-up, which then reports mode 7 instead of the 3 seen without it.
    setenv("TW_MONO", "1", 1);
    kit_test_start();
    EXPECT_EQ(vid_mode(), 7);
    const std::uint8_t mono[42] = {0x07, 0x07, 0x70, 0x0F, 0x8F, 0x0F, 0x70, 0x0F, 0x0F, 0x70, 0x07,
                                   0x0F, 0x70, 0x07, 0x70, 0x0F, 0x70, 0x70, 0x00, 0x70, 0x07, 0x07,
                                   0x70, 0x07, 0x70, 0x0F, 0x70, 0x70, 0x07, 0x07, 0x70, 0x70, 0x07,
                                   0x07, 0,    0,    0,    0,    0,    0,    0,    0};
    for (int i = 0; i < 42; ++i)
        EXPECT_EQ(vid_attr_map[i], mono[i]) << "logical " << i;
    struct Shape {
        int type, start, end;
    };
    for (Shape s : {Shape{1, 3, 12}, Shape{2, 7, 12}, Shape{3, 1, 7}, Shape{0, 11, 12}}) {
        cur_shape(s.type);
        // No expected shape contains -1, so a getter that stored nothing would fail the checks.
        int start = -1, end = -1;
        plat::display_get_cursor_shape(&start, &end);
        EXPECT_EQ(start, s.start) << "type " << s.type;
        EXPECT_EQ(end, s.end) << "type " << s.type;
    }
}

TEST_F(VideoKit, ColourCursorShapes) {
    kit_test_start();
    struct Shape {
        int type, start, end;
    };
    for (Shape s : {Shape{1, 0, 7}, Shape{2, 4, 7}, Shape{3, 0, 3}, Shape{9, 6, 7}}) {
        cur_shape(s.type);
        int start = -1, end = -1;
        plat::display_get_cursor_shape(&start, &end);
        EXPECT_EQ(start, s.start) << "type " << s.type;
        EXPECT_EQ(end, s.end) << "type " << s.type;
    }
}

// Starts the kit by hand, because the flag has to be cleared after the reset and before kit_init
// runs the video hook that display_install puts in its slot.
TEST_F(VideoKit, AttributeMapFlagClearLeavesTheMapEmpty) {
    kit_test_reset();
    display_install();
    vid_attr_map_on = 0;
    plat::headless_open();
    kit_backend = plat::Backend::headless;
    kit_init();
    for (int i = 0; i < 42; ++i)
        EXPECT_EQ(vid_attr_map[i], 0) << "logical " << i;
}

TEST(VideoStart, RefusedTerminalEndsWithTheMessageAndStatusOne) {
    // The block runs in a child process, so its environment, closed input and exit don't touch
    // this one. Exit 9 means standard input could not be replaced and exit 0 that kit_init
    // returned; only status 1 with the message on standard error passes.
    EXPECT_EXIT(
        {
            // Standard input that is no terminal: the terminal backend refuses it.
            if (!std::freopen("/dev/null", "r", stdin)) std::exit(9);
            kit_test_reset();
            display_install();
            unsetenv("TW_DISPLAY");
            plat::terminal_backend_install();
            kit_backend = plat::Backend::terminal;
            kit_init();
            std::exit(0);
        },
        ::testing::ExitedWithCode(1), "needs a terminal");
}

TEST_F(VideoKit, CursorOnScreenFlagAndPosition) {
    kit_test_start(25, 80);
    struct Case {
        int row, col, on;
    };
    // On a 25 x 80 screen (24, 79) is the last visible cell. Positions beyond the edges clear the
    // flag but are kept as given, not clamped.
    for (Case c : {Case{0, 0, 1}, Case{24, 79, 1}, Case{25, 0, 0}, Case{0, 80, 0}, Case{-1, 5, 0},
                   Case{3, -1, 0}}) {
        cur_set(c.row, c.col);
        EXPECT_EQ(vid_cursor_on, c.on) << c.row << "," << c.col;
        // Preset to -9 because -1 is a real position in two of the cases.
        int row = -9, col = -9;
        cur_get(&row, &col);
        EXPECT_EQ(row, c.row);
        EXPECT_EQ(col, c.col);
    }
}

} // namespace
