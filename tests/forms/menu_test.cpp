// Menus: a menu bar with pull-downs as whole screens, Left / Right / Esc, the item action
// protocol, letter selection, sizing and its errors, hooks, check marks, MENUCALL and
// FORMCALL links, mn_hide and mn_show around a dialog.
#include <string>
#include <vector>

#include "kit/core/error_codes.h"
#include "kit/forms/field.h"
#include "kit/forms/menu.h"
#include "tests/forms/lists_fixture.h"
#include "tests/forms/screen_picture.h"

namespace {

using namespace lists_test;

constexpr std::int32_t PULLDOWN = MN_PULLDOWN;
constexpr std::int32_t FIT_HIGH = static_cast<std::int32_t>(MN_FIT >> 16);

std::vector<std::string> g_chosen;
int g_result = 0;
int record(Form* m) {
    g_chosen.push_back(static_cast<MenuItem*>(fm_current(m))->text);
    return g_result;
}

class MenuTest : public ListsTest {
  protected:
    void SetUp() override {
        ListsTest::SetUp();
        g_chosen.clear();
        g_result = MN_CLOSE_ALL;
    }
    // A one-row bar without a border at the top of the screen.
    Form* bar(const std::vector<std::pair<int, const char*>>& items) {
        Form* m = fm_def(0, 0, 0, 0, 1, 80, 1, nullptr, 0, 0);
        for (auto [col, text] : items)
            fm_menuitem(m, 0, col, text, 0, nullptr);
        return m;
    }
    // A bordered pull-down sized to its items, placed under its bar item.
    Form* pulldown(const std::vector<const char*>& items, FormHook action = record) {
        Form* m = fm_def(PULLDOWN, FIT_HIGH, -2, -2, 10, 10, 1, wn_single, 0, 0);
        int row = 0;
        for (const char* text : items)
            fm_menuitem(m, row++, 0, text, 0, action);
        return m;
    }
    static MenuItem* item(Form* m, int n) { return static_cast<MenuItem*>(fm_itemn(n, m)); }
};

TEST_F(MenuTest, BarWithPullDownsRightOpensTheNextEscClosesOnlyThePullDown) {
    Form* b = bar({{2, "File"}, {10, "Edit"}});
    Form* file = pulldown({"Open", "Save as"});
    Form* edit = pulldown({"Copy", "Paste"});
    mn_submenu_item(item(b, 0), file);
    mn_submenu_item(item(b, 1), edit);
    b->flags &= ~static_cast<std::uint32_t>(MN_ESC_CLOSES);
    // The first pull-down opens at once; Right closes it and opens the next; Esc closes that
    // one and leaves the bar; Down in the bar does nothing for a one-row bar, Enter opens Edit
    // again and its first item ends everything.
    keys({SNAP, key::RIGHT, SNAP, key::ESC, SNAP, key::ENTER, key::ENTER});
    EXPECT_EQ(mn_run(b, 0), 32001);
    ASSERT_EQ(g_snaps.size(), 3u);
    const std::string legend =
        "a=" + attr_hex(1) + " b=" + attr_hex(9) + " c=" + attr_hex(8) + " d=" + attr_hex(0);
    auto with_bar = [](int current) {
        ScreenPicture p;
        for (int r = 1; r < 25; ++r)
            p.paint(r, 0, 80, 'd');
        p.put(0, 2, "File", current == 0 ? 'b' : 'c').put(0, 10, "Edit", current == 1 ? 'b' : 'c');
        p.paint(0, current == 0 ? 10 : 2, 1, 'b'); // the other item's selection letter
        return p;
    };
    ScreenPicture open_file = with_bar(0);
    open_file.box(1, 2, 4, 11, 'a')
        .put(2, 4, "Open", 'b')
        .put(3, 4, "Save as", 'c')
        .paint(3, 4, 1, 'b');
    EXPECT_EQ(g_snaps[0], open_file.snapshot(legend));
    ScreenPicture open_edit = with_bar(1);
    open_edit.box(1, 10, 4, 9, 'a')
        .put(2, 12, "Copy", 'b')
        .put(3, 12, "Paste", 'c')
        .paint(3, 12, 1, 'b');
    EXPECT_EQ(g_snaps[1], open_edit.snapshot(legend));
    EXPECT_EQ(g_snaps[2], with_bar(1).snapshot(legend));
    EXPECT_EQ(g_chosen, std::vector<std::string>{"Copy"});
    EXPECT_EQ(screen_snapshot({}, false), ScreenPicture().snapshot("a=07"));
}

TEST_F(MenuTest, ActionResultsCloseMenusUpwards) {
    struct Case {
        const char* name;
        int result;
        std::vector<bool> open_after; // bar, pull-down, third level
        int status;
    };
    const Case cases[] = {
        {"0 stays", MN_STAY, {true, true, true}, 32001},
        {"1 closes the menu itself", 1, {true, true, false}, 32001},
        {"2 closes it and its parent", 2, {true, false, false}, 32001},
        {"5 stops below the outermost", 5, {true, false, false}, 32001},
        {"-1 closes all but the outermost", MN_CLOSE_INNER, {true, false, false}, 32001},
        {"-2 closes all three", MN_CLOSE_ALL, {}, 32001},
        {"-999 ends the loops with failure", MN_FAIL, {}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        while (fm_list)
            fm_free(fm_list);
        plat::headless_open(25, 80);
        g_snaps.clear();
        g_result = c.result;
        Form* b = bar({{2, "File"}});
        Form* mid = pulldown({"More"});
        Form* third = pulldown({"Deep"});
        mn_submenu_item(item(b, 0), mid);
        mn_submenu_item(item(mid, 0), third);
        static std::vector<bool>* state;
        static Form* levels[3];
        levels[0] = b, levels[1] = mid, levels[2] = third;
        static std::vector<bool> seen;
        seen.clear();
        state = &seen;
        key_bind(SNAP, kit_keytables[KT_APP], [](Form*) {
            for (Form* m : levels)
                state->push_back(m->flags & FM_DISPLAYED);
            return 1;
        });
        // Enter chooses "Deep"; the snapshot key records what is still open; Esc then closes
        // everything that is left (new menus close on Esc even without a parent).
        keys({key::ENTER, SNAP, key::ESC, key::ESC, key::ESC});
        EXPECT_EQ(mn_run(b, 0), c.status);
        EXPECT_EQ(seen, c.open_after);
    }
}

TEST_F(MenuTest, LetterSelection) {
    struct Case {
        const char* name;
        bool wrap;
        std::vector<int> keys;
        std::vector<std::string> chosen;
        int tones;
    };
    const Case cases[] = {
        {"a letter chooses the item after the current one", true, {'s'}, {"Save"}, 0},
        {"upper case works alike", true, {'P'}, {"Print"}, 0},
        {"a letter no item carries: tone, the item stays", true, {'z', key::ENTER}, {"Open"}, 1},
        {"with wrap an item before the current one is found",
         true,
         {key::CTRL_END, 'o'},
         {"Open"},
         0},
        {"without wrap the search ends at the last item",
         false,
         {key::CTRL_END, 'o', key::ENTER},
         {"Print"},
         1},
        {"the current item is examined last", true, {key::DOWN, 's'}, {"Save"}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        while (fm_list)
            fm_free(fm_list);
        plat::headless_open(25, 80);
        g_chosen.clear();
        Form* m = fm_def(0, 0, 2, 2, 6, 12, 1, wn_single, 0, 0);
        int row = 0;
        for (const char* t : {"Open", "Save", "Close", "Print"})
            fm_menuitem(m, row++, 0, t, 0, record);
        if (!c.wrap) m->flags &= ~static_cast<std::uint32_t>(FM_WRAP);
        keys(c.keys);
        EXPECT_EQ(mn_run(m, 0), 32001);
        EXPECT_EQ(g_chosen, c.chosen);
        EXPECT_EQ(error_tones(), c.tones);
    }
}

TEST_F(MenuTest, SizingToTheContentsAndTheErrors) {
    // A bordered menu whose items reach column 20 is 24 columns wide.
    Form* m = fm_def(0, FIT_HIGH, 2, 5, 10, 60, 1, wn_single, 0, 0);
    fm_menuitem(m, 0, 0, "12345678901234567890", 0, record);
    fm_menuitem(m, 1, 0, "short", 0, record);
    ASSERT_EQ(mn_up(m), 1);
    wn_outer(m->window);
    EXPECT_EQ(m->window->right - m->window->left + 1, 24);
    EXPECT_EQ(m->window->bottom - m->window->top + 1, 4);
    wn_inner(m->window);
    fm_dn(m);

    std::vector<std::string> reports;
    static std::vector<std::string>* sink;
    sink = &reports;
    kit_error_handler = [](const char* op) { sink->push_back(op); };
    // Eight rows from row 20 do not fit a 25-row screen.
    Form* tall = fm_def(0, FIT_HIGH, 20, 0, 5, 20, 1, wn_single, 0, 0);
    for (int i = 0; i < 8; ++i)
        fm_menuitem(tall, i, 0, "item", 0, record);
    EXPECT_EQ(mn_up(tall), 0);
    EXPECT_EQ(TW_ERR, TWE_MENU_FIT);
    EXPECT_EQ(reports, std::vector<std::string>{"mn_up"});
    TW_ERR = 0;
    reports.clear();
    // A library menu whose item names a sub-menu that is not attached.
    Form* lib = fm_def(0, 0, 2, 2, 5, 20, 1, wn_single, 0, 0);
    MenuItem* it = fm_menuitem(lib, 0, 0, "Sub", 0, mn_menucall);
    it->target_name = "M_Missing";
    lib->flags |= FM_FROM_LIBRARY;
    lib->check = FM_CK_BOUND;
    EXPECT_EQ(mn_run(lib, 0), 0);
    EXPECT_EQ(TW_ERR, TWE_NO_SUBMENU);
    EXPECT_FALSE(lib->flags & FM_DISPLAYED);
    kit_error_handler = nullptr;
    TW_ERR = 0;
}

TEST_F(MenuTest, BeforeItemHookReturningZeroEndsTheMenuWithZero) {
    Form* m = fm_def(0, 0, 2, 2, 5, 20, 1, wn_single, 0, 0);
    fm_menuitem(m, 0, 0, "One", 0, record);
    m->before = [](Form*) { return 0; };
    EXPECT_EQ(mn_run(m, 0), 0);
    EXPECT_FALSE(m->flags & FM_DISPLAYED);
}

TEST_F(MenuTest, AfterItemHookReturningZeroEndsTheMenuWithZero) {
    Form* m = fm_def(0, 0, 2, 2, 5, 20, 1, wn_single, 0, 0);
    fm_menuitem(m, 0, 0, "One", 0, record);
    fm_menuitem(m, 1, 0, "Two", 0, record);
    m->after = [](Form*) { return 0; };
    g_result = MN_STAY;
    keys({key::ENTER, key::ESC}); // Esc ends the field loop: the after hook stops the menu
    EXPECT_EQ(mn_run(m, 0), 0);
    EXPECT_EQ(g_chosen, std::vector<std::string>{"One"});
}

TEST_F(MenuTest, PromptWindowKeptBelowTheMenu) {
    Form* m = fm_def(0, FIT_HIGH, 3, 10, 10, 30, 1, wn_single, 0, 0);
    fm_menuitem(m, 0, 0, "One", 0, record)->head.prompt = "the first";
    fm_menuitem(m, 1, 0, "Two", 0, record);
    keys({SNAP, key::ENTER});
    EXPECT_EQ(mn_run(m, 0), 32001);
    ASSERT_EQ(g_snaps.size(), 1u);
    // The menu fills rows 3-6 (two items and the border): the prompt is on row 7.
    wn_outer(m->prompt);
    EXPECT_EQ(m->prompt->top, 7);
    wn_inner(m->prompt);
    EXPECT_NE(g_snaps[0].find("| the first"), std::string::npos) << g_snaps[0];
}

TEST_F(MenuTest, AStatusOutsideTheLoopSetEndsTheLoop) {
    Form* m = fm_def(0, 0, 2, 2, 5, 20, 1, wn_single, 0, 0);
    fm_menuitem(m, 0, 0, "One", 0, [](Form* f) {
        fm_cmd(f, FM_NEXT_FORM); // no chain: a status the menu loop has no use for
        return 0;
    });
    keys({key::ENTER});
    EXPECT_EQ(mn_run(m, 0), FM_NEXT_FORM);
}

TEST_F(MenuTest, CheckMarkFlipsAndShowsAtOnce) {
    Form* m = fm_def(0, 0, 2, 2, 4, 12, 1, wn_single, 0, 0);
    MenuItem* sound = fm_menuitem(m, 0, 1, "Sound", 0, nullptr);
    fm_menuitem(m, 1, 1, "Done", 0, record);
    mn_checkmark_item(m, sound);
    EXPECT_EQ(m->mark_char, 0xFB);
    keys({key::ENTER, SNAP, key::DOWN, key::ENTER});
    EXPECT_EQ(mn_run(m, 0), 32001);
    EXPECT_TRUE(sound->head.options & MN_CHECK_MARK);
    EXPECT_TRUE(m->flags & FM_CHANGED);
    ASSERT_EQ(g_snaps.size(), 1u);
    // Row 3 of the screen: border, margin, the check mark in the column left of the item.
    EXPECT_NE(g_snaps[0].find("│√Sound"), std::string::npos) << g_snaps[0];
}

// A changed menu is redrawn before every key, however its marks changed: from an application
// key or from the before-item hook, not only through Enter.
MenuItem* g_flip = nullptr;
int flip_mark(Form* m) {
    g_flip->head.options |= MN_CHECK_MARK;
    m->flags |= FM_CHANGED;
    return 1;
}

TEST_F(MenuTest, AChangedMenuIsRedrawnBeforeEachKey) {
    constexpr int FLIP = key::CTRL_F1 - 9;
    for (const bool by_hook : {false, true}) {
        SCOPED_TRACE(by_hook ? "before-item hook" : "application key");
        g_snaps.clear();
        Form* m = fm_def(0, 0, 2, 2, 4, 12, 1, wn_single, 0, 0);
        g_flip = fm_menuitem(m, 0, 1, "Sound", 0, nullptr);
        fm_menuitem(m, 1, 1, "Done", 0, record);
        mn_checkmark_item(m, g_flip);
        std::vector<int> script{SNAP, key::DOWN, key::ENTER};
        if (by_hook) {
            m->before = [](Form* f) { return f->current == 0 ? flip_mark(f) : 1; };
        } else {
            key_bind(FLIP, kit_keytables[KT_APP], flip_mark);
            script.insert(script.begin(), FLIP);
        }
        keys(script);
        EXPECT_EQ(mn_run(m, 0), 32001);
        key_bind(FLIP, kit_keytables[KT_APP], nullptr);
        ASSERT_EQ(g_snaps.size(), 1u);
        EXPECT_NE(g_snaps[0].find("│√Sound"), std::string::npos) << g_snaps[0];
        fm_free(m);
    }
}

TEST_F(MenuTest, FailingMenuCallLeavesNoOpenSubForm) {
    Form* m = fm_def(0, 0, 2, 2, 4, 12, 1, wn_single, 0, 0);
    Form* sub = fm_def(0, FIT_HIGH, 20, 0, 5, 20, 1, wn_single, 0, 0);
    for (int i = 0; i < 8; ++i)
        fm_menuitem(sub, i, 0, "item", 0, record); // does not fit: mn_up fails
    fm_menuitem(m, 0, 0, "Sub", 0, nullptr);
    mn_submenu_item(item(m, 0), sub);
    keys({key::ENTER});
    EXPECT_EQ(mn_run(m, 0), 0);
    EXPECT_EQ(m->sub, nullptr);
    EXPECT_EQ(sub->parent, nullptr);
    TW_ERR = 0;
}

TEST_F(MenuTest, AnItemThatOpensAMenuAlreadyOpenIsRefused) {
    // Library data can link a menu to itself or to a menu above it: running it again would
    // recurse without end. The action fails instead and the menus close.
    struct Case {
        const char* name;
        bool formcall;
        bool to_parent; // the pull-down's item names the bar, else the pull-down itself
    };
    const Case cases[] = {{"MENUCALL of the menu itself", false, false},
                          {"MENUCALL of the menu above", false, true},
                          {"FORMCALL of the menu itself", true, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        while (fm_list)
            fm_free(fm_list);
        plat::headless_open(25, 80);
        TW_ERR = 0;
        Form* b = bar({{2, "File"}});
        Form* file = pulldown({"Again"});
        mn_submenu_item(item(b, 0), file);
        MenuItem* again = item(file, 0);
        again->sub = c.to_parent ? b : file;
        again->action = c.formcall ? fm_formcall : mn_menucall;
        keys({key::ENTER, key::ESC, key::ESC});
        EXPECT_EQ(mn_run(b, 0), 0);
        EXPECT_EQ(TW_ERR, c.formcall ? 0 : TWE_NO_SUBMENU);
        EXPECT_EQ(b->sub, nullptr);
        EXPECT_EQ(file->parent, nullptr);
        EXPECT_EQ(file->sub, nullptr);
        EXPECT_EQ(screen_snapshot({}, false), ScreenPicture().snapshot("a=07"));
    }
    TW_ERR = 0;
}

TEST_F(MenuTest, FormCallRunsTheLinkedFormAndGivesItsMark) {
    Form* m = fm_def(0, 0, 2, 2, 4, 12, 1, wn_single, 0, 0);
    Form* dialog = fm_def(-1, -1, 5, 5, 5, 30, 1, wn_single, 0, 0);
    dialog->flags &= ~static_cast<std::uint32_t>(FM_CONFIRM_QUIT);
    char name[6] = "";
    df_def(0, 0, 0, dialog, name, FT_STRING, "XXXXX", nullptr);
    dialog->mark = MN_CLOSE_ALL;
    MenuItem* it = fm_menuitem(m, 0, 0, "Dialog", 0, fm_formcall);
    it->sub = dialog;
    keys(std::vector<int>{key::ENTER} + typed("abc") + std::vector<int>{key::F10});
    EXPECT_EQ(mn_run(m, 0), 32001);
    EXPECT_STREQ(name, "abc");
    EXPECT_EQ(m->sub, nullptr);
    EXPECT_EQ(dialog->parent, nullptr);
}

TEST_F(MenuTest, HideAndShowAroundADialogLeaveTheScreenAsItWas) {
    Form* b = bar({{2, "File"}});
    Form* file = pulldown({"Dialog"}, [](Form* m) {
        static std::string before;
        before = screen_snapshot({}, false);
        EXPECT_EQ(mn_hide(MN_CHAIN_ALL, m), 1);
        EXPECT_EQ(screen_snapshot({}, false), ScreenPicture().snapshot("a=07"));
        Window* d = wn_def(8, 20, 5, 30, wn_double, 3);
        wn_up(d);
        wn_putsat(d, 1, 1, 3, 2, "a dialog");
        wn_dn(d);
        wn_free(d);
        EXPECT_EQ(mn_show(MN_CHAIN_ALL, m), 1);
        EXPECT_EQ(screen_snapshot({}, false), before);
        // Mode -3 on the outermost menu does nothing.
        EXPECT_EQ(mn_hide(MN_CHAIN_INNER, m->parent), 1);
        EXPECT_EQ(screen_snapshot({}, false), before);
        return static_cast<int>(MN_CLOSE_ALL);
    });
    mn_submenu_item(item(b, 0), file);
    keys({key::ENTER});
    EXPECT_EQ(mn_run(b, 0), 32001);
    EXPECT_EQ(screen_snapshot({}, false), ScreenPicture().snapshot("a=07"));
}

TEST_F(MenuTest, PullDownsInheritTheDirectionTheirMenuUsed) {
    // A bar whose pull-downs are right-aligned with the end of their item; the pull-down
    // records the direction, so its own pull-down is right-aligned as well.
    Form* b = bar({{40, "Wide item"}});
    b->flags = (b->flags & ~(MN_DIR_LEFT | MN_DIR_RIGHT)) | MN_DIR_RIGHT;
    Form* first = pulldown({"Second level"});
    Form* second = pulldown({"Deep"});
    mn_submenu_item(item(b, 0), first);
    mn_submenu_item(item(first, 0), second);
    static Form* levels[2];
    levels[0] = first;
    levels[1] = second;
    static int rights[2];
    key_bind(SNAP, kit_keytables[KT_APP], [](Form*) {
        for (int i = 0; i < 2; ++i) {
            wn_outer(levels[i]->window);
            rights[i] = levels[i]->window->right;
            wn_inner(levels[i]->window);
        }
        return 1;
    });
    keys({SNAP, key::ENTER});
    EXPECT_EQ(mn_run(b, 0), 32001);
    EXPECT_EQ(rights[0], 48); // the end of "Wide item" (columns 40-48)
    EXPECT_TRUE(first->flags & MN_DIR_RIGHT);
    EXPECT_EQ(rights[1], 46); // the end of "Second level" (columns 35-46) in the first pull-down
}

TEST_F(MenuTest, MenuCallShowsTheItemsPromptAgainAndEnterWithoutActionSoundsTheTone) {
    Form* m = fm_def(0, 0, 2, 2, 5, 20, 1, wn_single, 0, 0);
    m->flags &= ~static_cast<std::uint32_t>(MN_PROMPT_BELOW);
    MenuItem* open = fm_menuitem(m, 0, 0, "Open", 0, nullptr);
    open->head.prompt = "Opens a sub-menu";
    fm_menuitem(m, 1, 0, "Nothing", 0, nullptr);
    fm_menuitem(m, 2, 0, "End", 0, record);
    Form* sub = pulldown({"Back"}, [](Form*) { return 1; });
    mn_submenu_item(open, sub);
    // The pull-down opens at once; Enter on "Back" closes it and the prompt comes back.
    keys({key::ENTER, SNAP, key::DOWN, key::ENTER, key::DOWN, key::ENTER});
    EXPECT_EQ(mn_run(m, 0), 32001);
    ASSERT_EQ(g_snaps.size(), 1u);
    EXPECT_NE(g_snaps[0].find("| Opens a sub-menu"), std::string::npos) << g_snaps[0];
    EXPECT_EQ(error_tones(), 1);
    EXPECT_EQ(g_chosen, std::vector<std::string>{"End"});
}

TEST_F(MenuTest, EscClosesAPullDownWithoutAParentForm) {
    Form* alone = pulldown({"One", "Two"});
    alone->flags &= ~static_cast<std::uint32_t>(MN_ESC_CLOSES);
    keys({key::ESC});
    EXPECT_EQ(mn_run(alone, 0), 32001);
    EXPECT_TRUE(g_chosen.empty());
    // A menu that is no pull-down, without a parent and without the Esc flag, stays open.
    Form* plain = fm_def(0, 0, 2, 2, 5, 20, 1, wn_single, 0, 0);
    plain->flags &= ~static_cast<std::uint32_t>(MN_ESC_CLOSES);
    fm_menuitem(plain, 0, 0, "One", 0, record);
    keys({key::ESC, key::ENTER});
    EXPECT_EQ(mn_run(plain, 0), 32001);
    EXPECT_EQ(g_chosen, std::vector<std::string>{"One"});
}

TEST_F(MenuTest, KeyTablePrinted) {
    const std::string printed = key_lines(kit_keytables[KT_MENU]);
    EXPECT_EQ(printed, "Ctrl-Home: first item\n"
                       "Ctrl-End: last item\n"
                       "Left: close pull-downs, previous item\n"
                       "Right: close pull-downs, next item\n"
                       "Up: previous or nearest item above\n"
                       "Down: next or nearest item below\n"
                       "Esc: close menus\n"
                       "Enter: choose the item\n"
                       "other keys: letter selection\n"
                       "(free)\n"
                       "(free)\n");
}

} // namespace
