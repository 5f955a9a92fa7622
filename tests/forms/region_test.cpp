// Scroll regions: paging, moving across rows and out of the region, storing on scroll, row
// hooks, fewer data rows than visible rows, the region key table.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "kit/core/error_codes.h"
#include "kit/forms/field.h"
#include "kit/forms/region.h"
#include "tests/forms/lists_fixture.h"
#include "tests/forms/screen_picture.h"

namespace {

using namespace lists_test;

struct Row {
    char name[7];
    std::int16_t qty;
};

int g_entries = 0, g_exits = 0, g_scrolls = 0;
int count_entry(Form*) {
    return ++g_entries;
}
int count_exit(Form*) {
    return ++g_exits;
}
int count_scroll(Form*) {
    return ++g_scrolls;
}

class RegionTest : public ListsTest {
  protected:
    void SetUp() override {
        ListsTest::SetUp();
        g_entries = g_exits = g_scrolls = 0;
    }
    // A data form over the screen (less the prompt line) with a field above a region of
    // `visible` rows over `data.size()` rows (name and quantity columns) and a field below.
    Form* make(std::vector<Row>& data, int visible) {
        for (std::size_t i = 0; i < data.size(); ++i) {
            std::snprintf(data[i].name, sizeof data[i].name, "r%d", static_cast<int>(i % 100));
            data[i].qty = static_cast<std::int16_t>(10 * i);
        }
        form = fm_def(-1, -1, 0, 0, 24, 80, 1, wn_single, 0, 0);
        form->flags &= ~static_cast<std::uint32_t>(FM_AUTOSKIP | FM_CONFIRM_QUIT);
        df_def(0, 0, 0, form, title, FT_STRING, "XXXXXX", nullptr);
        region = sr_def(2, 2, visible, 30, form, static_cast<int>(data.size()), nullptr, 1);
        region->stride = sizeof(Row);
        df_def(0, 0, 0, region, data[0].name, FT_STRING, "XXXXXX", nullptr);
        df_def(0, 10, 10, region, &data[0].qty, FT_INT16, "9999", nullptr);
        df_def(12, 0, 0, form, note, FT_STRING, "XXXXXX", nullptr);
        return form;
    }
    // The name shown in visible row i of the region (the row text starts with the border's
    // three-byte character).
    static std::string shown(int i) { return plat::headless_row_text(3 + i).substr(5, 6); }

    char title[7] = "", note[7] = "";
    Form* form = nullptr;
    Form* region = nullptr;
};

TEST_F(RegionTest, PageDownFromRowFourOfTenWithFourVisibleShowsSixToNine) {
    std::vector<Row> data(10);
    make(data, 4);
    ASSERT_EQ(run(form, {key::TAB, key::PGDN, SNAP, key::PGDN, SNAP, key::ESC}), 32002);
    ASSERT_EQ(g_snaps.size(), 2u);
    const std::string legend =
        "a=" + attr_hex(1) + " b=" + attr_hex(8) + " c=" + attr_hex(9) + " d=" + attr_hex(0);
    ScreenPicture want(25, 80);
    want.box(0, 0, 24, 80, 'a');
    want.paint(1, 1, 6, 'b'); // the title field above the region
    const char* names[] = {"r6", "r7", "r8", "r9"};
    const char* qtys[] = {"  60", "  70", "  80", "  90"};
    for (int i = 0; i < 4; ++i) {
        want.put(3 + i, 3, names[i]).paint(3 + i, 3, 6, i == 0 ? 'c' : 'b');
        want.put(3 + i, 13, qtys[i]).paint(3 + i, 13, 4, 'b');
    }
    want.paint(13, 1, 6, 'b');  // the note field below
    want.paint(24, 0, 80, 'd'); // the prompt line
    EXPECT_EQ(g_snaps[1], want.snapshot(legend));
    EXPECT_EQ(region->first_row, 6);
    // The first snapshot showed rows 4 to 7.
    EXPECT_NE(g_snaps[0].find("│  r4 "), std::string::npos);
    EXPECT_NE(g_snaps[0].find("│  r7 "), std::string::npos);
}

TEST_F(RegionTest, MovesInsideAndOutOfTheRegion) {
    struct Case {
        const char* name;
        std::vector<int> keys;
        int first_row, data_row, parent_current;
    };
    const int D = key::DOWN, U = key::UP, T = key::TAB, B = key::SHIFT_TAB;
    const Case cases[] = {
        {"Down through the visible rows scrolls by one row past the last",
         {T, D, D, D, D, SNAP},
         1,
         4,
         1},
        {"Up at the first data row stays", {T, U, U, SNAP}, 0, 0, 1},
        {"Tab past a row's last field goes to the next row's first", {T, T, T, SNAP}, 0, 1, 1},
        {"Shift-Tab at the first field of the first data row leaves upwards",
         {T, B, SNAP},
         0,
         0,
         0},
        {"Ctrl-End goes to the last data row", {T, key::CTRL_END, SNAP}, 6, 9, 1},
        {"Tab past the last field of the last data row leaves downwards",
         {T, key::CTRL_END, T, SNAP},
         6,
         9,
         2},
        {"PgUp at the first page keeps the rows (tone)", {T, key::PGUP, SNAP}, 0, 0, 1},
        {"Left at a row's first field goes to the last field of the row above",
         {T, D, key::LEFT, SNAP},
         0,
         0,
         1},
        {"Right at the end of a row's last field goes to the next row",
         {T, T, key::END, key::RIGHT, SNAP},
         0,
         1,
         1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        while (fm_list)
            fm_free(fm_list);
        plat::headless_open(25, 80);
        g_snaps.clear();
        std::vector<Row> data(10);
        make(data, 4);
        ASSERT_EQ(run(form, c.keys + std::vector<int>{key::ESC}), 32002);
        ASSERT_EQ(g_snaps.size(), 1u);
        EXPECT_EQ(region->first_row, c.first_row);
        EXPECT_EQ(sr_data_row(region), c.data_row);
        EXPECT_EQ(form->current, c.parent_current);
        fm_dn(form);
    }
}

TEST_F(RegionTest, RowsThatLeaveAreStoredAndRowsThatEnterAreFormatted) {
    std::vector<Row> data(10);
    make(data, 4);
    // Row 0 changed, then scrolled away by four Downs; the form is then quit.
    ASSERT_EQ(run(form, {key::TAB, F6, 'x', key::DOWN, key::DOWN, key::DOWN, key::DOWN, key::ESC}),
              32002);
    EXPECT_STREQ(data[0].name, "x");
    EXPECT_STREQ(data[1].name, "r1"); // unchanged rows are not stored
    EXPECT_EQ(shown(3), "r4    ");
    EXPECT_EQ(shown(0), "r1    ");
}

// A string type in a free slot whose store always fails.
int failing_store(DataField*, const char*, void*) {
    return 0;
}

TEST_F(RegionTest, AStoreThatFailsStopsTheScrollInTheFailingField) {
    fld_types[6] = fld_types[FT_STRING];
    fld_types[6].store = failing_store;
    std::vector<Row> data(10);
    make(data, 4);
    auto* name = static_cast<DataField*>(fm_itemn(0, region));
    ASSERT_NE(name, nullptr);
    name->head.type = 6;
    // Row 0 changed; the fourth Down would scroll it away, but its store fails.
    ASSERT_EQ(
        run(form, {key::TAB, F6, 'x', key::DOWN, key::DOWN, key::DOWN, key::DOWN, SNAP, key::ESC}),
        32002);
    EXPECT_EQ(region->first_row, 0);
    EXPECT_EQ(region->current, 0); // back in the field whose store failed
    EXPECT_EQ(shown(0), "x     ");
    EXPECT_EQ(shown(3), "r3    ");
    EXPECT_STREQ(data[0].name, "r0");
}

TEST_F(RegionTest, AcceptStoresTheVisibleRowsThatChanged) {
    std::vector<Row> data(10);
    make(data, 4);
    ASSERT_EQ(run(form, {key::TAB, key::DOWN, key::TAB, '7', key::F10}), 32001);
    EXPECT_EQ(data[1].qty, 7);
    EXPECT_EQ(data[2].qty, 20);
}

TEST_F(RegionTest, HooksSeeRowsEnteredLeftAndScrolled) {
    std::vector<Row> data(10);
    make(data, 4);
    region->region_hooks[SR_ROW_ENTRY] = count_entry;
    region->region_hooks[SR_ROW_EXIT] = count_exit;
    region->region_hooks[SR_SCROLLED] = count_scroll;
    ASSERT_EQ(run(form, {key::TAB, key::TAB, key::TAB, key::DOWN, key::PGDN, key::ESC}), 32002);
    // Rows 0, 1 and 2 entered by moves, row 6 by the page, each left again (the last by Esc).
    EXPECT_EQ(g_entries, 4);
    EXPECT_EQ(g_exits, 4);
    EXPECT_EQ(g_scrolls, 1);
}

TEST_F(RegionTest, AHookReturningZeroEndsTheFormLoopWithZero) {
    std::vector<Row> data(10);
    make(data, 4);
    region->region_hooks[SR_BEFORE] = [](Form*) { return 0; };
    EXPECT_EQ(run(form, {key::TAB}), 0);
}

TEST_F(RegionTest, EachRowHookReturningZeroEndsTheFormLoopWithZero) {
    struct Case {
        const char* name;
        RegionHook hook;
        std::vector<int> keys; // the keys that reach the hook; the form ends before F10
    };
    const Case cases[] = {
        {"scrolled", SR_SCROLLED, {key::TAB, key::PGDN}},
        {"after-item", SR_AFTER, {key::TAB, key::TAB}},
        {"row entry", SR_ROW_ENTRY, {key::TAB}},
        {"row exit", SR_ROW_EXIT, {key::TAB, key::DOWN}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        while (fm_list)
            fm_free(fm_list);
        plat::headless_open(25, 80);
        std::vector<Row> data(10);
        make(data, 4);
        region->region_hooks[c.hook] = [](Form*) { return 0; };
        EXPECT_EQ(run(form, c.keys), 0);
        EXPECT_EQ(region->first_row, c.hook == SR_SCROLLED ? 4 : 0);
    }
}

TEST_F(RegionTest, ThreeDataRowsWithFiveVisibleMakeThreeActiveRows) {
    // Exactly three rows: a field for a fourth row would read and write past the array.
    std::vector<Row> data(3);
    make(data, 5);
    fm_text(region, 0, 20, 1, "<"); // a text of the template row repeats on the rows with data
    ASSERT_EQ(run(form, {key::TAB, key::DOWN, key::DOWN, key::DOWN, key::DOWN, F6, 'z', key::TAB,
                         key::TAB, key::F10}),
              32001);
    EXPECT_EQ(region->count, 6);
    EXPECT_STREQ(data[2].name, "z");
    EXPECT_EQ(form->current, 2); // Tab past the last row left the region
    EXPECT_EQ(shown(3), "      ");
    EXPECT_EQ(shown(4), "      ");
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(plat::headless_row_text(3 + i).substr(2 + 23, 1), i < 3 ? "<" : " ") << i;
}

TEST_F(RegionTest, FreeingTheFormFreesTheSharedRecordsOnce) {
    std::vector<Row> data(10);
    make(data, 4);
    auto* name = static_cast<DataField*>(fm_itemn(0, region));
    ASSERT_NE(name, nullptr);
    ASSERT_EQ(df_range(name, "a", "zzzzzz"), 1);
    ASSERT_EQ(run(form, {key::ESC}), 32002);
    fm_dn(form);
    fm_free(form); // the sanitizer build reports a record freed twice
    form = nullptr;
}

TEST_F(RegionTest, WithoutAStrideVariablesFollowTheValueSizeOrAnArrayOfAddresses) {
    // Integers: the type's value size apart. Strings have no value size: the template's
    // variable is an array of the rows' addresses.
    std::int16_t qty[6] = {1, 2, 3, 4, 5, 6};
    char names[6][5] = {"a", "b", "c", "d", "e", "f"};
    void* addresses[6];
    for (int i = 0; i < 6; ++i)
        addresses[i] = names[i];
    form = fm_def(-1, -1, 0, 0, 24, 80, 1, wn_single, 0, 0);
    form->flags &= ~static_cast<std::uint32_t>(FM_AUTOSKIP | FM_CONFIRM_QUIT);
    region = sr_def(2, 2, 3, 30, form, 6, nullptr, 1);
    df_def(0, 0, 0, region, addresses, FT_STRING, "XXXX", nullptr);
    df_def(0, 10, 10, region, qty, FT_INT16, "9999", nullptr);
    ASSERT_EQ(run(form, {key::PGDN, SNAP, fx::F6, 'x', key::TAB, '9', key::F10}), 32001);
    ASSERT_EQ(g_snaps.size(), 1u);
    EXPECT_NE(g_snaps[0].find("│  d            4"), std::string::npos) << g_snaps[0];
    EXPECT_NE(g_snaps[0].find("│  f            6"), std::string::npos) << g_snaps[0];
    EXPECT_STREQ(names[3], "x");
    EXPECT_EQ(qty[3], 9);
    EXPECT_EQ(qty[2], 3);
}

TEST_F(RegionTest, AStrideAbove32767BytesIsADistanceNotAnArrayOfAddresses) {
    // The 16-bit stride counts bytes: records of 40,000 bytes give a stride word that is
    // negative as a signed number.
    constexpr int RECORD = 40000;
    std::vector<char> records(3 * RECORD, '\0');
    for (int i = 0; i < 3; ++i)
        records[static_cast<std::size_t>(i) * RECORD] = static_cast<char>('a' + i);
    form = fm_def(-1, -1, 0, 0, 24, 80, 1, wn_single, 0, 0);
    form->flags &= ~static_cast<std::uint32_t>(FM_AUTOSKIP | FM_CONFIRM_QUIT);
    region = sr_def(2, 2, 3, 30, form, 3, nullptr, 1);
    region->stride = static_cast<std::int16_t>(static_cast<std::uint16_t>(RECORD));
    df_def(0, 0, 0, region, records.data(), FT_STRING, "XXXX", nullptr);
    ASSERT_EQ(run(form, {SNAP, key::DOWN, key::DOWN, fx::F6, 'z', key::F10}), 32001);
    ASSERT_EQ(g_snaps.size(), 1u);
    for (const char* row : {"│  a   ", "│  b   ", "│  c   "})
        EXPECT_NE(g_snaps[0].find(row), std::string::npos) << row << "\n" << g_snaps[0];
    EXPECT_STREQ(&records[2 * RECORD], "z");
    EXPECT_STREQ(&records[0], "a");
}

TEST_F(RegionTest, ATemplateFieldOfNegativeWidthIsRefusedByTheBuild) {
    // Library data can give a field any width; a negative one would size the edit buffers
    // below nothing and blank far past them.
    std::vector<Row> data(10);
    make(data, 4);
    static_cast<DataField*>(fm_itemn(0, region))->head.width = -1;
    EXPECT_EQ(fm_up(form), 0);
    EXPECT_EQ(TW_ERR, TWE_FORMAT);
    EXPECT_EQ(region->active, nullptr);
    EXPECT_EQ(screen_snapshot({}, false), ScreenPicture().snapshot("a=07"));
    TW_ERR = 0;
}

TEST_F(RegionTest, ARegionWhoseFieldsAreAllSkippedIsPassedOver) {
    std::vector<Row> data(10);
    make(data, 4);
    for (KitNode* n = region->items->next; n != region->items; n = n->next)
        static_cast<DataField*>(n->data)->head.options |= IT_SKIP;
    ASSERT_EQ(run(form, {key::TAB, SNAP, key::ESC}), 32002);
    EXPECT_EQ(form->current, 2); // from the title straight to the note
}

TEST_F(RegionTest, RowAndColumnCommands) {
    struct Case {
        const char* name;
        int row_command, column_command;
        int status, step;
    };
    // From data row 2 (visible row 1 of rows 1-4), the quantity column: field index 3.
    const Case cases[] = {
        {"stay", FM_REENTER, FM_REENTER, FM_REENTER, 0},
        {"previous data row", FM_PREV, FM_REENTER, FM_MOVE, -2},
        {"next data row", FM_NEXT, FM_REENTER, FM_MOVE, 2},
        {"first data row, first field", FM_FIRST, FM_FIRST, FM_MOVE, -5},
        {"last data row, last field", FM_LAST, FM_LAST, FM_MOVE, 14},
        {"data row 7, field 0", 7, 0, FM_MOVE, 9},
        {"previous field: the name of the same row", FM_REENTER, FM_PREV, FM_MOVE, -1},
        {"next field: the name of the next row", FM_REENTER, FM_NEXT, FM_MOVE, 1},
        {"a data row past the end is the last", 50, FM_REENTER, FM_MOVE, 14},
    };
    std::vector<Row> data(10);
    make(data, 4);
    ASSERT_EQ(fm_build(form), 1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        region->first_row = 1;
        region->current = 3;
        region->step = 1;
        region->status = FM_STAY;
        sr_cmd(c.row_command, c.column_command, region);
        EXPECT_EQ(region->status, c.status);
        if (c.status == FM_MOVE) {
            EXPECT_EQ(region->step, c.step);
        }
    }
    // At the first data row there is no previous one.
    region->first_row = 0;
    region->current = 1;
    sr_cmd(FM_PREV, FM_REENTER, region);
    EXPECT_EQ(region->status, FM_REENTER);
}

TEST_F(RegionTest, KeyTablePrinted) {
    const std::string printed = key_lines(kit_keytables[KT_REGION]);
    EXPECT_EQ(printed, "Enter: next field\n"
                       "Tab: next field\n"
                       "F8: next field\n"
                       "Shift-Tab: previous field\n"
                       "F7: previous field\n"
                       "Shift-F8: next form of the parent's chain\n"
                       "Shift-F7: previous form of the parent's chain\n"
                       "Ctrl-Home: first data row\n"
                       "Ctrl-End: last data row\n"
                       "F10: exit (accept)\n"
                       "Esc: quit (abandon)\n"
                       "Up: previous data row\n"
                       "Down: next data row\n"
                       "Left: previous position or field\n"
                       "Right: next position or field\n"
                       "Home: first position\n"
                       "End: last position\n"
                       "Ins: switch insert mode\n"
                       "Del: delete at the cursor\n"
                       "Backspace: delete before the cursor\n"
                       "F6: clear the field\n"
                       "Shift-F6: clear to the end\n"
                       "Shift-F3: restore from the variable\n"
                       "F2: open the choice list\n"
                       "Space: switch on/off text, else type\n"
                       "other keys: type the character\n"
                       "PgUp: page up (32006)\n"
                       "PgDn: page down (32007)\n"
                       "(free)\n"
                       "(free)\n");
}

} // namespace
