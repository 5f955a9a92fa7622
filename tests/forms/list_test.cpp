// List windows: drawing with marker rows, the list keys driven by key scripts, the key table.
#include <string>
#include <vector>

#include "kit/forms/list.h"
#include "kit/forms/list_keys.h"
#include "kit/memfile/memfile.h"
#include "tests/forms/lists_fixture.h"
#include "tests/forms/screen_picture.h"

namespace {

using namespace lists_test;

// Seven rows, numbered 0 to 6, each with a different first letter, so a letter search has at most
// one match. In a window of four rows the last full page starts at row 3.
const char* const NAMES = "Alpha\nBravo\nCharlie\nDelta\nEcho\nFoxtrot\nGolf";

// Builds the memory file before each test; the list comes later from make or ls_def because
// options and markers differ. The list refers to the file, so TearDown frees the list first, then
// the file, and the base fixture last.
class ListTest : public ListsTest {
  protected:
    void SetUp() override {
        ListsTest::SetUp();
        ls_install();
        mf = mf_new(100, 40);
        ASSERT_NE(mf, nullptr);
        ASSERT_NE(mf_rowins(-1, mf, NAMES), 0);
        // A null keyword selects the whole file, so row numbers count from its first row.
        ASSERT_EQ(mf_kwdset(nullptr, mf), 1);
    }
    void TearDown() override {
        ls_free(list);
        mf_free(mf);
        ListsTest::TearDown();
    }
    // A list of 4 visible rows (6 with the border) and 16 columns at row 2, column 5.
    ListObj* make(std::uint8_t options, bool markers) {
        // The marker flag belongs to the memory file and not to the list. It is only ever added
        // here, so a test that makes several lists must clear it between them.
        if (markers) mf->flags |= MF_LIST_MARKERS;
        list = ls_def(2, 5, 6, 20, mf, nullptr, wn_single);
        if (list) list->options = options;
        return list;
    }
    MemFile* mf = nullptr;
    ListObj* list = nullptr;
};

TEST_F(ListTest, MarkerRowAboveTheFirstRowAndTheBarOnTheFirstRealRow) {
    ASSERT_NE(make(0, true), nullptr);
    // Each SNAP stores one picture of the screen in g_snaps while the list is open. The window is
    // gone when ls_run returns, so this is the way to see it.
    keys({SNAP, key::END, SNAP, key::ESC});
    EXPECT_EQ(ls_run(0, list), 32002);
    ASSERT_EQ(g_snaps.size(), 2u);
    const std::string legend = "a=07 b=" + attr_hex(15) + " c=" + attr_hex(16);
    ScreenPicture top;
    // The border takes screen rows 2 and 7, leaving rows 3 to 6 for the list. The marker uses the
    // first of these, so only three names fit. The bar is 16 cells wide from column 7, inside the
    // border and a margin of one column.
    top.box(2, 5, 6, 20, 'b')
        .put(3, 7, "=== Top ===")
        .put(4, 7, "Alpha")
        .put(5, 7, "Bravo")
        .put(6, 7, "Charlie")
        .paint(4, 7, 16, 'c');
    EXPECT_EQ(g_snaps[0], top.snapshot(legend));
    // End shows the last row with the bottom marker under it.
    ScreenPicture bottom;
    // The marker needs the last window row, so Golf stands one row higher and the window starts at
    // Echo, row 4. Without markers it would start at Delta, row 3.
    bottom.box(2, 5, 6, 20, 'b')
        .put(3, 7, "Echo")
        .put(4, 7, "Foxtrot")
        .put(5, 7, "Golf")
        .put(6, 7, "=== Bottom ===")
        .paint(5, 7, 16, 'c');
    EXPECT_EQ(g_snaps[1], bottom.snapshot(legend));
    // The window is gone and the screen is as it was.
    EXPECT_EQ(screen_snapshot({}, false), ScreenPicture().snapshot("a=07"));
}

TEST_F(ListTest, StartRowOnTheFirstPageBelowTheMarkerPageShowsTheBar) {
    // With the top marker in the first window row, the fourth row is out of view: the list
    // opens at the first real row instead, with the bar on the start row.
    ASSERT_NE(make(0, true), nullptr);
    keys({SNAP, key::ESC});
    EXPECT_EQ(ls_run(3, list), 32002);
    ASSERT_EQ(g_snaps.size(), 1u);
    const std::string legend = "a=07 b=" + attr_hex(15) + " c=" + attr_hex(16);
    ScreenPicture want;
    // With the marker on top the window would show rows 0 to 2, and start row 3 would be hidden.
    // Starting at row 0 shows rows 0 to 3, which puts the bar on screen row 6.
    want.box(2, 5, 6, 20, 'b')
        .put(3, 7, "Alpha")
        .put(4, 7, "Bravo")
        .put(5, 7, "Charlie")
        .put(6, 7, "Delta")
        .paint(6, 7, 16, 'c');
    EXPECT_EQ(g_snaps[0], want.snapshot(legend));
    EXPECT_EQ(list->chosen, 3);
}

TEST_F(ListTest, AOneRowListWithMarkersKeepsTheBarInView) {
    // One visible row (a choice list over its field) cannot show a row with the marker beside
    // it: the row itself is what stays in view.
    mf->flags |= MF_LIST_MARKERS;
    // Height 3 less the two border rows leaves a single row for the list.
    list = ls_def(2, 5, 3, 20, mf, nullptr, wn_single);
    ASSERT_NE(list, nullptr);
    keys(
        {SNAP, key::END, SNAP, key::HOME, SNAP, key::PGDN, SNAP, key::UP, key::UP, SNAP, key::ESC});
    EXPECT_EQ(ls_run(0, list), 32002);
    // PgDn moves by the height less one, which would be 0 here, yet it must still go on by one
    // row, from Alpha to Bravo. The second Up finds the bar on the first row already and must not
    // scroll to the marker.
    const char* const shown[] = {"Alpha", "Golf", "Alpha", "Bravo", "Alpha"};
    ASSERT_EQ(g_snaps.size(), std::size(shown));
    const std::string legend = "a=07 b=" + attr_hex(15) + " c=" + attr_hex(16);
    for (std::size_t i = 0; i < std::size(shown); ++i) {
        SCOPED_TRACE(shown[i]);
        ScreenPicture want;
        want.box(2, 5, 3, 20, 'b').put(3, 7, shown[i]).paint(3, 7, 16, 'c');
        EXPECT_EQ(g_snaps[i], want.snapshot(legend));
    }
}

// Runs each script on a fresh list and compares the result, the chosen row, the error tones and
// the first row in view. A choice gives 32001 and a cancel 32002. An origin of -1 means that the
// top marker fills the first window row.
TEST_F(ListTest, KeyScripts) {
    constexpr std::uint8_t S = LS_SEARCH, M = LS_LETTER_MOVES, W = LS_WRAP;
    constexpr int D = key::DOWN, U = key::UP, E = key::ENTER;
    struct Setup {
        std::uint8_t options;
        bool markers;
        int start;
    };
    struct Want {
        int result, chosen, tones, origin;
    };
    struct Case {
        const char* name;
        Setup setup;
        std::vector<int> keys;
        Want want;
    };
    // Traces for four visible rows: PgDn from row 1 adds 3 to bar and origin, giving 4 and 3. PgUp
    // with markers starts from row 6 with origin 4, the bottom marker being in view, and takes 3
    // from both, giving 3 and 1. The letter f moves to row 5 and scrolls just enough, to origin 2;
    // Up then gives row 4 with the origin unchanged.
    const Case cases[] = {
        {"Down twice and Enter chooses the third row", {0, false, 0}, {D, D, E}, {32001, 2, 0, 0}},
        {"Down past the window scrolls by one row",
         {0, false, 0},
         {D, D, D, D, E},
         {32001, 4, 0, 1}},
        {"Up at the first row without wrap: tone, no move",
         {0, false, 0},
         {U, E},
         {32001, 0, 1, 0}},
        {"Up at the first row with wrap goes to the last", {W, false, 0}, {U, E}, {32001, 6, 0, 3}},
        {"Down at the last row with wrap: the first row and its marker",
         {W, true, 6},
         {D, E},
         {32001, 0, 0, -1}},
        {"Home with markers shows the top marker", {0, true, 5}, {key::HOME, E}, {32001, 0, 0, -1}},
        {"PgDn: origin by the height less one, the bar keeps its row",
         {0, false, 1},
         {key::PGDN, E},
         {32001, 4, 0, 3}},
        {"PgDn on the last page goes to the last row",
         {0, false, 1},
         {key::PGDN, key::PGDN, E},
         {32001, 6, 0, 3}},
        {"PgUp on the first page goes to the first row",
         {0, false, 2},
         {key::PGUP, E},
         {32001, 0, 0, 0}},
        {"PgUp with markers reaches the top marker row",
         {0, true, 6},
         {key::PGUP, E},
         {32001, 3, 0, 1}},
        {"Esc gives back the start row", {0, false, 2}, {D, key::ESC}, {32002, 2, 0, 0}},
        {"a letter chooses the row it starts", {S, false, 0}, {'d'}, {32001, 3, 0, 0}},
        {"upper case finds the same row", {S, false, 0}, {'D'}, {32001, 3, 0, 0}},
        {"with letter-moves the letter only moves the bar",
         {S | M, false, 0},
         {'f', U, E},
         {32001, 4, 0, 2}},
        {"a letter no row starts: tone, the bar stays", {S, false, 1}, {'z', E}, {32001, 1, 1, 0}},
        {"without wrap the search ends at the last row", {S, false, 4}, {'b', E}, {32001, 4, 1, 3}},
        {"with wrap the search finds a row before the bar",
         {S | W, false, 4},
         {'b'},
         {32001, 1, 0, 1}},
        {"a letter without the search option: tone", {0, false, 0}, {'d', E}, {32001, 0, 1, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // On the first pass the list is still null, which ls_free has to accept. The pointer is
        // cleared so that TearDown does not free the list twice if make fails.
        ls_free(list);
        list = nullptr;
        // Drops the marker flag a previous case may have set, since make only adds it.
        mf->flags = 0;
        // Gives each case a blank screen and an empty record of tones; the tone counts below are
        // totals and not differences.
        plat::headless_open(25, 80);
        ASSERT_NE(make(c.setup.options, c.setup.markers), nullptr);
        keys(c.keys);
        EXPECT_EQ(ls_run(c.setup.start, list), c.want.result);
        EXPECT_EQ(list->chosen, c.want.chosen);
        EXPECT_EQ(error_tones(), c.want.tones);
        // The origin stays in the list object after its window is removed, so it can be read here.
        EXPECT_EQ(list->win.org_row, c.want.origin);
    }
}

TEST_F(ListTest, SectionShownAndTheSelectionRestored) {
    // Replaces the fixture's file. No list has been made yet, so nothing refers to the old one,
    // and TearDown frees the new one through the same member.
    mf_free(mf);
    mf = mf_new(100, 40);
    ASSERT_NE(mf_rowins(-1, mf, "*COLOURS\nRed\nGreen\n*SIZES\nSmall\nLarge"), 0);
    // Selects another section than the one the list shows, so that a list which forgot to put the
    // selection back would be noticed.
    ASSERT_EQ(mf_kwdset("*SIZES", mf), 1);
    list = ls_def(2, 5, 6, 20, mf, "*COLOURS", wn_single);
    ASSERT_NE(list, nullptr);
    keys({key::DOWN, key::ENTER});
    EXPECT_EQ(ls_run(0, list), 32001);
    // Row numbers count within the section, without its heading: Down from Red (0) gives Green
    // (1).
    EXPECT_EQ(list->chosen, 1);
    ASSERT_NE(mf->keyword, nullptr);
    EXPECT_STREQ(mf->keyword, "*SIZES");
    // The keyword alone could be right while the rows still belonged to *COLOURS; row 0 must be
    // the first row of *SIZES again.
    EXPECT_STREQ(mf_row(0, mf), "Small");
}

TEST_F(ListTest, MissingSectionAndFailingHandlerGiveZero) {
    ASSERT_NE(make(0, false), nullptr);
    // The file has no such keyword, so the run ends with 0 before any key is needed.
    list->section = "*NONE";
    EXPECT_EQ(ls_run(0, list), 0);
    list->section = nullptr;
    // A handler that returns 0 stops the list with an error. The result 0 is distinct from both
    // the choice and the cancel result, so a caller can tell the three apart.
    key_bind(SNAP, kit_keytables[KT_APP], [](Form*) { return 0; });
    keys({SNAP});
    EXPECT_EQ(ls_run(0, list), 0);
    EXPECT_EQ(screen_snapshot({}, false), ScreenPicture().snapshot("a=07")); // window removed
}

TEST_F(ListTest, KeyTablePrinted) {
    // The table is printed in order, with the default entry as "other keys" and two free slots at
    // the end. A key added to the shipped table, or a lost spare slot, shows up as a changed line.
    const std::string printed = key_lines(kit_keytables[KT_LIST]);
    EXPECT_EQ(printed, "Up: bar up\n"
                       "Down: bar down\n"
                       "PgUp: page up\n"
                       "PgDn: page down\n"
                       "Home: first row\n"
                       "End: last row\n"
                       "Enter: choose\n"
                       "Esc: cancel\n"
                       "other keys: letter search\n"
                       "(free)\n"
                       "(free)\n");
}

} // namespace
