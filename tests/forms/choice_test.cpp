// Choice lists: placement by the field, the prompt, copying the chosen row, the failures.
#include <cstdio>
#include <string>
#include <vector>

#include "kit/core/error_codes.h"
#include "kit/forms/choice.h"
#include "kit/forms/field.h"
#include "kit/forms/list.h"
#include "kit/forms/textfield.h"
#include "kit/memfile/memfile.h"
#include "tests/forms/lists_fixture.h"
#include "tests/forms/screen_picture.h"

namespace {

using namespace lists_test;

// Gives each test a memory file with the list sections and a bordered form of 24 by 80. The border
// shifts positions by one: form row 18, column 10 is screen row 19, column 11. Tests that loop
// over cases throw this form away and build their own.
class ChoiceTest : public ListsTest {
  protected:
    void SetUp() override {
        ListsTest::SetUp();
        mf = mf_new(50, 20);
        // *COLOURS has three rows, while *EMPTY is a heading with no rows behind it. Together with
        // *NONE, which is not in the file, the cases reach both ways of having nothing to choose
        // from.
        ASSERT_NE(mf_rowins(-1, mf, "*COLOURS\nRed\nGreen\nBlue\n*EMPTY"), 0);
        form = fm_def(-1, -1, 0, 0, 24, 80, 1, wn_single, 0, 0);
        // With auto-skip off, a full field keeps the cursor until a key leaves it; with the quit
        // question off, no script has to answer it.
        form->flags &= ~static_cast<std::uint32_t>(FM_AUTOSKIP | FM_CONFIRM_QUIT);
    }
    void TearDown() override {
        // The loop ends because fm_free takes the form off fm_list. The forms go before the memory
        // file, since their lists were defined on it.
        while (fm_list)
            fm_free(fm_list); // frees the lists with their fields
        mf_free(mf);
        ListsTest::TearDown();
    }
    // A colour field at form row `row` with a list of the section, and a second field.
    DataField* field(int row, const char* section, std::uint8_t options = 0) {
        // The eight places and a terminator fill the nine bytes of colour, and the four places of
        // the second field fit other in the same way. A longer picture needs a larger array.
        DataField* f = df_def(row, 10, 10, form, colour, FT_STRING, "XXXXXXXX", nullptr);
        ListObj* list = ls_def(0, 0, 6, 20, mf, section, wn_single);
        list->options = options;
        // From here the list belongs to the field and is freed with the form, so a test that frees
        // it itself must also clear this pointer.
        f->head.choice = list;
        df_def(row + 1, 10, 10, form, other, FT_STRING, "XXXX", nullptr);
        return f;
    }
    MemFile* mf = nullptr;
    Form* form = nullptr;
    char colour[9] = "", other[5] = "";
};

TEST_F(ChoiceTest, ListAboveAFieldInTheLowerHalfWithThePrompt) {
    field(18, "*COLOURS");
    // SNAP comes before Down, so the picture has the bar on Red although the script then goes on
    // to choose Green.
    ASSERT_EQ(run(form, {fx::F2, SNAP, key::DOWN, key::ENTER, key::F10}), 32001);
    ASSERT_EQ(g_snaps.size(), 1u);
    const std::string legend = "a=" + attr_hex(1) + " b=" + attr_hex(15) + " c=" + attr_hex(16) +
                               " d=" + attr_hex(9) + " e=" + attr_hex(8) + " f=" + attr_hex(7);
    ScreenPicture want;
    want.box(0, 0, 24, 80, 'a');
    // Five rows are the three colours and two border rows; twelve columns are the field's eight
    // and four more. Starting at row 14 the box ends at row 18, directly above the field on screen
    // row 19.
    want.box(14, 11, 5, 12, 'b').put(15, 13, "Red").put(16, 13, "Green").put(17, 13, "Blue");
    want.paint(15, 13, 8, 'c');
    // The current field has attribute 9 and the one below it attribute 8, in widths 8 and 4 as
    // their pictures give them.
    want.paint(19, 11, 8, 'd').paint(20, 11, 4, 'e');
    want.paint(24, 0, 80, 'f').put(24, 1, kit_msg(19));
    EXPECT_EQ(g_snaps[0], want.snapshot(legend));
    EXPECT_STREQ(colour, "Green");
}

TEST_F(ChoiceTest, Cases) {
    struct Case {
        const char* name;
        int row;
        const char* section;
        std::uint8_t options;
        bool with_list;
        std::vector<int> keys;
        const char* stored;
        int list_top; // screen row of the list window's first row, -1 not checked
        int val_err;  // the validation error the field showed
    };
    constexpr int none = 0;
    // Form row 3 is screen row 4, so a list below the field starts at 5 and one laid over it at 4.
    // In the case that opens by itself, Down and the first Enter already go to the list, without
    // F2.
    const Case cases[] = {
        {"a field in the upper half gets its list below",
         3,
         "*COLOURS",
         0,
         true,
         {fx::F2, key::ENTER, key::F10},
         "Red",
         5,
         none},
        {"Esc in the list leaves the field as it was",
         3,
         "*COLOURS",
         0,
         true,
         {fx::F2, key::ESC, key::F10},
         "",
         5,
         none},
        {"over the field: one row at the field",
         3,
         "*COLOURS",
         LS_OVER_FIELD,
         true,
         {fx::F2, key::DOWN, key::DOWN, key::ENTER, key::F10},
         "Blue",
         4,
         none},
        {"the list starts at the row the field shows",
         3,
         "*COLOURS",
         0,
         true,
         {fx::F2, key::ENTER, fx::F2, key::DOWN, key::ENTER, key::F10},
         "Green",
         -1,
         none},
        {"a list that opens by itself",
         3,
         "*COLOURS",
         LS_AUTO_OPEN,
         true,
         {key::DOWN, key::ENTER, key::ENTER, key::F10},
         "Green",
         -1,
         none},
        {"F2 without a choice list: VAL_ERR 9",
         3,
         "*COLOURS",
         0,
         false,
         {fx::F2, key::F10},
         "",
         -1,
         9},
        {"an empty section: VAL_ERR 88", 3, "*EMPTY", 0, true, {fx::F2, key::F10}, "", -1, 88},
        {"a missing section: VAL_ERR 88", 3, "*NONE", 0, true, {fx::F2, key::F10}, "", -1, 88},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The first pass frees the form from SetUp, later passes the one of the case before.
        // Opening the screen anew then keeps leftovers of one case out of the next.
        while (fm_list)
            fm_free(fm_list);
        plat::headless_open(25, 80);
        g_snaps.clear();
        colour[0] = other[0] = '\0';
        // The last validation error outlives a form, so without this reset a case that expects 0
        // could see the 9 or 88 of another.
        kit_last_val_err = 0;
        form = fm_def(-1, -1, 0, 0, 24, 80, 1, wn_single, 0, 0);
        form->flags &= ~static_cast<std::uint32_t>(FM_AUTOSKIP | FM_CONFIRM_QUIT);
        DataField* f = field(c.row, c.section, c.options);
        ListObj* list = f->head.choice;
        if (!c.with_list) {
            // The pointer is cleared along with the free, or freeing the form would free the list
            // a second time. The local list is stale from here on; the case without a list has
            // list_top -1, so the window check below does not touch it.
            ls_free(list);
            f->head.choice = nullptr;
        }
        ASSERT_EQ(run(form, c.keys), 32001);
        EXPECT_STREQ(colour, c.stored);
        if (c.list_top >= 0) {
            // The window's rectangle normally describes the inside. It is switched to the outer
            // one, border included, to compare the box's first row, and then switched back.
            wn_outer(&list->win);
            EXPECT_EQ(list->win.top, c.list_top);
            wn_inner(&list->win);
        }
        EXPECT_EQ(kit_last_val_err, c.val_err);
        // A refused choice is reported to the user and remembered in kit_last_val_err, but the
        // live error variables have to be clear again when the form returns.
        EXPECT_EQ(VAL_ERR, 0);
        EXPECT_EQ(TW_ERR, 0);
    }
}

TEST_F(ChoiceTest, APromptWindowThatCannotBeShownGivesValErr72) {
    field(3, "*COLOURS");
    // The next allocation, the prompt copy's save-under buffer, fails.
    key_bind(SNAP, kit_keytables[KT_APP], [](Form*) {
        // Arming the failure from a key handler starts the count after the form is up. Armed
        // before run, it would hit an allocation made while the form is being shown.
        mem_fail_after(1);
        return 1;
    });
    ASSERT_EQ(run(form, {SNAP, fx::F2, key::F10}), 32001);
    EXPECT_EQ(kit_last_val_err, 72);
    EXPECT_EQ(TW_ERR, 0);
    EXPECT_STREQ(colour, "");
}

TEST_F(ChoiceTest, AListThatCannotRunGivesTheApplicationsMessageForTheKitError) {
    field(3, "*COLOURS");
    // The hook turns a kit error into an application message number. Running out of memory gives
    // 77, which is the number expected below in place of one of the kit's own.
    fm_kit_err_msg = [](int tw_err) { return tw_err == TWE_NOMEM ? 77 : 0; };
    // The second allocation from here, the list window's save-under buffer, fails.
    key_bind(SNAP, kit_keytables[KT_APP], [](Form*) {
        // The first allocation is the prompt copy's buffer, as in the test before. Letting it
        // succeed moves the failure on to the list itself.
        mem_fail_after(2);
        return 1;
    });
    ASSERT_EQ(run(form, {SNAP, fx::F2, key::F10}), 32001);
    // The hook is a global, so it is taken out again before the results are compared and later
    // tests do not inherit it.
    fm_kit_err_msg = nullptr;
    EXPECT_EQ(kit_last_val_err, 77);
    EXPECT_EQ(TW_ERR, 0);
    EXPECT_STREQ(colour, "");
}

TEST_F(ChoiceTest, MoveOnAfterAChoice) {
    field(3, "*COLOURS", LS_MOVE_ON);
    // The choice moves the cursor on: the next typed text goes into the second field.
    ASSERT_EQ(
        run(form, std::vector<int>{fx::F2, key::ENTER} + typed("ab") + std::vector<int>{key::F10}),
        32001);
    EXPECT_STREQ(colour, "Red");
    // The text arrives here without an Enter or Tab in the script, so the move can come only from
    // the list's option.
    EXPECT_STREQ(other, "ab");
}

} // namespace

namespace {

TEST_F(ChoiceTest, APromptLineAtTheTopDoesNotCutTheList) {
    // The prompt line limits the list only where it lies on the list's side of the field.
    struct Case {
        const char* name;
        int row;      // the field's form row
        int list_top; // screen row of the list's box
    };
    const Case cases[] = {{"upper half: below the field", 3, 5}, {"lower half: above it", 18, 14}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        while (fm_list)
            fm_free(fm_list);
        plat::headless_open(25, 80);
        g_snaps.clear();
        colour[0] = '\0';
        form = fm_def(-1, -1, 0, 0, 24, 80, 1, wn_single, 0, 0);
        form->flags &= ~static_cast<std::uint32_t>(FM_AUTOSKIP | FM_CONFIRM_QUIT);
        // Moves the prompt from the bottom row to screen row 0, where it covers the form's top
        // border. In the first case it then lies on the far side of the field from the list, in
        // the second on the same side.
        wn_mov(form->prompt, 0, 0, 1, 80);
        field(c.row, "*COLOURS");
        ASSERT_EQ(run(form, {fx::F2, SNAP, key::DOWN, key::ENTER, key::F10}), 32001);
        ASSERT_EQ(g_snaps.size(), 1u);
        // Letters in the order the attributes first appear on the screen.
        const bool below = c.list_top > c.row;
        // The snapshot hands out letters from the top of the screen down. With the list below, the
        // field's attribute is met before the box and the bar; with the list above, after them.
        // Hence c, d, e change places.
        const char box = below ? 'd' : 'c', bar = below ? 'e' : 'd', cur = below ? 'c' : 'e';
        std::string legend = "a=" + attr_hex(form->prompt->text_attr) + " b=" + attr_hex(1);
        legend += below
                      ? " c=" + attr_hex(9) + " d=" + attr_hex(15) + " e=" + attr_hex(16) + " f=07"
                      : " c=" + attr_hex(15) + " d=" + attr_hex(16) + " e=" + attr_hex(9) +
                            " f=" + attr_hex(8) + " g=07";
        ScreenPicture want;
        want.box(0, 0, 24, 80, 'b');
        want.paint(24, 0, 80, below ? 'f' : 'g');
        // In the upper-half case the second field is on screen row 5, under the top row of the box
        // drawn next. Its f is painted over, which leaves that letter free for the empty bottom
        // row.
        want.paint(c.row + 1, 11, 8, cur).paint(c.row + 2, 11, 4, 'f');
        want.box(c.list_top, 11, 5, 12, box)
            .put(c.list_top + 1, 13, "Red")
            .put(c.list_top + 2, 13, "Green")
            .put(c.list_top + 3, 13, "Blue");
        want.paint(c.list_top + 1, 13, 8, bar);
        // Drawn last because it replaces the form's top border, which the earlier box call put on
        // row 0.
        want.put(0, 0, std::string(80, ' '), 'a').put(0, 1, kit_msg(19));
        EXPECT_EQ(g_snaps[0], want.snapshot(legend));
        EXPECT_STREQ(colour, "Green");
    }
}

// Memory-file text fields take their choice list by their window's rectangle, and the chosen
// row becomes their text.
class TextChoiceTest : public ChoiceTest {
  protected:
    void SetUp() override {
        ChoiceTest::SetUp();
        // The tests use both one-row and three-row text fields, and these take their keys from
        // different tables, so F2 has to be bound in both.
        key_bind(fx::F2, kit_keytables[KT_EDIT_LINE], ch_run);
        key_bind(fx::F2, kit_keytables[KT_EDIT_MULTI], ch_run);
    }
    // A text field at form row `row`, column 10, of `height` rows of 10 columns and as many
    // lines, with a list of the colours, and a data field below it.
    TextField* text_field(int row, int height, std::uint8_t options = 0, int width = 10) {
        // Window and text get the same height and width, so the whole text is visible and no
        // scrolling comes into the pictures.
        TextField* tf = tf_def(form, row, 10, height, width, height, width);
        // The largest field here has three rows of 10 columns, 30 characters, which leaves room to
        // spare in the 40 bytes of notes. Larger cases need a larger array.
        tf_bind(tf, notes, sizeof notes);
        ListObj* list = ls_def(0, 0, 6, 20, mf, "*COLOURS", wn_single);
        list->options = options;
        tf->ed.head.choice = list;
        df_def(row + height, 10, 10, form, other, FT_STRING, "XXXX", nullptr);
        return tf;
    }
    char notes[40] = "";
};

TEST_F(TextChoiceTest, ListAboveATextFieldsWindowInTheLowerHalf) {
    text_field(15, 3);
    ASSERT_EQ(run(form, {fx::F2, SNAP, key::DOWN, key::ENTER, key::F10}), 32001);
    ASSERT_EQ(g_snaps.size(), 1u);
    const std::string legend = "a=" + attr_hex(1) + " b=" + attr_hex(15) + " c=" + attr_hex(16) +
                               " d=" + attr_hex(9) + " e=" + attr_hex(8) + " f=" + attr_hex(7);
    // The window takes screen rows 16-18; the list ends on the row above it.
    ScreenPicture want;
    want.box(0, 0, 24, 80, 'a');
    // Five rows from row 11 end at row 15, against the window's first row 16. The width follows
    // the field as for data fields: 10 columns and four more give 14.
    want.box(11, 11, 5, 14, 'b').put(12, 13, "Red").put(13, 13, "Green").put(14, 13, "Blue");
    want.paint(12, 13, 10, 'c');
    for (int r = 16; r <= 18; ++r)
        want.paint(r, 11, 10, 'd');
    want.paint(19, 11, 4, 'e');
    want.paint(24, 0, 80, 'f').put(24, 1, kit_msg(19));
    EXPECT_EQ(g_snaps[0], want.snapshot(legend));
    EXPECT_STREQ(notes, "Green");
}

TEST_F(TextChoiceTest, Cases) {
    struct Case {
        const char* name;
        int row, height, width;
        std::uint8_t options;
        const char* before; // the variable's text when the form starts
        std::vector<int> keys;
        const char* stored;
        const char* other;
        int list_top; // screen row of the list window's first row
    };
    // Form row 3 is screen row 4. A window of one row puts the list at 5, one of three rows (4 to
    // 6) at 7, and laying it over the field at 4. The case with "Blue" presses Enter without Down,
    // so it passes only if the list opens on that row. A width of 4 cuts "Green" to "Gree".
    const Case cases[] = {
        {"a one-line field in the upper half gets its list below", 3, 1, 10, 0, "",
         std::vector<int>{fx::F2, key::DOWN, key::ENTER, key::F10}, "Green", "", 5},
        {"a window of three rows gets it below its last row", 3, 3, 10, 0, "",
         std::vector<int>{fx::F2, key::ENTER, key::F10}, "Red", "", 7},
        {"over the field: one row at the window's first row", 3, 3, 10, LS_OVER_FIELD, "",
         std::vector<int>{fx::F2, key::DOWN, key::DOWN, key::ENTER, key::F10}, "Blue", "", 4},
        {"the list starts at the row the field shows", 3, 1, 10, 0, "Blue",
         std::vector<int>{fx::F2, key::ENTER, key::F10}, "Blue", "", 5},
        {"the row replaces the text, cut to a one-line field", 3, 1, 4, 0, "ab cd",
         std::vector<int>{fx::F2, key::DOWN, key::ENTER, key::F10}, "Gree", "", 5},
        {"Esc in the list leaves the text as it was", 3, 1, 10, 0, "mine",
         std::vector<int>{fx::F2, key::ESC, key::F10}, "mine", "", 5},
        {"option 40h moves on after the choice", 3, 1, 10, LS_MOVE_ON, "",
         std::vector<int>{fx::F2, key::ENTER} + typed("ab") + std::vector<int>{key::F10}, "Red",
         "ab", 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        while (fm_list)
            fm_free(fm_list);
        plat::headless_open(25, 80);
        // The text has to be in the variable before the form runs, because the field is filled
        // from it and the list looks for its starting row by what the field shows.
        std::snprintf(notes, sizeof notes, "%s", c.before);
        other[0] = '\0';
        kit_last_val_err = 0;
        form = fm_def(-1, -1, 0, 0, 24, 80, 1, wn_single, 0, 0);
        form->flags &= ~static_cast<std::uint32_t>(FM_AUTOSKIP | FM_CONFIRM_QUIT);
        TextField* tf = text_field(c.row, c.height, c.options, c.width);
        ListObj* list = tf->ed.head.choice;
        ASSERT_EQ(run(form, c.keys), 32001);
        EXPECT_STREQ(notes, c.stored);
        EXPECT_STREQ(other, c.other);
        // Unlike the data field cases, each case here keeps its list, so the position can be read
        // without a condition.
        wn_outer(&list->win);
        EXPECT_EQ(list->win.top, c.list_top);
        wn_inner(&list->win);
        EXPECT_EQ(kit_last_val_err, 0);
        EXPECT_EQ(TW_ERR, 0);
    }
}

} // namespace
