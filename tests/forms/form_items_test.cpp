// Background items, menu items placed in a form, the menu branch of fm_dn, what fm_free
// releases, and the kit's switches.
#include "tests/forms/forms_fixture.h"

#include <cstring>

#include "kit/core/error_codes.h"

namespace {

using namespace fx;

using FormItems = FormsTest;

// The window is 6 by 20 with a single border, so its inside is 4 by 18 and the fill covers all of
// it. The box, line and text that follow each overwrite part of the dots; drawn in another order,
// the fill would wipe them out. "Hi" is given five cells, so two letters and three blanks take its
// own attribute (d) before the dots go on.
TEST_F(FormItems, BackgroundItemsDrawnInOrder) {
    Form* f = fm_def(-1, -1, 0, 0, 6, 20, 1, wn_single, 0, 0);
    fm_fill(f, 0, 0, 4, 18, '.', 3, 2);
    fm_box(f, 0, 0, 3, 6, wn_double, 3);
    fm_line(f, 3, 0, 18, wn_single, 3, 0);
    fm_text(f, 1, 8, 4, "Hi", 5);
    ASSERT_TRUE(fm_up(f));
    EXPECT_EQ(
        screen_snapshot({0, 0, 6, 20}, false),
        expected_snapshot({"┌──────────────────┐", "│╔════╗............│", "│║....║..Hi   .....│",
                           "│╚════╝............│", "│──────────────────│", "└──────────────────┘"},
                          {"aaaaaaaaaaaaaaaaaaaa", "abbbbbbcccccccccccca", "abccccbccdddddccccca",
                           "abbbbbbcccccccccccca", "abbbbbbbbbbbbbbbbbba", "aaaaaaaaaaaaaaaaaaaa"},
                          "a=17 b=1F c=71 d=84"));
}

// File-scope because a key handler is a plain function and cannot reach the fixture. The test
// therefore sets it to 0 itself before the run.
int entered_with_enter = 0;
// Counts the Enter and asks the form to exit. The script that uses it holds no keys, so without
// the fm_cmd here nothing would end the loop.
int record_enter(Form* f) {
    ++entered_with_enter;
    fm_cmd(f, FM_EXIT);
    return 1;
}

TEST_F(FormItems, MenuItemOfAPullDownGetsAnAutomaticEnter) {
    Form* bar = fm_def(0, 0, 0, 0, 3, 30, 1, wn_single, 0, 0);
    Form* pull = fm_def(0x0000, 0x0000, 2, 0, 4, 10, 1, wn_single, 0, 0);
    pull->flags |= MN_PULLDOWN;
    MenuItem* m = fm_menuitem(bar, 0, 1, "File", 0, nullptr);
    ASSERT_NE(m, nullptr);
    // The width is taken from the text: "File" gives 4.
    EXPECT_EQ(m->head.width, 4);
    EXPECT_STREQ(m->text, "File");
    EXPECT_EQ(m->letter_attr, 14);
    m->sub = pull;
    // The application's table is searched before the menu's own, so this handler receives the
    // Enter in place of the menu's.
    key_bind(key::ENTER, kit_keytables[KT_APP], record_enter);
    entered_with_enter = 0;
    EXPECT_EQ(run(bar, {}), FM_EXIT); // no key typed: the Enter came by itself
    EXPECT_EQ(entered_with_enter, 1);
    // The pending mark is used up by the one Enter. That fits the count of 1: the item does not
    // press Enter again on the next turn of the loop.
    EXPECT_FALSE(m->head.options & IT_PENDING_ENTER);
}

TEST_F(FormItems, DnTakesDownAMenuWhoseParentIsClosingWithoutTouchingTheScreen) {
    Form* parent = data_form();
    Form* menu = fm_def(0, 0, 2, 2, 4, 10, 1, wn_single, 0, 0);
    fm_menuitem(menu, 0, 0, "Item", 0, nullptr);
    ASSERT_TRUE(fm_up(parent));
    ASSERT_TRUE(fm_up(menu));
    // The link is set by hand once both forms are up. The parent's status is then written directly
    // too, so fm_dn sees a closing parent without any loop having run.
    menu->parent = parent;
    const std::string with_menu = screen_snapshot();
    // Without MN_RESTORE and with the parent closing, the screen keeps the menu's cells.
    menu->flags &= ~MN_RESTORE;
    parent->status = FM_EXIT;
    fm_dn(menu);
    // Even when the screen is left alone, the form and its window must both count as down and the
    // saved cells must be gone, otherwise the later fm_up of the same menu would start from stale
    // state.
    EXPECT_FALSE(menu->flags & FM_DISPLAYED);
    EXPECT_FALSE(menu->window->flags & WN_UP);
    EXPECT_EQ(menu->window->saved, nullptr);
    EXPECT_EQ(screen_snapshot(), with_menu);
    // With MN_RESTORE (a new menu's default) its window removes it all the same.
    fm_dn(parent);
    // The status still says the parent is closing from the first half; it is cleared so that the
    // parent goes up again as an ordinary open form.
    parent->status = 0;
    ASSERT_TRUE(fm_up(parent));
    const std::string plain = screen_snapshot();
    ASSERT_TRUE(fm_up(menu));
    EXPECT_NE(screen_snapshot(), plain);
    // MN_RESTORE was off when the menu went up and is set only now, so the choice is made in
    // fm_dn. The cells under the menu must therefore have been saved at fm_up whatever the flag
    // said then.
    menu->flags |= MN_RESTORE;
    parent->status = FM_EXIT;
    fm_dn(menu);
    EXPECT_EQ(screen_snapshot(), plain);
}

int releases = 0;
void count_release(Form*) {
    ++releases;
}

TEST_F(FormItems, FreeReleasesWhatTheFormOwns) {
    Form* f = data_form();
    // The flags are set by hand to make this form look like one loaded from a library, which is
    // what brings fm_release_library into play when it is freed.
    f->flags |= FM_FROM_LIBRARY | FM_PREPARED;
    f->text_pool = static_cast<char*>(mem_get(16));
    fm_release_library = count_release;
    releases = 0;
    // A kit-owned picture leaves the kit's list with its field.
    KitNode* pic = kl_insert(fm_pictures, 6);
    // Six bytes: five picture characters and the terminating zero, which fills the node exactly.
    std::memcpy(pic->data, "XXXXX", 6);
    char v[6];
    DataField* d = df_def(0, 0, 0, f, v, FT_STRING, static_cast<const char*>(pic->data), nullptr);
    const char lo[] = "a", hi[] = "m";
    ASSERT_TRUE(df_range(d, lo, hi));
    // A menu item's linked menu loaded for it on demand is freed with it.
    Form* sub = fm_def(0, 0, 0, 0, 3, 10, 1, nullptr, 0, 0);
    sub->check |= FM_CK_ON_DEMAND;
    Form* kept = fm_def(0, 0, 0, 0, 3, 10, 1, nullptr, 0, 0);
    MenuItem* m1 = fm_menuitem(f, 2, 0, "Sub", 0, nullptr);
    m1->sub = sub;
    // Sets m1 apart from m2: its menu is marked as loaded for the item, in the item's readiness
    // and in the menu's own check bits. The menu of m2 has neither mark.
    m1->head.readiness = IT_RD_OBJECT | IT_RD_LOADED;
    MenuItem* m2 = fm_menuitem(f, 3, 0, "Kept", 0, nullptr);
    m2->sub = kept; // not loaded for the item: left alone
    fm_free(f);
    EXPECT_EQ(releases, 1);
    EXPECT_EQ(kl_count(fm_pictures), 0);
    // The kept menu is still on the forms list, and the fixture's TearDown, which frees from
    // fm_list until it is empty, disposes of it.
    EXPECT_EQ(fm_list, kept);
}

TEST_F(FormItems, UpReportsAChoiceListWithoutItsMemoryFile) {
    Form* f = data_form();
    char v[6];
    DataField* d = df_def(0, 0, 0, f, v, FT_STRING, "XXXXX", nullptr);
    d->head.choice = static_cast<ListObj*>(mem_get(sizeof(ListObj)));
    f->flags |= FM_FROM_LIBRARY;
    // Assigned, not or-ed, so FM_CK_BOUND is the only check bit left on the form.
    f->check = FM_CK_BOUND;
    // The build has to succeed first; that places the failure below in fm_up and not in the
    // preparation of the form.
    ASSERT_TRUE(fm_build(f));
    EXPECT_EQ(fm_up(f), 0);
    EXPECT_EQ(TW_ERR, TWE_NO_CHOICE_FILE);
    // TW_ERR is global, so it is cleared here to keep the expected error out of later tests.
    TW_ERR = 0;
}

TEST_F(FormItems, KitSwitchesYesKeyAndSeparator) {
    kit_yes_key = 'j';
    kit_separator = '.';
    kit_decimal_point = ',';
    Form* f = data_form();
    std::int16_t n = 0;
    DataField* d = df_def(0, 0, 0, f, &n, FT_INT16, "999999", nullptr);
    d->head.options |= DF_SEPARATORS;
    f->flags |= FM_CONFIRM_EXIT;
    const int before = error_tones();
    // F10 stores the number and brings up the exit question. The y is refused with one tone and
    // the question stays open; J then answers it, although the switch holds a lower-case j.
    EXPECT_EQ(run(f, typed("4321") + std::vector<int>{key::F10, 'y', 'J'}), FM_EXIT);
    EXPECT_EQ(error_tones() - before, 1); // y is no longer the yes key
    EXPECT_EQ(n, 4321);
    // Five characters, 4.321, set to the right in the six cells of the picture, leaving one blank
    // in front.
    EXPECT_EQ(cells(f, 0, 0, 6), " 4.321");
    // The decimal point is refused by the integer syntax.
    VAL_ERR = 0;
    // The text is six characters long like the picture. It is handed straight to the type's check,
    // without a form loop, so VAL_ERR is cleared before and after.
    EXPECT_FALSE(fld_type(FT_INT16)->type_check(d, "  1,5 "));
    EXPECT_EQ(VAL_ERR, 10);
    VAL_ERR = 0;
}

TEST_F(FormItems, StringRangeAndForcedCursor) {
    Form* f = data_form();
    char v[6] = "";
    DataField* d = df_def(0, 0, 0, f, v, FT_STRING, "XXXXX", nullptr);
    ASSERT_TRUE(df_range(d, "b", "d"));
    d->head.options |= DF_HIDDEN;
    // Static, so that the lambda below can use it without a capture; only a lambda without
    // captures converts to the plain function pointer key_bind takes.
    static int cursor_col = -1;
    key_bind(key::F12, kit_keytables[KT_APP], [](Form*) {
        int r;
        plat::display_get_cursor(&r, &cursor_col);
        return 1;
    });
    kit_last_val_err = 0;
    // Row 20 lies below the 12-row screen. The column is 0, so a later reading of 0 means the form
    // did not move the cursor.
    cur_set(20, 0);
    // "e" is past the range; "c" is inside it. A hidden field without a mask keeps the
    // hardware cursor away unless the kit forces it.
    EXPECT_EQ(run(f, {key::F12, 'e', key::F10, fx::F6, 'c', key::F10}), FM_EXIT);
    EXPECT_EQ(kit_last_val_err, 13);
    EXPECT_STREQ(v, "c");
    EXPECT_EQ(cursor_col, 0);
    // run leaves the form displayed. It is taken down so that the next run puts it up afresh, this
    // time with the cursor forced.
    fm_dn(f);
    kit_force_cursor = true;
    EXPECT_EQ(run(f, {key::F12, 'c', key::F10}), FM_EXIT); // blank is below the range
    EXPECT_EQ(cursor_col, f->window->left);
}

} // namespace

namespace {

using namespace fx;

// SetUp has already started the kit with 12 rows, so each pass is a restart at another height, and
// the templates must follow it. With 25 rows the choice window spans rows 17 to 22 and the message
// line is row 24; with 43 rows they are 35 to 40 and 42.
TEST_F(FormItems, StartUpHooksBuildTheFormsTemplates) {
    for (int rows : {25, 43}) {
        SCOPED_TRACE(rows);
        kit_test_start(rows, 80);
        EXPECT_EQ(kit_startup_hook(KIT_HOOK_CHOICE), forms_choice_hook);
        EXPECT_EQ(kit_startup_hook(KIT_HOOK_FORMS), forms_window_hook);
        struct Expect {
            Window* w;
            int top, left, bottom, right;
            bool border;
            std::uint8_t attr;
            int lmargin;
        } windows[] = {
            {&wn_choice, rows - 8, 0, rows - 3, 79, true, 15, 1},
            {&wn_dataform, 0, 0, rows - 2, 79, true, 1, 0},
            {&wn_menu, 0, 0, rows - 2, 79, true, 1, 0},
            {&wn_message, rows - 1, 0, rows - 1, 79, false, 6, 1},
        };
        for (const Expect& e : windows) {
            // wn_outer is given a writable window, so it works on a copy and the global template
            // keeps its own edges. The numbers in the table are the edges after that call.
            Window w = *e.w;
            wn_outer(&w);
            EXPECT_EQ(w.top, e.top);
            EXPECT_EQ(w.left, e.left);
            EXPECT_EQ(w.bottom, e.bottom);
            EXPECT_EQ(w.right, e.right);
            EXPECT_EQ(w.border != nullptr, e.border);
            EXPECT_EQ(w.text_attr, e.attr);
            EXPECT_EQ(w.lmargin, e.lmargin);
        }
        EXPECT_FALSE(wn_dataform.flags & WN_BLANK_EOL);
        EXPECT_FALSE(wn_menu.flags & WN_BLANK_EOL);
        ASSERT_NE(fm_pictures, nullptr);
        EXPECT_EQ(kl_count(fm_pictures), 0);
        EXPECT_EQ(fm_list, nullptr);
    }
    EXPECT_EQ(fld_longest_text(), 6);
}

} // namespace
