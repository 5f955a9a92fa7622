// The form engine: fm_def, the field loop's ends, exit processing, hooks, chains, scrolling
// an item into view, moving between items, and freeing.
#include "tests/forms/forms_fixture.h"

#include <cstring>

#include "kit/core/error_codes.h"

namespace {

using namespace fx;

using FormEngine = FormsTest;

// A data form with n string fields on rows 0..n-1 at column 0, 5 wide.
struct Strings {
    char vars[8][6] = {};
    Form* form;
    DataField* f[8] = {};
    Strings(Form* fm, int n) : form(fm) {
        for (int i = 0; i < n; ++i)
            f[i] = df_def(i, 0, 0, fm, vars[i], FT_STRING, "XXXXX", nullptr);
    }
};

TEST_F(FormEngine, DefDefaultsAndMenuCodes) {
    Form* d = data_form();
    EXPECT_EQ(d->kind, FM_KIND_DATA);
    EXPECT_EQ(d->flags, FM_DATA_FLAGS);
    EXPECT_STREQ(d->help, "*DATA HELP");
    EXPECT_EQ(d->hscroll, FM_STAY);
    EXPECT_EQ(d->message, &wn_message);
    EXPECT_EQ(fm_list, d);

    // Menus: -2 places next to the parent's item, -3 sizes to the rest of the screen
    // (limited by the virtual size), -3 virtual size marks a contents-sized screen.
    Form* m = fm_def(0x0100, 0, -2, 5, -3, -3, 1, wn_single, 0, 0);
    EXPECT_EQ(m->kind, FM_KIND_MENU);
    EXPECT_EQ(m->flags, 0x0100u | FM_MENU_FLAGS | MN_PLACE | MN_FIT);
    EXPECT_STREQ(m->help, "*MENU HELP");
    wn_outer(m->window);
    EXPECT_EQ(m->window->top, 0);
    EXPECT_EQ(m->window->left, 0);
    EXPECT_EQ(m->window->bottom, rows_ - 1);
    EXPECT_EQ(m->window->right, cols_ - 1);
    Form* v = fm_def(0, 0, 2, 3, -3, -3, 1, nullptr, 4, 10);
    wn_outer(v->window);
    EXPECT_EQ(v->window->bottom - v->window->top + 1, 4); // limited by the virtual size
    EXPECT_EQ(v->window->right - v->window->left + 1, 10);
    EXPECT_TRUE(v->window->vscreen != nullptr);
    Form* s = fm_def(0, 0, 0, 0, 5, 5, 1, nullptr, -3, -3);
    EXPECT_TRUE(s->flags & MN_VSIZE);
    EXPECT_EQ(s->window->vscreen, nullptr);
    EXPECT_EQ(fm_list, s); // newest first
}

TEST_F(FormEngine, FindItemAndItemN) {
    Form* f = data_form();
    f->name = "dF_One";
    Strings s(f, 3);
    s.f[1]->head.name = "second";
    EXPECT_EQ(fm_find("dF_One"), f);
    EXPECT_EQ(fm_find("dF_one"), nullptr); // exact comparison
    EXPECT_EQ(fm_item(f, "second"), s.f[1]);
    EXPECT_EQ(fm_item(f, "third"), nullptr);
    EXPECT_EQ(fm_itemn(2, f), s.f[2]);
    EXPECT_EQ(fm_itemn(3, f), nullptr);
    ASSERT_TRUE(fm_build(f));
    EXPECT_EQ(fm_itemn(0, f), s.f[0]);
}

TEST_F(FormEngine, CmdTranslatesCommands) {
    Form* f = data_form();
    Strings s(f, 3);
    ASSERT_TRUE(fm_build(f));
    struct Case {
        int current, step, value, status, new_step;
    } cases[] = {
        {1, 0, FM_PREV, FM_MOVE, -1},    {1, 0, FM_NEXT, FM_MOVE, 1},
        {1, 0, 2, FM_MOVE, 1},           {2, 0, 0, FM_MOVE, -2},
        {1, -3, FM_ONWARD, FM_MOVE, -1}, {1, 5, FM_ONWARD, FM_MOVE, 1},
        {1, 0, FM_ONWARD, FM_MOVE, 1},   // a step of 0 counts as forward
        {1, 0, -1, FM_MOVE, -2},         // below 32000, below 0 too: a move by the distance
        {5, 0, -32768, FM_MOVE, -32768}, // kept backward, not wrapped round
        {1, 1, FM_EXIT, FM_EXIT, 1},     {1, 1, FM_LAST, FM_LAST, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        f->current = static_cast<std::int16_t>(c.current);
        f->step = static_cast<std::int16_t>(c.step);
        fm_cmd(f, c.value);
        EXPECT_EQ(f->status, c.status);
        EXPECT_EQ(f->step, c.new_step);
    }
}

TEST_F(FormEngine, AllSkippedOrNoActiveItemsIsLeftByExit) {
    // Only background items: nothing to index.
    Form* empty = data_form();
    fm_text(empty, 0, 0, 1, "just text");
    fm_box(empty, 1, 0, 3, 10, wn_single, 1);
    EXPECT_EQ(run(empty, {}), FM_EXIT);

    // Every field skipped, wrap-around on, entered backwards: left instead of circling.
    Form* f = data_form();
    Strings s(f, 3);
    for (int i = 0; i < 3; ++i)
        s.f[i]->head.options |= IT_SKIP;
    f->flags = (f->flags | FM_WRAP) & ~FM_LEAVE_AT_END;
    ASSERT_TRUE(fm_up(f));
    f->step = -1;
    EXPECT_EQ(fm_loop(f, 2), FM_EXIT);
    fm_dn(f);
    // Forwards, with wrap and without leave-at-end.
    EXPECT_EQ(run(f, {}), FM_EXIT);
    fm_dn(f);

    // With a next form in the chain the form is left to it.
    Form* next = data_form();
    Strings t(next, 1);
    f->next_form = next;
    next->prev_form = f;
    EXPECT_EQ(run(f, {key::ESC, 'y'}), FM_QUIT);
    EXPECT_TRUE(next->flags & FM_DISPLAYED);
    EXPECT_FALSE(f->flags & FM_DISPLAYED);
}

// A ring of chain forms whose fields are all skipped: each is left to the next one, and the
// ring, come back to a form passed over, is left by exit instead of going round for ever (the
// after-item hook stops a loop that would not end).
int chain_moves = 0;
int count_chain_moves(Form* f) {
    if (f->status == FM_NEXT_FORM) ++chain_moves;
    return chain_moves < 10;
}

TEST_F(FormEngine, ARingOfSkippedFormsIsLeftByExit) {
    Form* a = data_form();
    Form* b = data_form();
    Strings sa(a, 1), sb(b, 2);
    sa.f[0]->head.options |= IT_SKIP;
    sb.f[0]->head.options |= IT_SKIP;
    sb.f[1]->head.options |= IT_SKIP;
    a->next_form = a->prev_form = b;
    b->next_form = b->prev_form = a;
    a->after = b->after = count_chain_moves;
    chain_moves = 0;
    EXPECT_EQ(run(a, {}), FM_EXIT);
    EXPECT_EQ(chain_moves, 2); // a to b, then b back to a: left there
    EXPECT_TRUE(b->flags & FM_DISPLAYED);
    fm_dn(b);
    // A form that is its own next form.
    a->next_form = a->prev_form = a;
    chain_moves = 0;
    EXPECT_EQ(run(a, {}), FM_EXIT);
    EXPECT_EQ(chain_moves, 1);
}

TEST_F(FormEngine, BeforeTheFirstFieldWithAndWithoutWrap) {
    for (bool wrap : {false, true}) {
        SCOPED_TRACE(wrap);
        Form* f = data_form();
        Strings s(f, 3);
        if (wrap) f->flags |= FM_WRAP;
        plat::headless_push_keys({key::SHIFT_TAB, 'Q', key::F10});
        ASSERT_TRUE(fm_up(f));
        EXPECT_EQ(fm_loop(f, 0), FM_EXIT);
        EXPECT_STREQ(s.vars[0], wrap ? "" : "Q");
        EXPECT_STREQ(s.vars[2], wrap ? "Q" : "");
        fm_dn(f);
        fm_free(f);
    }
}

TEST_F(FormEngine, ExitQuestionTakesYesInEitherCaseAndRefusesOtherKeys) {
    struct Case {
        const char* name;
        std::vector<int> keys;
        int status, tones;
    } cases[] = {
        {"Y", {key::F10, 'Y'}, FM_EXIT, 0},
        {"y", {key::F10, 'y'}, FM_EXIT, 0},
        {"other keys sound the error tone", {key::F10, 'x', key::ENTER, 'y'}, FM_EXIT, 2},
        {"n goes on editing", {key::F10, 'N', key::F10, 'y'}, FM_EXIT, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Form* f = data_form();
        Strings s(f, 1);
        f->flags |= FM_CONFIRM_EXIT;
        const int before = error_tones();
        EXPECT_EQ(run(f, c.keys), c.status);
        EXPECT_EQ(error_tones() - before, c.tones);
        fm_dn(f);
        fm_free(f);
    }
}

TEST_F(FormEngine, ShiftF8WithoutANextFormSoundsTheErrorToneAndChangesNothing) {
    Form* f = data_form();
    Strings s(f, 2);
    const int before = error_tones();
    EXPECT_EQ(run(f, {'a', fx::SHIFT_F8, 'b', key::F10}), FM_EXIT);
    EXPECT_EQ(error_tones() - before, 1);
    EXPECT_STREQ(s.vars[0], "ab");
}

TEST_F(FormEngine, ChainMovesStoreAndCarryOn) {
    Form* a = data_form();
    Form* b = data_form();
    Strings sa(a, 1), sb(b, 1);
    a->next_form = b;
    b->prev_form = a;
    EXPECT_EQ(run(a, {'x', fx::SHIFT_F8, 'y', key::F10}), FM_EXIT);
    EXPECT_STREQ(sa.vars[0], "x"); // stored when the form was left along the chain
    EXPECT_STREQ(sb.vars[0], "y");
    EXPECT_FALSE(a->flags & FM_DISPLAYED);
    EXPECT_TRUE(b->flags & FM_DISPLAYED);
}

int fail_display(Window*) {
    return 0;
}

TEST_F(FormEngine, ChainFormThatCannotBeShownBringsTheFormBack) {
    Form* a = data_form();
    Form* b = data_form();
    Strings sa(a, 1), sb(b, 1);
    a->next_form = b;
    b->window->display = fail_display;
    EXPECT_EQ(run(a, {fx::SHIFT_F8, 'q', key::F10}), FM_EXIT);
    EXPECT_TRUE(a->flags & FM_DISPLAYED);
    EXPECT_STREQ(sa.vars[0], "q");
}

TEST_F(FormEngine, DnOfTheMiddleFormRemovesTheWholeChain) {
    Form* f[3];
    for (int i = 0; i < 3; ++i) {
        f[i] = fm_def(-1, -1, i * 3, i * 10, 3, 10, 1, wn_single, 0, 0);
        fm_text(f[i], 0, 0, 1, "form");
    }
    f[0]->next_form = f[1];
    f[1]->prev_form = f[0];
    f[1]->next_form = f[2];
    f[2]->prev_form = f[1];
    const std::string blank = screen_snapshot();
    for (Form* x : f)
        ASSERT_TRUE(fm_up(x));
    EXPECT_NE(screen_snapshot(), blank);
    fm_dn(f[1]);
    for (Form* x : f)
        EXPECT_FALSE(x->flags & FM_DISPLAYED);
    EXPECT_EQ(screen_snapshot(), blank);
    // A ring is walked once.
    f[2]->next_form = f[0];
    f[0]->prev_form = f[2];
    ASSERT_TRUE(fm_up(f[0]));
    fm_dn(f[2]);
    EXPECT_FALSE(f[0]->flags & FM_DISPLAYED);
}

// ---- Hooks --------------------------------------------------------------------------------
int calls = 0;
int hook_zero(Form*) {
    ++calls;
    return 0;
}
int hook_one(Form*) {
    ++calls;
    return 1;
}
int validate_once_fails(Form* f) {
    EXPECT_EQ(f->status, FM_REENTER); // the call sees 32013
    return calls++ > 0;
}
int scroll_zero(Form*, int, int) {
    return 0;
}

TEST_F(FormEngine, HookZeroResults) {
    struct Case {
        const char* name;
        FormHook Form::*hook;
        FormHook fn;
        std::vector<int> keys;
        int result;
    } cases[] = {
        {"before-item hook ends the loop with 0", &Form::before, hook_zero, {}, 0},
        {"after-item hook ends the loop with 0", &Form::after, hook_zero, {key::F10}, 0},
        {"after-item hook returning 1 lets the exit through",
         &Form::after,
         hook_one,
         {key::F10},
         FM_EXIT},
        {"validation hook failing keeps editing",
         &Form::validate,
         validate_once_fails,
         {key::F10, key::F10},
         FM_EXIT},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Form* f = data_form();
        Strings s(f, 1);
        f->*(c.hook) = c.fn;
        calls = 0;
        EXPECT_EQ(run(f, c.keys), c.result);
        EXPECT_GE(calls, 1);
        fm_dn(f);
        fm_free(f);
    }
    // The entry and exit callbacks of a field.
    Form* f = data_form();
    Strings s(f, 2);
    s.f[0]->head.entry = hook_zero;
    EXPECT_EQ(run(f, {}), 0);
    fm_dn(f);
    s.f[0]->head.entry = nullptr;
    s.f[0]->head.exit = hook_zero;
    EXPECT_EQ(run(f, {key::ENTER}), 0);
    fm_dn(f);
    // The scroll hook, when entering a field moves the virtual screen's origin.
    Form* v = fm_def(-1, -1, 0, 0, 5, 20, 1, wn_single, 20, 80);
    df_def(0, 0, 60, v, s.vars[3], FT_STRING, "XXXXX", nullptr);
    v->scroll_hook = scroll_zero;
    EXPECT_EQ(run(v, {}), 0);
}

// A field type in a free slot whose store fails: the exit processing stops there.
int failing_store(DataField*, const char*, void*) {
    return 0;
}
int plain_format(DataField*, const void*, char*) {
    return 1;
}

TEST_F(FormEngine, ExitStoreThatFailsEndsWithZeroAtThatField) {
    fld_types[6] = fld_types[FT_STRING];
    fld_types[6].store = failing_store;
    fld_types[6].format = plain_format;
    Form* f = data_form();
    Strings s(f, 1);
    char v[6] = "";
    df_def(1, 0, 0, f, v, 6, "XXXXX", nullptr);
    EXPECT_EQ(run(f, {'a', key::ENTER, 'b', key::F10}), 0);
    EXPECT_EQ(f->current, 1);
}

TEST_F(FormEngine, FieldTypeWithoutASlotIsRefused) {
    Form* f = data_form();
    static const char* reported = nullptr;
    kit_error_handler = [](const char* op) { reported = op; };
    char v[4];
    EXPECT_EQ(df_def(0, 0, 0, f, v, 1, "XXX", nullptr), nullptr);
    EXPECT_EQ(df_def(0, 0, 0, f, v, 12, "XXX", nullptr), nullptr);
    EXPECT_NE(TW_ERR, 0);
    EXPECT_STREQ(reported, "df_def");
    EXPECT_EQ(f->count, 0);
    TW_ERR = 0;
}

TEST_F(FormEngine, UpRefusesUnpreparedLibraryForms) {
    struct Case {
        std::uint8_t check, readiness;
        int err;
    } cases[] = {
        {0, IT_RD_BOUND, TWE_UNBOUND_ROUTINES},
        {FM_CK_BOUND, 0, TWE_UNBOUND_VARS},
        {FM_CK_BOUND, IT_RD_BOUND, 0},
    };
    for (const Case& c : cases) {
        Form* f = data_form();
        Strings s(f, 1);
        f->flags |= FM_FROM_LIBRARY;
        f->check = c.check;
        s.f[0]->head.readiness = c.readiness;
        ASSERT_TRUE(fm_build(f));
        TW_ERR = 0;
        EXPECT_EQ(fm_up(f), c.err ? 0 : 1);
        EXPECT_EQ(TW_ERR, c.err);
        EXPECT_EQ(static_cast<bool>(f->flags & FM_PREPARED), c.err == 0);
        TW_ERR = 0;
        fm_free(f);
    }
}

// ---- Bringing an item into view ---------------------------------------------------------
TEST_F(FormEngine, HorizontalScrollExamples) {
    kit_test_start(25, 80);
    struct Case {
        const char* name;
        int mode;
        std::vector<std::pair<int, int>> fields; // column, width, entered in turn
        std::vector<int> origins;                // origin column after each
    } cases[] = {
        {"32000: right edge, then back to the left edge", FM_STAY, {{60, 10}, {5, 5}}, {30, 5}},
        {"a step of 10", 10, {{63, 5}}, {30}},
        {"mode 0 keeps the origin", 0, {{63, 5}}, {0}},
        {"32002 puts the item at the left edge", 32002, {{63, 5}}, {40}},
        {"a negative step (library data) ends and shows the item", -5, {{63, 5}}, {28}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A window 40 columns wide (inner) on a virtual screen 80 columns wide.
        Form* f = fm_def(-1, -1, 0, 0, 5, 42, 1, wn_single, 10, 80);
        f->hscroll = static_cast<std::int16_t>(c.mode);
        char v[4][11] = {};
        std::vector<std::string> pictures;
        for (const auto& fld : c.fields)
            pictures.emplace_back(static_cast<std::size_t>(fld.second), 'X');
        for (std::size_t i = 0; i < c.fields.size(); ++i)
            df_def(0, 0, c.fields[i].first, f, v[i], FT_STRING, pictures[i].c_str(), nullptr);
        std::vector<int> keys;
        for (std::size_t i = 0; i < c.fields.size(); ++i)
            keys.push_back(key::F12);
        keys.push_back(key::F10);
        static std::vector<int> seen;
        seen.clear();
        key_bind(key::F12, kit_keytables[KT_APP], [](Form* fm) {
            seen.push_back(fm->window->org_col);
            fm_cmd(fm, FM_NEXT);
            return 1;
        });
        f->flags &= ~FM_LEAVE_AT_END;
        EXPECT_EQ(run(f, keys), FM_EXIT);
        EXPECT_EQ(seen, c.origins);
        fm_dn(f);
        fm_free(f);
        key_bind(key::F12, kit_keytables[KT_APP], nullptr);
    }
}

TEST_F(FormEngine, VerticalScrollModes) {
    struct Case {
        int mode, row, origin;
    } cases[] = {
        {FM_STAY, 12, 8}, // last row at the bottom (5 rows visible)
        {32004, 12, 12},  // reversed: first row at the top
        {4, 13, 12},      // a multiple of 4
        {0, 12, 8},       // 0 or below as 32000
        {-2, 12, 8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        Form* f = fm_def(-1, -1, 0, 0, 7, 20, 1, wn_single, 20, 18);
        f->vscroll = static_cast<std::int16_t>(c.mode);
        ItemRect r{c.row, c.row, 0, 5};
        int dr = 0, dc = 0;
        EXPECT_TRUE(fm_into_view(f, r, &dr, &dc));
        EXPECT_EQ(f->window->org_row, c.origin);
        EXPECT_EQ(dr, c.origin);
        EXPECT_EQ(dc, 0);
        fm_free(f);
    }
}

// ---- Moving between items ------------------------------------------------------------------
TEST_F(FormEngine, NearestFieldUpDownAndEdges) {
    // Fields:  0 at (0,0)   1 at (0,20)
    //          2 at (3,18)  3 at (5,0)
    Form* f = data_form();
    char v[4][6] = {};
    const int pos[4][2] = {{0, 0}, {0, 20}, {3, 18}, {5, 0}};
    for (int i = 0; i < 4; ++i)
        df_def(pos[i][0], 0, pos[i][1], f, v[i], FT_STRING, "XXXXX", nullptr);
    f->flags |= FM_NEAREST | FM_EDGE_MOVES;
    // From field 1, Down: field 2 (3 + 2 away). Down: field 3. Up from (5,1): field 0
    // (5 + 1 away, nearer than field 2's 2 + 17). Right at its last position: field 1 on
    // the same row. Down: field 2; Right at its last position: nothing on row 3, it stays.
    std::vector<int> keys = {key::DOWN,  'a', key::DOWN, 'b',      key::UP,    'c', key::END,
                             key::RIGHT, 'd', key::DOWN, key::END, key::RIGHT, 'e', key::F10};
    EXPECT_EQ(run(f, keys, 1), FM_EXIT);
    EXPECT_STREQ(v[2], "a   e");
    EXPECT_STREQ(v[3], "b");
    EXPECT_STREQ(v[0], "c");
    EXPECT_STREQ(v[1], "d");
}

TEST_F(FormEngine, EdgeWithoutTheOptionSoundsTheErrorTone) {
    Form* f = data_form();
    Strings s(f, 2);
    const int before = error_tones();
    EXPECT_EQ(run(f, {key::LEFT, key::END, key::RIGHT, 'z', key::F10}), FM_EXIT);
    EXPECT_EQ(error_tones() - before, 2);
    EXPECT_STREQ(s.vars[0], "    z");
}

// ---- Freeing ---------------------------------------------------------------------------------
TEST_F(FormEngine, FreeOfOnDemandChainFreesEachFormOnce) {
    Form* f[3];
    const char* names[3] = {"A", "B", "C"};
    for (int i = 0; i < 3; ++i) {
        f[i] = data_form();
        f[i]->name = names[i];
        f[i]->flags |= FM_FROM_LIBRARY | FM_PREPARED;
        f[i]->check |= FM_CK_ON_DEMAND;
    }
    // A ring of names: each form names the others as next and previous.
    f[0]->next_name = "B", f[0]->prev_name = "C";
    f[1]->next_name = "C", f[1]->prev_name = "A";
    f[2]->next_name = "A", f[2]->prev_name = "B";
    fm_free(f[0]); // ASan reports a form freed twice
    EXPECT_EQ(fm_list, nullptr);
}

} // namespace

namespace {

using namespace fx;

int validations = 0;
int count_validation(Form*) {
    ++validations;
    return 1;
}

TEST_F(FormEngine, ChecksRunOnceUntilTheNextEdit) {
    struct Case {
        const char* name;
        std::vector<int> keys;
        int validations;
    } cases[] = {
        {"no edit between two exits: checked once", {key::F10, 'n', key::F10, 'y'}, 1},
        {"an edit between them: checked again", {key::F10, 'n', 'x', key::F10, 'y'}, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Form* f = data_form();
        Strings s(f, 1);
        f->flags |= FM_CONFIRM_EXIT;
        f->validate = count_validation;
        validations = 0;
        EXPECT_EQ(run(f, c.keys), FM_EXIT);
        EXPECT_EQ(validations, c.validations);
        fm_dn(f);
        fm_free(f);
    }
}

TEST_F(FormEngine, EdgeMovesAndWrapAroundForTheNearestField) {
    // Left / Right at an edge with option 04h and without 08h: the previous or next field.
    {
        Form* f = data_form();
        Strings s(f, 2);
        f->flags |= FM_EDGE_MOVES;
        EXPECT_EQ(run(f, {key::END, key::RIGHT, 'r', key::LEFT, key::LEFT, 'l', key::F10}),
                  FM_EXIT);
        EXPECT_STREQ(s.vars[1], "r");
        EXPECT_STREQ(s.vars[0], "l");
        fm_dn(f);
        fm_free(f);
    }
    // Nearest with wrap-around: Down from the last row finds the field on the first row.
    Form* f = data_form();
    Strings s(f, 3);
    f->flags |= FM_NEAREST | FM_WRAP;
    EXPECT_EQ(run(f, {key::DOWN, 'w', key::F10}, 2), FM_EXIT);
    EXPECT_STREQ(s.vars[0], "w");
    fm_dn(f);
    // Without wrap-around there is no candidate and the cursor stays.
    f->flags &= ~FM_WRAP;
    EXPECT_EQ(run(f, {key::DOWN, 'v', key::F10}, 2), FM_EXIT);
    EXPECT_STREQ(s.vars[2], "v");
    fm_dn(f);
    fm_free(f);
    // The distance is the field's own: a label to its left does not count. From column 10,
    // the field at row 2, column 12 (label at column 2) is nearer than the one at column 17.
    {
        Form* h = data_form();
        char v[3][4] = {};
        df_def(0, 0, 10, h, v[0], FT_STRING, "XXX", nullptr);
        df_def(2, 2, 12, h, v[1], FT_STRING, "XXX", "Label:");
        df_def(2, 0, 17, h, v[2], FT_STRING, "XXX", nullptr);
        h->flags |= FM_NEAREST;
        EXPECT_EQ(run(h, {key::DOWN, 'n', key::F10}), FM_EXIT);
        EXPECT_STREQ(v[1], "n");
        EXPECT_STREQ(v[2], "");
        fm_dn(h);
        fm_free(h);
    }
    // An item on the cursor's own row lies neither below nor above it, with wrap-around too.
    Form* g = data_form();
    char a[4] = "", b[4] = "";
    df_def(0, 0, 0, g, a, FT_STRING, "XXX", nullptr);
    df_def(0, 0, 20, g, b, FT_STRING, "XXX", nullptr);
    g->flags |= FM_NEAREST | FM_WRAP;
    EXPECT_EQ(run(g, {key::DOWN, 'd', key::F10}), FM_EXIT);
    EXPECT_STREQ(a, "d");
    EXPECT_STREQ(b, "");
}

TEST_F(FormEngine, DisplayOnlyFieldsAtLeftAndRight) {
    Form* f = data_form();
    Strings s(f, 2);
    s.f[0]->head.options |= DF_DISPLAY_ONLY;
    kit_last_val_err = 0;
    EXPECT_EQ(run(f, {key::RIGHT, key::F10}), FM_EXIT);
    EXPECT_EQ(kit_last_val_err, 15);
    fm_dn(f);
    f->flags |= FM_EDGE_MOVES;
    EXPECT_EQ(run(f, {key::RIGHT, 'k', key::F10}), FM_EXIT);
    EXPECT_STREQ(s.vars[1], "k");
}

TEST_F(FormEngine, ProcShowsRunsAndRemoves) {
    Form* f = data_form();
    Strings s(f, 1);
    const std::string blank = screen_snapshot({}, false);
    cur_set(9, 9);
    plat::headless_push_keys({'p', key::F10});
    EXPECT_EQ(fm_proc(f, 0), FM_EXIT);
    EXPECT_STREQ(s.vars[0], "p");
    EXPECT_FALSE(f->flags & FM_DISPLAYED);
    EXPECT_EQ(screen_snapshot({}, false), blank);
    int r = 0, c = 0;
    cur_get(&r, &c);
    EXPECT_EQ(r, 9);
    EXPECT_EQ(c, 9);
}

// A form on a virtual screen wider than its window: entering a far field moves the origin
// (mode 32000: the field's end at the window's right edge, 55 - 20) and the window shows
// that part of the virtual screen.
TEST_F(FormEngine, VirtualScreenFormScrollsToTheField) {
    Form* f = fm_def(-1, -1, 0, 0, 4, 22, 1, wn_single, 2, 60);
    fm_text(f, 0, 0, 1, "left");
    fm_text(f, 0, 50, 1, "far:");
    char a[6] = "", b[6] = "";
    df_def(1, 0, 0, f, a, FT_STRING, "XXXXX", nullptr);
    df_def(1, 0, 50, f, b, FT_STRING, "XXXXX", nullptr);
    static std::string shown;
    key_bind(key::F12, kit_keytables[KT_APP], [](Form*) {
        shown = screen_snapshot({0, 0, 4, 22});
        return 1;
    });
    EXPECT_EQ(run(f, {key::ENTER, 'z', key::F12, key::F10}), FM_EXIT);
    EXPECT_EQ(shown, expected_snapshot({"┌────────────────────┐", "│               far: │",
                                        "│               z    │", "└────────────────────┘"},
                                       {"aaaaaaaaaaaaaaaaaaaaaa", "aaaaaaaaaaaaaaaaaaaaaa",
                                        "aaaaaaaaaaaaaaaabbbbba", "aaaaaaaaaaaaaaaaaaaaaa"},
                                       "a=17 b=30", "2,17"));
    EXPECT_EQ(f->window->org_col, 35);
    EXPECT_STREQ(b, "z");
}

// A template with a scroll bar: every form made from it gets a record of its own, so freeing
// the forms leaves the template's (and each other's) alone.
TEST_F(FormEngine, FormsFromATemplateWithAScrollBarFreeOnlyTheirOwn) {
    ASSERT_TRUE(wn_sbar(1, &wn_dataform, WN_VBAR));
    ScrollBar* kept = wn_dataform.sbar;
    for (int pass = 0; pass < 2; ++pass) {
        Form* a = data_form(4, 20);
        Form* b = data_form(4, 20);
        ASSERT_NE(a->window->sbar, nullptr);
        EXPECT_NE(a->window->sbar, kept);
        EXPECT_NE(a->window->sbar, b->window->sbar);
        Strings s(a, 1);
        EXPECT_EQ(run(a, {'w', key::F10}), FM_EXIT);
        EXPECT_STREQ(s.vars[0], "w");
        fm_dn(a);
        fm_free(a);
        fm_free(b);
        EXPECT_EQ(wn_dataform.sbar, kept);
    }
}

} // namespace
