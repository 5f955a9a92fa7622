// Text fields as form items: kinds and capacity, field movement, display-only fields,
// filling from and storing into the variable.
#include "tests/forms/textfield_fixture.h"

namespace {

using namespace tfx;

using TextFieldItem = TextFieldTest;

TEST_F(TextFieldItem, HeightSelectsTheKindAndTheFieldHoldsItsLineCount) {
    Form* f = data_form(7, 24);
    TextField* one = tf_def(f, 0, 1, 1, 10, 3, 10);
    TextField* multi = tf_def(f, 2, 1, 2, 10, 3, 10);
    ASSERT_TRUE(one && multi);
    EXPECT_EQ(one->ed.kind, FM_KIND_EDIT_LINE);
    EXPECT_EQ(multi->ed.kind, FM_KIND_EDIT_MULTI);
    EXPECT_EQ(tf_ops.table(f, one), KT_EDIT_LINE);
    EXPECT_EQ(tf_ops.table(f, multi), KT_EDIT_MULTI);
    EXPECT_EQ(multi->mf.row_limit, 4);
    EXPECT_EQ(multi->mf.row_width, 10);
    EXPECT_EQ(multi->ed.head.options, 0x00020000u);
    EXPECT_EQ(multi->ed.head.type, 10);
    EXPECT_EQ(multi->ed.window.data, &multi->mf);
    EXPECT_EQ(f->count, 2);
    // No field of no size; out of memory: null with TW_ERR 1 and the form as it was.
    EXPECT_EQ(tf_def(f, 0, 1, 0, 10, 3, 10), nullptr);
    EXPECT_EQ(TW_ERR, TWE_FORMAT);
    EXPECT_EQ(tf_def(f, 0, 1, 1, 10, 0, 10), nullptr);
    mem_fail_after(1);
    EXPECT_EQ(tf_def(f, 0, 1, 1, 10, 3, 10), nullptr);
    EXPECT_EQ(TW_ERR, TWE_NOMEM);
    EXPECT_EQ(f->count, 2);
    EXPECT_EQ(kl_count(f->items), 2);
    TW_ERR = 0;
    fm_free(f);

    // Three lines fill the field: a fourth Enter and F5 are refused with the tone.
    char var[40] = "";
    TextField* tf = field(3, 10, 3, 10, var, sizeof var);
    const int tones = error_tones();
    run_keys(typed("a") + std::vector<int>{key::ENTER} + typed("b") + std::vector<int>{key::ENTER} +
             typed("c") + std::vector<int>{key::ENTER, F5});
    EXPECT_EQ(lines_of(tf), (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_EQ(error_tones() - tones, 2);
}

std::vector<int> entered;
int note_entry(Form* f) {
    entered.push_back(f->current);
    return 1;
}

TEST_F(TextFieldItem, AOneLineFieldMovesToOtherFieldsOnEnterUpAndDown) {
    Form* f = data_form(7, 24);
    for (int r = 0; r < 3; ++r)
        tf_def(f, r, 1, 1, 10, 1, 10)->ed.head.entry = note_entry;
    entered.clear();
    run(f, {key::ENTER, key::DOWN, key::UP, key::UP, key::ESC, 'y'});
    EXPECT_EQ(entered, (std::vector<int>{0, 1, 2, 1, 0}));
}

TEST_F(TextFieldItem, ADisplayOnlyFieldRefusesEveryEditingKeyWithValErr15) {
    const int keys[] = {'x',
                        key::BACKSPACE,
                        key::DEL,
                        key::SHIFT_F1 - 5,
                        CTRL_F6,
                        key::F1 - 5,
                        key::SHIFT_F1 - 2,
                        key::ENTER,
                        F4,
                        SHIFT_F4,
                        F5};
    for (int k : keys) {
        SCOPED_TRACE(k);
        char var[40] = "ab cd\nef";
        TextField* tf = field(3, 10, 3, 10, var, sizeof var);
        tf->ed.head.options |= DF_DISPLAY_ONLY;
        kit_last_val_err = 0;
        run_keys({key::RIGHT, k});
        EXPECT_EQ(kit_last_val_err, VE_DISPLAY_ONLY);
        EXPECT_EQ(lines_of(tf), (std::vector<std::string>{"ab cd", "ef"}));
        EXPECT_FALSE(tf->ed.head.options & IT_CHANGED);
        fm_free(form_);
    }
}

TEST_F(TextFieldItem, AnAcceptWithoutEditingLeavesTheVariableByteForByte) {
    // Line breaks, trailing blanks, a word longer than a line and bytes behind the NUL: a
    // round trip through the lines would change every one of them.
    char var[64];
    std::memset(var, '#', sizeof var);
    const char text[] = "one\ntwo  \nabcdefghijklmn";
    std::memcpy(var, text, sizeof text);
    char before[sizeof var];
    std::memcpy(before, var, sizeof var);
    field(3, 10, 4, 10, var, sizeof var);
    EXPECT_EQ(run(form_, {key::DOWN, key::END, key::F10}), FM_EXIT);
    EXPECT_EQ(std::memcmp(var, before, sizeof var), 0);
    EXPECT_FALSE(form_->flags & FM_CHANGED); // drawing the field is no change of the form
}

TEST_F(TextFieldItem, TextTypedIntoAnEmptyFieldIsStored) {
    char var[40] = "";
    field(3, 10, 3, 10, var, sizeof var);
    EXPECT_EQ(run(form_, typed("hello") + std::vector<int>{key::F10}), FM_EXIT);
    EXPECT_STREQ(var, "hello");
}

TEST_F(TextFieldItem, TypedParagraphIsStoredJoinedByBlanks) {
    char var[40] = "";
    field(3, 10, 3, 10, var, sizeof var);
    run(form_, typed("the quick brown fox") + std::vector<int>{key::F10});
    EXPECT_STREQ(var, "the quick brown fox");
}

TEST_F(TextFieldItem, GettextJoinsLinesAsTheOptionsSay) {
    struct Case {
        std::uint32_t options;
        const char* stored;
    };
    const Case cases[] = {
        {0, "ab cd"},
        {TF_LINE_BREAKS, "ab\ncd"},
        {TF_NO_WRAP, "ab   cd  "},
        {TF_NO_WRAP | TF_LINE_BREAKS, "ab  \ncd  "},
    };
    char var[40] = "";
    TextField* tf = field(3, 10, 3, 10, var, sizeof var);
    ASSERT_EQ(fm_up(form_), 1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored);
        tf->ed.head.options = TF_NEW_OPTIONS | c.options;
        ASSERT_EQ(mf_settext(0, form_, "ab  \ncd  \n"), 1);
        char out[40];
        ASSERT_EQ(mf_gettext(0, form_, out), 1);
        EXPECT_STREQ(out, c.stored);
    }
}

TEST_F(TextFieldItem, SettextBreaksALongTextAtBlanksAndGettextJoinsItBack) {
    struct Case {
        const char* text;
        std::vector<std::string> lines;
        const char* back;
    };
    const Case cases[] = {
        {"the quick brown fox jumps over", {"the quick", "brown fox", "jumps over"}, nullptr},
        // A word that fills a line exactly: the next line starts with the next word.
        {"abcdefghij klm", {"abcdefghij", "klm"}, nullptr},
        // A word longer than a line is split at the line width.
        {"abcdefghijklm no", {"abcdefghij", "klm no"}, "abcdefghij klm no"},
        // Text past the last line is cut.
        {"a\nb\nc\nd\ne", {"a", "b", "c", "d"}, "a b c d"},
        // A line starting with the keyword mark is text like any other.
        {"*star\nline", {"*star", "line"}, "*star line"},
        {"", {""}, ""},
        // Trailing blanks go, but never a line's first character.
        {"   \nab  ", {" ", "ab"}, "  ab"},
    };
    char var[80] = "";
    TextField* tf = field(3, 10, 4, 10, var, sizeof var);
    ASSERT_EQ(fm_up(form_), 1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        bool cut = true;
        form_->flags &= ~FM_CHANGED;
        ASSERT_EQ(tf_settext(form_, tf, c.text, &cut), 1);
        EXPECT_EQ(lines_of(tf), c.lines);
        EXPECT_EQ(cut, std::string(c.text) == "a\nb\nc\nd\ne");
        EXPECT_TRUE(tf->ed.head.options & IT_CHANGED);
        EXPECT_TRUE(form_->flags & FM_CHANGED);
        char out[80];
        mf_gettext(0, form_, out);
        EXPECT_STREQ(out, c.back ? c.back : c.text);
    }
    // The screen shows the first three lines of the last text but one.
    tf_settext(form_, tf, "*star\nline\nthird\nfourth");
    EXPECT_EQ(plat::headless_row_text(1), "│ *star                │");
    EXPECT_EQ(plat::headless_row_text(3), "│ third                │");
    EXPECT_EQ(tf->ed.window.org_row, 0);
    EXPECT_EQ(tf->mf.sel_longest, 10);
}

// ---- Mended faults ---------------------------------------------------------------------------

TEST_F(TextFieldItem, ARestoreIsNoChangeSoTheNextAcceptKeepsTheVariable) {
    char var[40] = "one\ntwo";
    TextField* tf = field(3, 10, 3, 10, var, sizeof var);
    EXPECT_EQ(run(form_, typed("z") + std::vector<int>{SNAP, key::SHIFT_F1 - 2, key::F10}),
              FM_EXIT);
    EXPECT_STREQ(var, "one\ntwo");
    EXPECT_NE(snapshot.find("│ zne"), std::string::npos);
    EXPECT_EQ(lines_of(tf), (std::vector<std::string>{"one", "two"}));
}

TEST_F(TextFieldItem, GettextWritesNothingPastTheBoundSize) {
    char var[12];
    std::memset(var, '#', sizeof var);
    var[0] = '\0';
    field(3, 10, 3, 10, var, 8);
    run(form_, typed("abcdefghijkl") + std::vector<int>{key::F10});
    EXPECT_STREQ(var, "abcdefg");
    EXPECT_EQ(std::string(var + 8, 4), "####");
}

TEST_F(TextFieldItem, AWindowWiderThanTheLineKeepsTheCursorInsideTheLine) {
    char var[40] = "";
    TextField* tf = field(2, 10, 2, 4, var, sizeof var);
    const int tones = error_tones();
    // "d" in the last column of the line wraps; "g" in the last column of the last line
    // cannot: it stays there, and Right does not pass it.
    run_keys(typed("abcdefg") + std::vector<int>{key::RIGHT, SNAP});
    EXPECT_EQ(lines_of(tf), (std::vector<std::string>{"abc", "defg"}));
    EXPECT_EQ(ted::cur_col(tf), 3);
    EXPECT_NE(snapshot.find("cursor: 2,5"), std::string::npos) << snapshot;
    EXPECT_EQ(error_tones() - tones, 1);

    // Without word wrap the line ends at its width and typing goes on in the next line.
    fm_free(form_);
    tf = field(2, 10, 2, 4, var, sizeof var);
    tf->ed.head.options |= TF_NO_WRAP;
    run_keys(typed("abcdef"));
    EXPECT_EQ(lines_of(tf), (std::vector<std::string>{"abcd", "ef"}));
}

} // namespace

namespace {

using namespace tfx;

TEST_F(TextFieldItem, F2BoundIntoTheOneLineTableOpensTheFieldsChoiceList) {
    MemFile* mf = mf_new(10, 20);
    ASSERT_NE(mf, nullptr);
    ASSERT_EQ(mf_rowins(-1, mf, "*LIBS\nalpha\nbeta"), 1);
    char var[20] = "";
    TextField* tf = field(1, 10, 1, 10, var, sizeof var);
    ListObj* list = ls_def(2, 2, 4, 12, mf, "*LIBS", wn_single);
    ASSERT_NE(list, nullptr);
    tf->ed.head.choice = list;
    key_bind(F2, kit_keytables[KT_EDIT_LINE], tf_choice);
    // The list opens below the field, as wide as the field and its margins; the bar is on
    // "beta" after Down; Enter takes it.
    EXPECT_EQ(run(form_, {F2, key::DOWN, SNAP, key::ENTER, key::F10}), FM_EXIT);
    EXPECT_EQ(snapshot, expected_snapshot(
                            {
                                "┌──────────────────────┐",
                                "│                      │",
                                "│ ┌────────────┐       │",
                                "│ │ alpha      │       │",
                                "│ │ beta       │       │",
                                "│ └────────────┘       │",
                                "└──────────────────────┘",
                                " menu                   ",
                            },
                            {
                                "aaaaaaaaaaaaaaaaaaaaaaaa",
                                "aabbbbbbbbbbaaaaaaaaaaaa",
                                "aaccccccccccccccaaaaaaaa",
                                "aaccccccccccccccaaaaaaaa",
                                "aaccddddddddddccaaaaaaaa",
                                "aaccccccccccccccaaaaaaaa",
                                "aaaaaaaaaaaaaaaaaaaaaaaa",
                                "eeeeeeeeeeeeeeeeeeeeeeee",
                            },
                            "a=17 b=30 c=20 d=02 e=1F", "8,0"));
    EXPECT_STREQ(var, "beta");
    mf_free(mf);
}

// Without a list, F2 in a text field gives "No choices available".
TEST_F(TextFieldItem, F2WithoutAChoiceListSetsValErr9) {
    char var[20] = "";
    field(1, 10, 1, 10, var, sizeof var);
    key_bind(F2, kit_keytables[KT_EDIT_LINE], tf_choice);
    kit_last_val_err = 0;
    run_keys({F2});
    EXPECT_EQ(kit_last_val_err, VE_NO_CHOICES);
}

TEST_F(TextFieldItem, TheFieldCheckRequiresTextAndRunsTheFieldsOwnCheck) {
    char var[40] = "";
    TextField* tf = field(2, 10, 2, 10, var, sizeof var);
    tf->ed.head.options |= DF_REQUIRED;
    static int checks = 0;
    static std::string checked;
    checks = 0;
    tf->check = [](const char* text, const char*, Form*) {
        ++checks;
        checked = text;
        return std::strstr(text, "bad") ? 0 : 1;
    };
    kit_last_val_err = 0;
    // Blank lines are no entry: F10 is refused with VAL_ERR 16; "bad" fails the own check;
    // "ok" passes and is stored.
    EXPECT_EQ(run(form_, typed("  ") + std::vector<int>{key::F10} + typed("bad") +
                             std::vector<int>{key::F10, key::HOME, (key::SHIFT_F1 - 5)} +
                             typed("ok") + std::vector<int>{key::F10}),
              FM_EXIT);
    EXPECT_STREQ(var, "ok");
    EXPECT_EQ(kit_last_val_err, VE_REQUIRED);
    EXPECT_EQ(checks, 2);
    EXPECT_EQ(checked, "ok");
}

} // namespace

namespace {

using namespace tfx;

int hook_rows = 0, hook_cols = 0, hook_calls = 0;
int note_scroll(Form*, int rows, int cols) {
    ++hook_calls;
    hook_rows += rows;
    hook_cols += cols;
    return 1;
}

// In a form whose window shows a larger virtual screen the field's window lives in the
// virtual screen: entering brings its rectangle into view, and the cursor moving inside it
// scrolls the form further (each time through the scroll hook).
TEST_F(TextFieldItem, InAVirtualScreenTheFormFollowsTheFieldAndItsCursor) {
    Form* f = fm_def(-1, -1, 0, 0, 7, 24, 1, wn_single, 12, 22);
    ASSERT_NE(f, nullptr);
    f->scroll_hook = note_scroll;
    char var[40] = "one\ntwo\nthree";
    TextField* tf = tf_def(f, 6, 1, 3, 10, 3, 10);
    tf_bind(tf, var, sizeof var);
    hook_rows = hook_cols = hook_calls = 0;
    run(f, {key::DOWN, key::DOWN, SNAP, key::ESC, 'y'});
    // Entering shows rows 4-8 (the field's last row at the bottom): one scroll.
    EXPECT_EQ(hook_calls, 1);
    EXPECT_EQ(hook_rows, 4);
    EXPECT_EQ(snapshot, expected_snapshot(
                            {
                                "┌──────────────────────┐",
                                "│                      │",
                                "│                      │",
                                "│ one                  │",
                                "│ two                  │",
                                "│ three                │",
                                "└──────────────────────┘",
                                "                        ",
                            },
                            {
                                "aaaaaaaaaaaaaaaaaaaaaaaa",
                                "aaaaaaaaaaaaaaaaaaaaaaaa",
                                "aaaaaaaaaaaaaaaaaaaaaaaa",
                                "aabbbbbbbbbbaaaaaaaaaaaa",
                                "aabbbbbbbbbbaaaaaaaaaaaa",
                                "aabbbbbbbbbbaaaaaaaaaaaa",
                                "aaaaaaaaaaaaaaaaaaaaaaaa",
                                "cccccccccccccccccccccccc",
                            },
                            "a=17 b=30 c=07", "5,2"));
    EXPECT_EQ(ted::cur_line(tf), 2);
    fm_free(f);

    // A field taller than the window: entering shows its last rows (vs rows 6-10); Down
    // puts the cursor on vs row 5, above them (scroll by -1); Ctrl-PgDn on row 10 (+1).
    f = fm_def(-1, -1, 0, 0, 7, 24, 1, wn_single, 12, 22);
    f->scroll_hook = note_scroll;
    char tall[40] = "a\nb\nc\nd\ne\nf\ng";
    tf = tf_def(f, 4, 1, 7, 10, 7, 10);
    tf_bind(tf, tall, sizeof tall);
    hook_rows = hook_cols = hook_calls = 0;
    run(f, {key::DOWN, key::CTRL_PGDN, key::ESC, 'y'});
    EXPECT_EQ(hook_calls, 3);
    EXPECT_EQ(hook_rows, 6);
    EXPECT_EQ(f->window->org_row, 6);
    EXPECT_EQ(ted::cur_line(tf), 6);
}

} // namespace

namespace {

using namespace tfx;

// Option 00000001h: the field starts empty whatever the variable holds, and an accept of a
// changed form stores it.
TEST_F(TextFieldItem, ANoFillFieldStartsEmptyAndIsStoredOnAccept) {
    char var[20] = "old";
    char other[20] = "keep";
    Form* f = data_form(7, 24);
    TextField* blank = tf_def(f, 0, 1, 1, 10, 1, 10);
    tf_bind(blank, var, sizeof var);
    blank->ed.head.options |= DF_NO_FILL;
    tf_bind(tf_def(f, 2, 1, 1, 10, 1, 10), other, sizeof other);
    EXPECT_EQ(run(f, {key::TAB, key::END, 's', key::F10}), FM_EXIT);
    EXPECT_EQ(plat::headless_row_text(1), "│                      │");
    EXPECT_EQ(plat::headless_row_text(3), "│ keeps                │");
    EXPECT_STREQ(var, "");
    EXPECT_STREQ(other, "keeps");
}

} // namespace

namespace {

using namespace tfx;

// Shift-F3 restores the variable's text, also in a field that option 00000001h starts empty.
TEST_F(TextFieldItem, ShiftF3InANoFillFieldRestoresTheVariablesText) {
    char var[20] = "old";
    TextField* tf = field(1, 10, 1, 10, var, sizeof var);
    tf->ed.head.options |= DF_NO_FILL;
    run_keys(typed("x") + std::vector<int>{SHIFT_F3, SNAP});
    EXPECT_EQ(snapshot, expected_snapshot(
                            {
                                "┌──────────────────────┐",
                                "│ old                  │",
                                "│                      │",
                                "│                      │",
                                "│                      │",
                                "│                      │",
                                "└──────────────────────┘",
                                "                        ",
                            },
                            {
                                "aaaaaaaaaaaaaaaaaaaaaaaa",
                                "aabbbbbbbbbbaaaaaaaaaaaa",
                                "aaaaaaaaaaaaaaaaaaaaaaaa",
                                "aaaaaaaaaaaaaaaaaaaaaaaa",
                                "aaaaaaaaaaaaaaaaaaaaaaaa",
                                "aaaaaaaaaaaaaaaaaaaaaaaa",
                                "aaaaaaaaaaaaaaaaaaaaaaaa",
                                "cccccccccccccccccccccccc",
                            },
                            "a=17 b=30 c=07", "1,2"));
    EXPECT_FALSE(tf->ed.head.options & IT_CHANGED);
}

} // namespace

namespace {

using namespace tfx;

char* watched = nullptr;
std::string seen_in_var;
int note_var(Form*) {
    seen_in_var = watched;
    return 1;
}

// Option 00008000h: a changed field is stored as soon as it is left, so quitting the form
// afterwards keeps it; an unchanged one is left alone.
TEST_F(TextFieldItem, StoreOnLeaveStoresAChangedFieldWhenItIsLeft) {
    char var[20] = "one\ntwo";
    char other[20] = "a\nb";
    Form* f = data_form(7, 24);
    TextField* first = tf_def(f, 0, 1, 2, 10, 2, 10);
    TextField* second = tf_def(f, 3, 1, 2, 10, 2, 10);
    tf_bind(first, var, sizeof var);
    tf_bind(second, other, sizeof other);
    first->ed.head.options |= DF_STORE_ON_LEAVE;
    second->ed.head.options |= DF_STORE_ON_LEAVE;
    watched = var;
    key_bind(key::F11, kit_keytables[KT_APP], note_var);
    // The second field is entered and left unchanged, then the form is quit.
    run(f, typed("x") + std::vector<int>{key::TAB, key::F11, key::SHIFT_TAB, key::ESC, 'y'});
    EXPECT_EQ(seen_in_var, "xne two");
    EXPECT_STREQ(var, "xne two");
    EXPECT_STREQ(other, "a\nb");
}

} // namespace
