// Menu window arithmetic: sizing to the contents, pull-down placement, the prompt below.
#include <gtest/gtest.h>

#include "kit/core/error_codes.h"
#include "kit/forms/menu_geom.h"

namespace {

// An extent is exclusive, start plus length on each axis. The item at row 3, column 10, width 8
// covers columns 10 to 17 and gives {4, 18}. Lines and text are one cell thick, so the vertical
// line in column 9 gives 10.
TEST(MenuGeometry, ExtentsReachOnePastTheLastCoveredCell) {
    struct Case {
        const char* name;
        MnExtent got;
        MnExtent want;
    };
    const Case cases[] = {
        {"item row 3 col 10 width 8", mn_extent_item(3, 10, 8), {4, 18}},
        {"box at 1,2 of 4 x 6", mn_extent_area(1, 2, 4, 6), {5, 8}},
        {"horizontal line row 5 length 7", mn_extent_hline(5, 1, 7), {6, 8}},
        {"vertical line col 9 length 3", mn_extent_vline(2, 9, 3), {5, 10}},
        {"text on row 4", mn_extent_text(4, 0, 5), {5, 5}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.got.rows, c.want.rows) << c.name;
        EXPECT_EQ(c.got.cols, c.want.cols) << c.name;
    }
}

TEST(MenuGeometry, SizingModes) {
    struct Case {
        const char* name;
        MnSizeIn in;
        MnSizeOut want;
    };
    // The inputs below are copies of this one with a few fields changed. Rectangles run top, left,
    // bottom, right with both ends included: 4 content rows plus 2 for the border, from row 2, end
    // at row 7.
    MnSizeIn bordered;
    bordered.window = {2, 5, 20, 60};
    bordered.border = true;
    bordered.contents = {4, 20};
    MnSizeIn plain = bordered;
    plain.border = false;
    MnSizeIn too_low = bordered;
    // Six rows from row 22 would end at row 27, past the last row 24.
    too_low.window = {22, 5, 24, 60};
    MnSizeIn vs_fit = bordered;
    vs_fit.flags = MN_VSIZE | MN_FIT;
    // The contents would need rows 20 to 25 and columns 70 to 93. The window stops at 24 and 79,
    // while the virtual screen keeps the full 4 x 20.
    vs_fit.window = {20, 70, 24, 79};
    MnSizeIn vs_grow = bordered;
    // Without MN_FIT the window keeps its given size. The virtual screen takes the larger value on
    // each axis: 10 rows over 4, 20 columns over 12.
    vs_grow.flags = MN_VSIZE;
    vs_grow.inner_rows = 10;
    vs_grow.inner_cols = 12;
    MnSizeIn shows_vs = too_low;
    // The overrun that fails for too_low is now cut at row 24.
    shows_vs.shows_vscreen = true;
    MnSizeIn placed_fit = bordered;
    placed_fit.flags = MN_PLACE | MN_FIT;
    placed_fit.shows_vscreen = true;

    auto out = [](MnRect w, bool ok = true, bool vs = false, int vr = 0, int vc = 0) {
        MnSizeOut o;
        o.ok = ok;
        o.error = ok ? 0 : TWE_MENU_FIT;
        o.window = w;
        o.make_vscreen = vs;
        o.vs_rows = vr;
        o.vs_cols = vc;
        return o;
    };
    const Case cases[] = {
        // 20 columns of items + margins 1 and 1 + the border's 2 = 24 columns.
        {"bordered menu, items reach column 20", bordered, out({2, 5, 7, 28})},
        {"no border, no margins", plain, out({2, 5, 5, 24})},
        {"does not fit below row 22", too_low, out({22, 5, 24, 60}, false)},
        {"virtual screen, clipped to the screen", vs_fit, out({20, 70, 24, 79}, true, true, 4, 20)},
        {"virtual screen grows to the inner size", vs_grow,
         out({2, 5, 20, 60}, true, true, 10, 20)},
        {"window with a virtual screen is clipped", shows_vs, out({22, 5, 24, 28})},
        {"placed and fitted starts at 0,0", placed_fit, out({0, 0, 5, 23})},
    };
    for (const Case& c : cases) {
        const MnSizeOut got = mn_size_rect(c.in);
        EXPECT_EQ(got.ok, c.want.ok) << c.name;
        EXPECT_EQ(got.error, c.want.error) << c.name;
        // The window is compared only on success, so the rectangle in the failing case is a
        // filler. The virtual screen fields must be false and zero even then.
        if (got.ok) {
            EXPECT_EQ(got.window, c.want.window) << c.name;
        }
        EXPECT_EQ(got.make_vscreen, c.want.make_vscreen) << c.name;
        EXPECT_EQ(got.vs_rows, c.want.vs_rows) << c.name;
        EXPECT_EQ(got.vs_cols, c.want.vs_cols) << c.name;
    }
}

TEST(MenuGeometry, PullDownPlacement) {
    struct Case {
        const char* name;
        // c1 and c2 are the item's first and last columns, both included. Left-aligned, width 12
        // from c1 = 10 ends at 21; right-aligned, it ends at c2 = 17 and starts at 6.
        int c1, c2, r, h, w;
        std::uint32_t direction;
        MnRect want;
        // The alignment reported back: it flips when the other side is tried and fits, but stays
        // as requested when neither side has room.
        std::uint32_t used;
    };
    constexpr std::uint32_t L = MN_DIR_LEFT, R = MN_DIR_RIGHT;
    const Case cases[] = {
        {"below, left-aligned", 10, 17, 1, 5, 12, L, {1, 10, 5, 21}, L},
        {"neither bit set counts as left-aligned", 10, 17, 1, 5, 12, 0, {1, 10, 5, 21}, L},
        {"below, right-aligned", 10, 17, 1, 5, 12, R, {1, 6, 5, 17}, R},
        {"near the bottom: raised, beside the item on its right",
         10,
         17,
         22,
         6,
         12,
         L,
         {19, 18, 24, 29},
         L},
        {"near the bottom, right-aligned: raised, on its left",
         30,
         37,
         22,
         6,
         12,
         R,
         {19, 18, 24, 29},
         R},
        {"too wide on the right: tries right-aligned", 70, 77, 1, 5, 20, L, {1, 58, 5, 77}, R},
        {"too wide on the left: tries left-aligned", 2, 9, 1, 5, 20, R, {1, 2, 5, 21}, L},
        {"no room either side (left-aligned): flush right", 30, 40, 1, 5, 79, L, {1, 1, 5, 79}, L},
        {"no room either side (right-aligned): flush left", 30, 40, 1, 5, 79, R, {1, 0, 5, 78}, R},
    };
    for (const Case& c : cases) {
        const MnPlaced got = mn_place_rect(c.c1, c.c2, c.r, c.h, c.w, 25, 80, c.direction);
        EXPECT_EQ(got.rect, c.want) << c.name;
        EXPECT_EQ(got.direction, c.used) << c.name;
    }
}

// The prompt starts one row under the menu's bottom row unless its height would pass the screen
// end. Three rows after row 23 would end at 26, so they start at 25 - 3 = 22 and overlap the menu.
TEST(MenuGeometry, PromptBelowTheMenuButOnTheScreen) {
    EXPECT_EQ(mn_descpos_top(5, 1, 25), 6);
    EXPECT_EQ(mn_descpos_top(24, 1, 25), 24); // never below the last row
    EXPECT_EQ(mn_descpos_top(20, 3, 25), 21);
    EXPECT_EQ(mn_descpos_top(23, 3, 25), 22);
    EXPECT_EQ(mn_descpos_top(30, 0, 25), 24); // a height below 1 counts as 1
}

} // namespace
