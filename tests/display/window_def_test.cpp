// Window records: the kit's windows, definition and placement, cursor normalisation, the
// origin that follows the cursor, virtual screens and moving.
#include <gtest/gtest.h>

#include <cstring>

#include "kit/display/kit.h"
#include "kit/display/window.h"

namespace {

class WindowDef : public ::testing::Test {
  protected:
    // The expected positions below depend on this size: centring a 5 x 10 window gives row (25 -
    // 5) / 2 = 10 and column (80 - 10) / 2 = 35.
    void SetUp() override { ASSERT_EQ(kit_test_start(25, 80), 1); }
    void TearDown() override { kit_test_reset(); }
};

// Bottom and right are inclusive, as in the window record, so a height is bottom - top + 1.
struct Rect {
    int top, left, bottom, right;
};
Rect rect(const Window& w) {
    return {w.top, w.left, w.bottom, w.right};
}
bool operator==(const Rect& a, const Rect& b) {
    return a.top == b.top && a.left == b.left && a.bottom == b.bottom && a.right == b.right;
}
// Lets a failed EXPECT_EQ print the rectangles as coordinates; the test framework finds it through
// the argument's type.
std::ostream& operator<<(std::ostream& o, const Rect& r) {
    return o << '(' << r.top << ',' << r.left << ")-(" << r.bottom << ',' << r.right << ')';
}

TEST_F(WindowDef, KitWindowsFollowTheScreenSize) {
    for (auto [rows, cols] : {std::pair{25, 80}, std::pair{43, 80}, std::pair{50, 132}}) {
        // SetUp has already started the kit at 25 x 80; starting it again must rebuild the windows
        // for the new size.
        ASSERT_EQ(kit_test_start(rows, cols), 1);
        SCOPED_TRACE(rows);
        EXPECT_EQ(std::string(wn0.tag, 2), "WN");
        EXPECT_EQ(rect(wn0), (Rect{0, 0, rows - 1, cols - 1}));
        EXPECT_EQ(wn0.flags, 0x000F0497u);
        EXPECT_EQ(wn0.scroll_allow, -1);
        EXPECT_EQ(wn0.title_pos, 1);
        EXPECT_EQ(wn0.hstep, 1);
        EXPECT_EQ(wn0.vstep, 1);
        EXPECT_EQ(wn0.text_attr, 0);
        EXPECT_EQ(wn0.border, nullptr);
        EXPECT_EQ(wn0.target, &vid_screen);
        EXPECT_EQ(wn0.display, &wn_up);
        EXPECT_EQ(wn0.remove, &wn_dn);
        // A byte-for-byte comparison, so the template and the clear window have to match wn0 in
        // every field, pointers included.
        EXPECT_EQ(std::memcmp(&wn_template, &wn0, sizeof(Window)), 0);
        EXPECT_EQ(std::memcmp(&wn_clearwin, &wn0, sizeof(Window)), 0);
        // Prompt line: last row, margins 1 and 1, attribute 7.
        EXPECT_EQ(rect(wn_prompt), (Rect{rows - 1, 1, rows - 1, cols - 2}));
        EXPECT_EQ(wn_prompt.lmargin, 1);
        EXPECT_EQ(wn_prompt.rmargin, 1);
        EXPECT_EQ(wn_prompt.text_attr, 7);
        // This record was not allocated, so wn_free would release only what hangs from it and not
        // the record itself.
        EXPECT_EQ(wn_prompt.flags & WN_ALLOCATED, 0u);
    }
}

TEST_F(WindowDef, DefinePlacesAndCentres) {
    struct Case {
        // -1 for a row or column asks for centring in that direction alone. Height and width are
        // those of the outer rectangle, while the expected one is the inner: a border takes one
        // cell on each side. In the last case (25 - 26) / 2 gives row 0, and the outer rectangle
        // then reaches row 25, one past the screen, because wn_def does not cut it.
        int row, col, height, width;
        const std::uint8_t* border;
        Rect inner;
    } cases[] = {
        {2, 3, 5, 10, nullptr, {2, 3, 6, 12}},
        {2, 3, 5, 10, wn_single, {3, 4, 5, 11}},
        {-1, -1, 5, 10, nullptr, {10, 35, 14, 44}},
        {-1, -1, 30, 100, nullptr, {0, 0, 29, 99}}, // larger than the screen: 0, 0
        {-1, 5, 26, 4, wn_double, {1, 6, 24, 7}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << c.row << ',' << c.col << ' ' << c.height << 'x' << c.width);
        Window* w = wn_def(c.row, c.col, c.height, c.width, c.border, 5);
        ASSERT_NE(w, nullptr);
        EXPECT_EQ(rect(*w), c.inner);
        EXPECT_TRUE(w->flags & WN_ALLOCATED);
        EXPECT_TRUE(w->flags & WN_INNER);
        EXPECT_EQ(w->text_attr, 5);
        EXPECT_EQ(w->border_attr, 5);
        EXPECT_EQ(w->title_attr, 5);
        // Widens the record from the working area back to the border, which must give the
        // requested size again.
        wn_outer(w);
        EXPECT_EQ(w->bottom - w->top + 1, c.height);
        EXPECT_EQ(w->right - w->left + 1, c.width);
        wn_free(w);
    }
}

TEST_F(WindowDef, DefineCopiesTheTemplatesSubRecords) {
    // Taken from the kit's allocator because wn_free on the template releases it at the end of the
    // test.
    auto* shadow = static_cast<Shadow*>(mem_get(2 * sizeof(Shadow)));
    shadow[0].thickness = 1;
    shadow[1].thickness = 2;
    wn_template.shadow = shadow;
    ASSERT_EQ(wn_sbar(1, &wn_template, WN_VBAR), 1);
    Window* a = wn_def(0, 0, 5, 5, nullptr, 1);
    Window* b = wn_def(0, 0, 5, 5, nullptr, 1);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    // The windows must not share the template's records or each other's: each wn_free releases its
    // own, so a shared one would be freed twice.
    EXPECT_NE(a->shadow, shadow);
    EXPECT_NE(a->shadow, b->shadow);
    EXPECT_EQ(a->shadow[1].thickness, 2);
    EXPECT_NE(a->sbar, wn_template.sbar);
    EXPECT_NE(a->sbar, nullptr);
    wn_free(a);
    wn_free(b);
    // The flag goes together with the bar record released on the next line; left set, it would
    // announce a bar that has no record.
    wn_template.flags &= ~static_cast<std::uint32_t>(WN_VBAR);
    wn_free(&wn_template); // not allocated: frees only its sub-records
}

TEST_F(WindowDef, DefineFailsCleanlyWhenMemoryRunsOut) {
    TW_ERR = 0;
    // The argument counts allocations from here on: 1 makes the very next one fail, which in
    // wn_def is the window record itself.
    mem_fail_after(1);
    EXPECT_EQ(wn_def(0, 0, 5, 5, nullptr, 1), nullptr);
    EXPECT_EQ(TW_ERR, 1);
    // A shadow record that cannot be copied fails the definition too.
    wn_template.shadow = static_cast<Shadow*>(mem_get(2 * sizeof(Shadow)));
    mem_fail_after(2);
    EXPECT_EQ(wn_def(0, 0, 5, 5, nullptr, 1), nullptr);
    mem_free(wn_template.shadow);
    // wn_def copies whatever the template points at, so a pointer to the freed record must not
    // remain.
    wn_template.shadow = nullptr;
}

TEST_F(WindowDef, MarginsKeepTheOuterRectangle) {
    Window* w = wn_def(2, 2, 6, 20, wn_single, 1);
    // The border alone leaves (3, 3)-(6, 20). Margins of 2 and 3 move the left side to 5 and the
    // right side to 17, and the rows stay.
    wn_margins(w, 2, 3);
    EXPECT_EQ(rect(*w), (Rect{3, 5, 6, 17}));
    wn_outer(w);
    EXPECT_EQ(rect(*w), (Rect{2, 2, 7, 21}));
    wn_outer(w); // already outer: unchanged
    EXPECT_EQ(rect(*w), (Rect{2, 2, 7, 21}));
    wn_free(w);
}

TEST_F(WindowDef, CursorNormalisation) {
    Window* w = wn_def(0, 0, 4, 10, nullptr, 1); // 4 rows, 10 columns
    // The column carries into the row before negatives become 0: (2, -15) is one row up.
    struct Case {
        int row, col, want_row, want_col, below;
    } cases[] = {
        {0, 0, 0, 0, 0},   {1, 9, 1, 9, 0},   {0, 10, 1, 0, 0},  {0, 25, 2, 5, 0},
        {-3, -2, 0, 0, 0}, {3, 9, 3, 9, 0},   {3, 10, 4, 0, 1},  {4, 0, 4, 0, 1},
        {9, 7, 4, 0, 1},   {-1, 35, 2, 5, 0}, {2, -15, 1, 0, 0},
    };
    // The carry divides towards zero: for (2, -15), -15 / 10 is -1, which gives row 1, and the
    // remaining -5 becomes column 0. For (-1, 35) the carry of 3 brings the negative row to 2. A
    // row past the end stops at 4, one below the last, with column 0, and only then is the result
    // 1.
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.row << ',' << c.col);
        w->cur_row = static_cast<std::int16_t>(c.row);
        w->cur_col = static_cast<std::int16_t>(c.col);
        EXPECT_EQ(wn_normalise(w), c.below);
        EXPECT_EQ(w->cur_row, c.want_row);
        EXPECT_EQ(w->cur_col, c.want_col);
    }
    wn_free(w);
}

TEST_F(WindowDef, CursorMovesTheHardwareCursorOnlyWhenVisible) {
    Window* w = wn_def(5, 10, 4, 10, wn_single, 1); // inner (6,11)-(7,18)
    ASSERT_EQ(wn_up(w), 1);
    // A known starting position, so the move below can't pass by chance.
    cur_set(0, 0);
    // Relative to the working area: 6 + 1 = 7 and 11 + 3 = 14.
    wn_cursor(w, 1, 3);
    int row = -1, col = -1;
    cur_get(&row, &col);
    EXPECT_EQ(row, 7);
    EXPECT_EQ(col, 14);
    wn_cursor(w, 5, 0); // below the window: the hardware cursor stays
    cur_get(&row, &col);
    EXPECT_EQ(row, 7);
    EXPECT_EQ(col, 14);
    wn_dn(w);
    wn_free(w);
}

TEST_F(WindowDef, OriginFollowsTheCursor) {
    // Visible 5 x 10 of a 40 x 100 virtual screen, steps 3 and 4.
    Window* w = wn_def(0, 0, 5, 10, nullptr, 1);
    Screen* vs = vs_def(40, 100, 1);
    ASSERT_NE(vs, nullptr);
    wn_vscreen(w, vs);
    w->vstep = 3;
    w->hstep = 4;
    struct Case {
        int org_row, org_col, cur_row, cur_col, want_row, want_col, moved;
    } cases[] = {
        {0, 0, 4, 9, 0, 0, 0},    // inside
        {0, 0, 5, 0, 3, 0, 1},    // one below: jumps by the step
        {0, 0, 20, 0, 16, 0, 1},  // far below: the cursor's row becomes the last visible
        {30, 0, 39, 0, 35, 0, 1}, // near the end: not past the virtual screen
        {10, 0, 9, 0, 7, 0, 1},   // one above: jumps back by the step
        {10, 0, 1, 0, 1, 0, 1},   // far above: the cursor's row becomes the first
        {2, 0, 1, 0, 0, 0, 1},    // not before 0
        {0, 0, 0, 10, 0, 4, 1},   // columns with the horizontal step
        {0, 50, 0, 10, 0, 10, 1}, {0, 85, 0, 99, 0, 90, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "origin " << c.org_row << ',' << c.org_col << " cursor "
                                        << c.cur_row << ',' << c.cur_col);
        // The cursor counts in virtual-screen cells, not from the origin. With origin 0 and cursor
        // 20 a step of 3 is too short, so the origin becomes 20 - 4 = 16. With origin 85 and
        // cursor column 99 it becomes 99 - 9 = 90, which is also the last origin that fits 100
        // columns.
        w->org_row = static_cast<std::int16_t>(c.org_row);
        w->org_col = static_cast<std::int16_t>(c.org_col);
        w->cur_row = static_cast<std::int16_t>(c.cur_row);
        w->cur_col = static_cast<std::int16_t>(c.cur_col);
        EXPECT_EQ(wn_follow(w), c.moved);
        EXPECT_EQ(w->org_row, c.want_row);
        EXPECT_EQ(w->org_col, c.want_col);
    }
    wn_free(w);
    // Freeing the window leaves its virtual screen alone; the caller owns that and frees it after
    // the window.
    vs_free(vs);
}

TEST_F(WindowDef, VirtualScreenDefinition) {
    // Changed before vs_def, which translates the attribute once while filling the cells; the
    // record itself keeps the logical 9.
    vid_attr_map[9] = 0x4E;
    Screen* vs = vs_def(3, 4, 9);
    ASSERT_NE(vs, nullptr);
    EXPECT_EQ(std::string(vs->tag, 2), "SC");
    EXPECT_EQ(vs->kind, 8);
    EXPECT_EQ(vs->rows, 3);
    EXPECT_EQ(vs->cols, 4);
    EXPECT_EQ(vs->fill_attr, 9);
    // The cells lie directly behind the record in the same block, so the buffer must not be freed
    // on its own.
    EXPECT_EQ(vs->buffer, reinterpret_cast<std::uint8_t*>(vs) + sizeof(Screen));
    for (int i = 0; i < 12; ++i) {
        EXPECT_EQ(vs->buffer[2 * i], ' ');
        EXPECT_EQ(vs->buffer[2 * i + 1], 0x4E); // translated through the kit's map
    }
    vs_free(vs);
    EXPECT_EQ(vs_def(0, 5, 1), nullptr);
}

TEST_F(WindowDef, AttachingAndDetachingAVirtualScreen) {
    Window* w = wn_def(0, 0, 5, 10, nullptr, 1);
    // The bar has to exist before the virtual screen is attached, so that its own flag can be
    // followed through attaching and detaching.
    ASSERT_EQ(wn_sbar(1, w, WN_VBAR), 1);
    Screen* vs = vs_def(20, 30, 1);
    ASSERT_EQ(wn_up(w), 1);
    // A leftover origin, which attaching must set back to 0.
    w->org_row = 4;
    wn_vscreen(w, vs);
    EXPECT_EQ(w->flags & (WN_VSCREEN | WN_FOLLOW | WN_VSHOWN),
              static_cast<std::uint32_t>(WN_VSCREEN | WN_FOLLOW | WN_VSHOWN));
    EXPECT_EQ(w->org_row, 0);
    EXPECT_TRUE(w->sbar->flags & WN_SB_VSCREEN);
    w->org_row = 6;
    w->org_col = 2;
    w->cur_row = 8;
    w->cur_col = 5;
    wn_vscreen(w, nullptr);
    // Detaching turns the cursor from virtual-screen into window coordinates by subtracting the
    // origin: 8 - 6 = 2 and 5 - 2 = 3. This has to happen before the origin is cleared.
    EXPECT_EQ(w->cur_row, 2);
    EXPECT_EQ(w->cur_col, 3);
    EXPECT_EQ(w->flags & (WN_VSCREEN | WN_VSHOWN), 0u);
    EXPECT_EQ(w->org_row, 0);
    EXPECT_EQ(w->org_col, 0);
    EXPECT_FALSE(w->sbar->flags & WN_SB_VSCREEN);
    wn_dn(w);
    wn_free(w);
    vs_free(vs);
}

TEST_F(WindowDef, ScrollBarModes) {
    Window* w = wn_def(0, 0, 5, 10, nullptr, 1);
    // Mode -1 turns the named bars on with thumbs. Mode 0 below removes only the bar it names, and
    // mode 2 leaves WN_THUMBS clear although this call had set it.
    ASSERT_EQ(wn_sbar(-1, w, WN_VBAR | WN_HBAR | 0x0001), 1);
    EXPECT_EQ(w->flags & (WN_VBAR | WN_HBAR | WN_THUMBS),
              static_cast<std::uint32_t>(WN_VBAR | WN_HBAR | WN_THUMBS));
    EXPECT_TRUE(w->flags & WN_WRAP); // bits outside the bars are not touched
    ASSERT_EQ(wn_sbar(0, w, WN_HBAR), 1);
    EXPECT_EQ(w->flags & (WN_VBAR | WN_HBAR), static_cast<std::uint32_t>(WN_VBAR));
    ASSERT_EQ(wn_sbar(2, w, WN_HBAR), 1);
    EXPECT_EQ(w->flags & (WN_HBAR | WN_THUMBS), static_cast<std::uint32_t>(WN_HBAR));
    wn_free(w);

    Window* v = wn_def(0, 0, 5, 10, nullptr, 1);
    mem_fail_after(1);
    EXPECT_EQ(wn_sbar(1, v, WN_VBAR), 0);
    // A failed allocation must leave no half-made bar behind, as wn_free still has to work on this
    // window.
    EXPECT_EQ(v->sbar, nullptr);
    wn_free(v);
}

TEST_F(WindowDef, MoveClipsCentresAndKeepsTheOriginInside) {
    Window* w = wn_def(0, 0, 5, 10, wn_single, 1);
    // The size passed to wn_mov includes the border, as for wn_def.
    ASSERT_EQ(wn_mov(w, -1, -1, 5, 10), 1);
    wn_outer(w);
    EXPECT_EQ(rect(*w), (Rect{10, 35, 14, 44}));
    // wn_outer changed the record itself, so the working rectangle is put back before the next
    // move.
    wn_inner(w);
    // (25 - 30) / 2 is negative and becomes 0; unlike wn_def, wn_mov then also cuts the size to
    // the 25 x 80 screen.
    ASSERT_EQ(wn_mov(w, -1, -1, 30, 90), 1); // plain signed halving, then at least 0
    wn_outer(w);
    EXPECT_EQ(rect(*w), (Rect{0, 0, 24, 79}));
    wn_inner(w);
    ASSERT_EQ(wn_mov(w, 20, 75, 10, 10), 1); // cut at the screen's end
    wn_outer(w);
    EXPECT_EQ(rect(*w), (Rect{20, 75, 24, 79}));
    wn_inner(w);

    // A virtual-screen window that grows must not look past the end of its virtual screen.
    Screen* vs = vs_def(20, 40, 1);
    wn_vscreen(w, vs);
    ASSERT_EQ(wn_mov(w, 0, 0, 12, 22), 1); // inner 10 x 20
    // The furthest origin for a 10 x 20 view of 20 x 40. After growing to 15 x 30 it would look 5
    // rows and 10 columns too far, so the move must pull it back to 20 - 15 = 5 and 40 - 30 = 10.
    w->org_row = 10;
    w->org_col = 20;
    ASSERT_EQ(wn_mov(w, 0, 0, 17, 32), 1); // inner 15 x 30
    EXPECT_EQ(w->org_row, 5);
    EXPECT_EQ(w->org_col, 10);
    wn_free(w);
    vs_free(vs);
}

TEST_F(WindowDef, MoveOfADisplayedWindowRedisplaysIt) {
    Window* w = wn_def(0, 0, 3, 5, wn_single, 1);
    ASSERT_EQ(wn_up(w), 1);
    ASSERT_EQ(wn_mov(w, 10, 10, 3, 5), 1);
    EXPECT_TRUE(w->flags & WN_UP);
    // The old place must be blank again, which shows that the window was taken down before it
    // moved.
    EXPECT_EQ(plat::headless_char(0, 0), ' ');
    EXPECT_EQ(plat::headless_char(10, 10), 0xDA);
    // The display fails (no memory for the save-under buffer): 0, left undisplayed.
    mem_fail_after(1);
    EXPECT_EQ(wn_mov(w, 5, 5, 3, 5), 0);
    EXPECT_FALSE(w->flags & WN_UP);
    EXPECT_EQ(plat::headless_char(5, 5), ' ');
    // The failed move has already left the window undisplayed, so no wn_dn is needed before
    // freeing it.
    wn_free(w);
}

} // namespace
