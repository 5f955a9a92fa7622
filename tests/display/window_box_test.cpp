// Boxes and lines inside windows, and the joining of single and double lines.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kit/display/kit.h"
#include "kit/display/window.h"

namespace {

using Rows = std::vector<std::string>;

// Every test draws into the same displayed window and compares what the headless screen then
// shows, so the drawing calls are checked through to the screen cells.
class WindowBox : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_EQ(kit_test_start(25, 80), 1);
        w = wn_def(2, 2, 7, 9, nullptr, 1); // a 7 x 9 working area at (2, 2)
        ASSERT_EQ(wn_up(w), 1);
    }
    // The window comes down and is freed while the kit is still running; the reset must be last.
    void TearDown() override {
        wn_dn(w);
        wn_free(w);
        kit_test_reset();
    }
    // The working area with box characters spelt in a readable form.
    Rows area() const {
        // Upper-case F, 7, L and J are the single corners, f, ^, l and j the double ones. X is a
        // double vertical crossed by a single horizontal, Y a single vertical crossed by a double
        // horizontal.
        static const std::pair<std::uint8_t, const char*> names[] = {
            {0xB3, "|"}, {0xC4, "-"}, {0xC5, "+"}, {0xDA, "F"}, {0xBF, "7"}, {0xC0, "L"},
            {0xD9, "J"}, {0xC3, "E"}, {0xB4, "3"}, {0xC2, "T"}, {0xC1, "W"}, {0xBA, "#"},
            {0xCD, "="}, {0xD7, "X"}, {0xD8, "Y"}, {0xCB, "t"}, {0xCE, "*"}, {0xC9, "f"},
            {0xBB, "^"}, {0xC8, "l"}, {0xBC, "j"}, {0xD1, "d"}, {0xCF, "b"}};
        Rows rows;
        for (int r = w->top; r <= w->bottom; ++r) {
            std::string s;
            for (int c = w->left; c <= w->right; ++c) {
                const std::uint8_t ch = plat::headless_char(r, c);
                // A code that isn't in the list keeps its raw byte, so blanks stay blanks and
                // other line sets can be compared by their own codes.
                std::string out(1, static_cast<char>(ch));
                for (auto [code, name] : names)
                    if (code == ch) out = name;
                s += out;
            }
            rows.push_back(s);
        }
        return rows;
    }
    Window* w = nullptr;
};

constexpr int J = WN_LINE_JOIN, V = WN_LINE_VERT, F = WN_LINE_FAREND;

TEST_F(WindowBox, LinesJoinAtCrossingsAndEnds) {
    struct Line {
        // Row and column count from the working area's corner, not the screen's. A line runs right
        // from there, or down with V; F turns it round, so {6, 6, 4, ..., V | J | F} covers rows 3
        // to 6.
        int row, col, length;
        const std::uint8_t* set;
        int flags;
    };
    // Lines are drawn in the listed order, and the one drawn last decides the junction. In the
    // mixed-strokes case the cell (3, 4) holds only a single horizontal stroke before the double
    // line arrives, so the downward stroke of the result comes from the cell below. The single
    // stroke above has no place in an all-double character and is left out.
    struct Case {
        const char* name;
        std::vector<Line> lines;
        Rows rows;
    } cases[] = {
        {"single over single",
         {{0, 4, 7, wn_single, V | J}, {3, 0, 9, wn_single, J}},
         {"    |    ", "    |    ", "    |    ", "----+----", "    |    ", "    |    ",
          "    |    "}},
        {"double over single",
         {{0, 4, 7, wn_single, V | J}, {3, 0, 9, wn_double, J}},
         {"    |    ", "    |    ", "    |    ", "====Y====", "    |    ", "    |    ",
          "    |    "}},
        {"single over double",
         {{0, 4, 7, wn_double, V | J}, {3, 0, 9, wn_single, J}},
         {"    #    ", "    #    ", "    #    ", "----X----", "    #    ", "    #    ",
          "    #    "}},
        {"T-junctions at the ends of horizontal lines",
         {{0, 4, 7, wn_single, V | J}, {1, 0, 5, wn_single, J}, {5, 4, 5, wn_single, J}},
         {"    |    ", "----3    ", "    |    ", "    |    ", "    |    ", "    E----",
          "    |    "}},
        {"T-junctions at the ends of vertical lines",
         {{3, 0, 9, wn_single, J}, {0, 2, 4, wn_single, V | J}, {6, 6, 4, wn_single, V | J | F}},
         {"  |      ", "  |      ", "  |      ", "--W---T--", "      |  ", "      |  ",
          "      |  "}},
        {"mixed strokes fall back to the line's own style",
         {{0, 4, 3, wn_single, V | J},
          {4, 4, 3, wn_double, V | J},
          {3, 4, 1, wn_single, 0},
          {3, 0, 9, wn_double, J}},
         {"    |    ", "    |    ", "    |    ", "====t====", "    #    ", "    #    ",
          "    #    "}},
        {"without the join flag the line overwrites",
         {{0, 4, 7, wn_single, V | J}, {3, 0, 9, wn_single, 0}},
         {"    |    ", "    |    ", "    |    ", "---------", "    |    ", "    |    ",
          "    |    "}},
        {"other sets never join",
         {{0, 4, 7, wn_single, V | J}, {3, 0, 9, wn_asterisk, J}},
         {"    |    ", "    |    ", "    |    ", "*********", "    |    ", "    |    ",
          "    |    "}},
        {"far end: the line runs left and up from the point",
         {{6, 8, 3, wn_single, J | F}, {2, 1, 3, wn_double, V | J | F}},
         {" #       ", " #       ", " #       ", "         ", "         ", "         ",
          "      ---"}},
        {"lines are cut at the working area",
         {{5, 6, 10, wn_single, J}, {-3, 0, 5, wn_single, V}},
         {"|        ", "|        ", "         ", "         ", "         ", "      ---",
          "         "}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one window, so strokes left from the case before would be joined to.
        wn_clr(w);
        for (const Line& l : c.lines)
            wn_line(w, l.row, l.col, l.length, l.set, 1, l.flags);
        EXPECT_EQ(area(), c.rows);
    }
}

TEST_F(WindowBox, BoxesConnectWithExistingLines) {
    // Height and width include the border: height 4 and width 5 at (1, 1) cover rows 1 to 4 and
    // columns 1 to 5. A box drawn over a line leaves its inside as it was, so the line still shows
    // between the sides.
    struct Case {
        const char* name;
        int vline_col; // -1: none
        // A size of 1 leaves no room for corners: height 1 gives a plain horizontal line, width 1
        // a vertical one.
        int row, col, height, width;
        const std::uint8_t* set;
        Rows rows;
    } cases[] = {
        {"single box",
         -1,
         1,
         1,
         4,
         5,
         wn_single,
         {"         ", " F---7   ", " |   |   ", " |   |   ", " L---J   ", "         ",
          "         "}},
        {"double box",
         -1,
         1,
         1,
         3,
         4,
         wn_double,
         {"         ", " f==^    ", " #  #    ", " l==j    ", "         ", "         ",
          "         "}},
        {"a box across a line",
         3,
         1,
         1,
         4,
         5,
         wn_single,
         {"   |     ", " F-+-7   ", " | | |   ", " | | |   ", " L-+-J   ", "   |     ",
          "   |     "}},
        {"a side on a line",
         1,
         1,
         1,
         3,
         4,
         wn_single,
         {" |       ", " E--7    ", " |  |    ", " E--J    ", " |       ", " |       ",
          " |       "}},
        {"height 1 is a line",
         -1,
         2,
         1,
         1,
         5,
         wn_single,
         {"         ", "         ", " -----   ", "         ", "         ", "         ",
          "         "}},
        {"width 1 is a line",
         -1,
         1,
         2,
         3,
         1,
         wn_double,
         {"         ", "  #      ", "  #      ", "  #      ", "         ", "         ",
          "         "}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        wn_clr(w);
        // Drawn before the box and over the full 7 rows, so it continues above and below. That is
        // why a box side lying on it gets E at its corners instead of F and L.
        if (c.vline_col >= 0) wn_line(w, 0, c.vline_col, 7, wn_single, 1, V | J);
        wn_box(w, c.row, c.col, c.height, c.width, c.set, 1);
        EXPECT_EQ(area(), c.rows);
    }
}

TEST_F(WindowBox, OtherSetsDrawTheirOwnCorners) {
    wn_clr(w);
    wn_box(w, 0, 0, 3, 4, wn_solid, 1);
    // Raw codes, as area() has no names for them: full blocks at the corners and sides, upper half
    // blocks along the top and lower half blocks along the bottom.
    EXPECT_EQ(area()[0], "\xDB\xDF\xDF\xDB     ");
    EXPECT_EQ(area()[1], "\xDB  \xDB     ");
    EXPECT_EQ(area()[2], "\xDB\xDC\xDC\xDB     ");
}

} // namespace
