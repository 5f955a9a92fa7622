// Data fields: df_def, the field types, editing keys and validation.
#include "tests/forms/forms_fixture.h"

#include <cstring>

namespace {

using namespace fx;

using Fields = FormsTest;

// The cases share one form on purpose: the field count and scratch size checked after the loop are
// totals over what the loop defined.
TEST_F(Fields, DefOptionsLabelsAndScratch) {
    Form* f = data_form();
    char v[12];
    std::int16_t n;
    // The options come from picture and type alone. Positions of one class make a field shiftable,
    // and literals such as the slashes do not spoil that; mixing classes, as in "XA" or "9U9",
    // does. The integer type adds right-justifying and clearing by the first key.
    struct Case {
        const char* picture;
        int type;
        std::uint32_t options;
    } cases[] = {
        {"XXXXX", FT_STRING, DF_SHIFTABLE},
        {"!XXX", FT_STRING, DF_SHIFTABLE}, // "!" does not count
        {"XA", FT_STRING, 0},
        {"99/99/99", FT_STRING, DF_SHIFTABLE | DF_LITERALS},
        {"99999", FT_INT16, DF_FIRST_CLEARS | DF_RJUST | DF_SHIFTABLE},
        {"9U9", FT_INT16, DF_FIRST_CLEARS | DF_RJUST},
        {"X", FT_CHECK, DF_SHIFTABLE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.picture);
        // The type decides how the untyped pointer is read, so the integer cases must be given the
        // int16 and the others the character array.
        DataField* d = df_def(0, 0, 0, f, c.type == FT_INT16 ? static_cast<void*>(&n) : v, c.type,
                              c.picture, nullptr);
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(d->head.options, c.options);
        // Each character of the picture counts, including literals and the "!": "99/99/99" gives 8
        // and "!XXX" gives 4.
        EXPECT_EQ(d->head.width, static_cast<int>(std::strlen(c.picture)));
        EXPECT_EQ(d->head.active_attr, 9);
        EXPECT_EQ(d->head.attr, 8);
        EXPECT_EQ(d->head.skip_attr, 10);
        EXPECT_EQ(d->on_char, 'y');
        EXPECT_EQ(d->off_char, 'n');
    }
    EXPECT_EQ(f->count, 7);
    // Scratch: max(value size, width + 1) + max(longest text, width + 1) over the fields.
    EXPECT_EQ(f->scratch_size, 9 + 9);

    // Label column codes: -1 behind the label, -2 one row lower, -3 one row higher.
    struct Label {
        int code, row, col;
    } labels[] = {{-1, 4, 7}, {-2, 5, 2}, {-3, 3, 2}, {20, 4, 20}};
    // The label starts at row 4, column 2 and is 5 characters long. Code -1 therefore puts the
    // field at column 2 + 5 = 7, while -2 and -3 keep column 2 and change the row. A code of 0 or
    // more is the column itself.
    for (const Label& l : labels) {
        DataField* d = df_def(4, 2, l.code, f, v, FT_STRING, "XXX", "Name:");
        EXPECT_EQ(d->head.row, l.row);
        EXPECT_EQ(d->head.col, l.col);
        ASSERT_NE(d->label, nullptr);
        EXPECT_STREQ(d->label->text, "Name:");
        // The codes move the field and leave the label where the call put it.
        EXPECT_EQ(d->label->row, 4);
        EXPECT_EQ(d->label->col, 2);
        EXPECT_EQ(d->label->attr, f->window->text_attr);
    }
}

// The integer type's check, on texts as the field holds them.
TEST_F(Fields, IntegerSyntaxAndRange) {
    Form* f = data_form();
    std::int16_t n = 0;
    DataField* d = df_def(0, 0, 0, f, &n, FT_INT16, "9999999", nullptr);
    // Needed for the text "  1,234" in the table to pass.
    d->head.options |= DF_SEPARATORS;
    const FieldType* t = fld_type(FT_INT16);
    // The texts are seven characters long, the width of the picture, because the check works on
    // the padded contents of the field. The limits are symmetrical: -32767 passes and -32768 is
    // refused, although an int16 could hold it. A blank text passes and stores 0.
    struct Case {
        const char* text;
        int val_err; // 0: passes
        int value;
    } cases[] = {
        {"  32767", 0, 32767}, {" -32767", 0, -32767}, {" -32768", 13, 0}, {"  40000", 13, 0},
        {"  1,234", 0, 1234},  {"0000012", 0, 12},     {"     12", 0, 12}, {"12.5   ", 10, 0},
        {"  1E3  ", 11, 0},    {"+-12   ", 6, 0},      {"12-    ", 17, 0}, {"1 2    ", 8, 0},
        {" 100000", 13, 0},    {"       ", 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const std::string text = c.text;
        // The check reports through this global, so a code left by the case before would spoil the
        // comparison for a text that passes.
        VAL_ERR = 0;
        EXPECT_EQ(t->type_check(d, text.c_str()), c.val_err == 0);
        EXPECT_EQ(VAL_ERR, c.val_err);
        if (c.val_err == 0) {
            // Storing relies on a text that has passed the check, so refused texts are not handed
            // to it.
            ASSERT_TRUE(t->store(d, text.c_str(), &n));
            EXPECT_EQ(n, c.value);
        }
    }
    const std::int16_t lo = -5, hi = 5;
    // A number outside the field's own range gives the same 13 as one too large for the type. The
    // limits themselves are allowed: -5 passes, 6 does not.
    df_range(d, &lo, &hi);
    VAL_ERR = 0;
    EXPECT_FALSE(t->type_check(d, "      6"));
    EXPECT_EQ(VAL_ERR, 13);
    EXPECT_TRUE(t->type_check(d, "     -5"));
    // Cleared so that the 13 from the range check does not reach the next test.
    VAL_ERR = 0;
}

TEST_F(Fields, IntegerEntryBoundaries) {
    struct Case {
        const char* typed;
        bool accepted;
        int value;
    } cases[] = {{"-32768", false, 0},
                 {"40000", false, 0},
                 {"32767", true, 32767},
                 {"-32767", true, -32767}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        Form* f = data_form();
        // The 7 is none of the typed values, so it shows whether a refused entry touched the
        // variable.
        std::int16_t n = 7;
        // Seven places are more than the longest entry, "-32768" with six characters, so typing
        // does not fill the field and move the cursor on before F10.
        df_def(0, 0, 0, f, &n, FT_INT16, "9999999", nullptr);
        // Refused: the field keeps the cursor; Esc and y quit.
        const std::vector<int> keys =
            typed(c.typed) +
            (c.accepted ? std::vector<int>{key::F10} : std::vector<int>{key::F10, key::ESC, 'y'});
        VAL_ERR = 0;
        kit_last_val_err = 0;
        // After a refusal F10 does not end the form, and the Esc and y that follow make the result
        // FM_QUIT. An accepted number ends it at F10.
        EXPECT_EQ(run(f, keys), c.accepted ? FM_EXIT : FM_QUIT);
        EXPECT_EQ(n, c.accepted ? c.value : 7);
        EXPECT_EQ(kit_last_val_err, c.accepted ? 0 : 13);
        fm_dn(f);
        fm_free(f);
    }
}

TEST_F(Fields, SeparatorsStoredWithoutAndShownAgain) {
    Form* f = data_form();
    std::int16_t n = 0, m = 0;
    DataField* d = df_def(0, 0, 0, f, &n, FT_INT16, "999999", nullptr);
    d->head.options |= DF_SEPARATORS;
    df_def(1, 0, 0, f, &m, FT_INT16, "999999", nullptr);
    // Static because the handler below is a lambda without captures, as a plain function pointer
    // needs, and can reach no ordinary local.
    static std::string shown;
    key_bind(key::F12, kit_keytables[KT_APP], [](Form* fm) {
        shown = cells(fm, 0, 0, 6);
        return 1;
    });
    // Enter comes before F12, so the cells are read after the field has been left and its text put
    // back in its display form.
    EXPECT_EQ(run(f, typed("1234") + std::vector<int>{key::ENTER, key::F12, key::F10}), FM_EXIT);
    EXPECT_EQ(shown, " 1,234");
    EXPECT_EQ(n, 1234);
    fm_dn(f);
    // Shown with its separator when drawn from the variable, and accepted as it stands.
    n = 4321;
    // This run starts in the second field, where the 0 gives the form a change to accept.
    // Shift-Tab then goes back, so that F10 has to accept "4,321" with its separator, untyped.
    EXPECT_EQ(run(f, {'0', key::SHIFT_TAB, key::F10}, 1), FM_EXIT);
    EXPECT_EQ(cells(f, 0, 0, 6), " 4,321");
    EXPECT_EQ(n, 4321);
}

TEST_F(Fields, FirstKeyDropsTheSeparatorsWhenItDoesNotClear) {
    Form* f = data_form();
    std::int16_t n = 1234;
    DataField* d = df_def(0, 0, 0, f, &n, FT_INT16, "999999", nullptr);
    // With first-key clearing on, the 5 would empty the field and the separator handling would not
    // be seen.
    d->head.options = (d->head.options | DF_SEPARATORS) & ~DF_FIRST_CLEARS;
    static std::string typing;
    key_bind(key::F12, kit_keytables[KT_APP], [](Form* fm) {
        typing = cells(fm, 0, 0, 6);
        return 1;
    });
    // " 1,234": the separator goes, the text is padded ("1234" moves left one place), and
    // the cursor moves on by one editable position before the 5 is put in.
    EXPECT_EQ(run(f, {key::HOME, '5', key::F12, key::F10}), FM_EXIT);
    // The text is " 1234 " with the cursor at position 1 when the 5 arrives, so the 5 replaces the
    // 1 and the last place stays blank. Accepting then right-justifies the number and puts the
    // separator back.
    EXPECT_EQ(typing, " 5234 ");
    EXPECT_EQ(n, 5234);
    EXPECT_EQ(cells(f, 0, 0, 6), " 5,234");
}

TEST_F(Fields, FiveDigitsWithAutoSkipMoveOnWithTheAttentionSignal) {
    // A pitch of 880 Hz lets the attention signal be counted apart from the other tones.
    snd_attention_tone = {5, 880};
    Form* f = data_form();
    std::int16_t n = 0;
    char s[6] = "";
    df_def(0, 0, 0, f, &n, FT_INT16, "99999", nullptr);
    df_def(1, 0, 0, f, s, FT_STRING, "XXXXX", nullptr);
    // There is no Enter between the digits and the z: the fifth digit fills the picture, and the
    // cursor moves on by itself.
    EXPECT_EQ(run(f, typed("12345") + typed("z") + std::vector<int>{key::F10}), FM_EXIT);
    EXPECT_EQ(n, 12345);
    EXPECT_STREQ(s, "z");
    EXPECT_EQ(tones_at(880), 1);
}

TEST_F(Fields, RequiredFieldLeftByEscButNotByEnter) {
    Form* f = data_form();
    char a[6] = "", b[6] = "";
    DataField* d = df_def(0, 0, 0, f, a, FT_STRING, "XXXXX", nullptr);
    d->head.options |= DF_REQUIRED;
    df_def(1, 0, 0, f, b, FT_STRING, "XXXXX", nullptr);
    kit_last_val_err = 0;
    // Enter is refused (16); a character typed after it lands in the same field.
    EXPECT_EQ(run(f, {key::ENTER, 'k', key::F10}), FM_EXIT);
    EXPECT_STREQ(a, "k");
    EXPECT_EQ(kit_last_val_err, 16);
    fm_dn(f);
    // The first run stored "k". The field has to be empty again, or leaving it by Esc would prove
    // nothing about the required check.
    a[0] = 0;
    EXPECT_EQ(run(f, {key::ESC, 'y'}), FM_QUIT);
}

TEST_F(Fields, CheckMarkFieldsCharactersFlagsAndWords) {
    Form* f = data_form();
    char c = 'N';
    std::uint8_t flag = 1;
    char w = 'n';
    DataField* d = df_def(0, 0, 0, f, &c, FT_CHECK, "X", nullptr);
    d->on_char = 'Y';
    d->off_char = 'N';
    DataField* g = df_def(1, 0, 0, f, &flag, FT_CHECK, "X", nullptr);
    // With this option the variable holds a number, 0 or 1, instead of the on or off character.
    g->head.options |= DF_FLAG_VAR;
    DataField* h = df_def(2, 0, 0, f, &w, FT_CHECK, "X", nullptr);
    // The words change what is shown, not what is stored: the width grows to the 3 of "Yes", while
    // w still holds a single 'y' or 'n'.
    ASSERT_TRUE(df_toggle(f, h, "Yes", "No", 8, 8));
    EXPECT_EQ(h->head.width, 3);
    ASSERT_TRUE(fm_up(f));
    EXPECT_EQ(cells(f, 0, 0, 3), "N  ");
    EXPECT_EQ(cells(f, 1, 0, 3), "y  "); // flag 1: the on character
    EXPECT_EQ(cells(f, 2, 0, 3), "No ");
    fm_dn(f);
    // x is refused with VAL_ERR 1; y (either case) passes; the flag stores 0 for n; Space
    // switches the words.
    kit_last_val_err = 0;
    // A valid character fills its one-place field and moves the cursor on, so y, n and Space go to
    // the three fields in turn. The refused x leaves the cursor in the first.
    EXPECT_EQ(run(f, {'x', 'y', 'n', ' ', key::F10}), FM_EXIT);
    EXPECT_EQ(kit_last_val_err, 1);
    // The character is kept as typed, so a lower-case y is stored although on_char is 'Y'.
    EXPECT_EQ(c, 'y');
    EXPECT_EQ(flag, 0);
    EXPECT_EQ(w, 'y');
}

// Space switches the words even when the "off" word begins with the "on" word.
TEST_F(Fields, SpaceSwitchesWordsThatShareTheirStart) {
    Form* f = data_form();
    char w = 'n';
    DataField* d = df_def(0, 0, 0, f, &w, FT_CHECK, "X", nullptr);
    // "On request" starts with "On". If the current word were told by its beginning, the off state
    // would be taken for on and Space could not switch properly.
    ASSERT_TRUE(df_toggle(f, d, "On", "On request", 8, 8));
    static std::vector<std::string> shown;
    shown.clear();
    key_bind(key::F12, kit_keytables[KT_APP], [](Form* fm) {
        shown.push_back(cells(fm, 0, 0, 10));
        return 1;
    });
    EXPECT_EQ(run(f, {key::F12, ' ', key::F12, ' ', key::F12, ' ', key::F12, key::F10}), FM_EXIT);
    // Read after 0, 1, 2 and 3 presses of Space. Both words are padded to the ten columns of the
    // longer one, so nothing of "On request" may remain behind "On".
    EXPECT_EQ(shown,
              (std::vector<std::string>{"On request", "On        ", "On request", "On        "}));
    EXPECT_EQ(w, 'y');
}

TEST_F(Fields, EditingKeys) {
    // Each case starts from "Ada" and adds its options to those from the picture. Scripts that
    // begin with F6 start from an emptied field: the right-to-left case gives "   ab" with nothing
    // of the old text. In "XX-XX" the typed 1, 2, 3 show as "12-3" and are stored as "123".
    struct Case {
        const char* name;
        const char* picture;
        std::uint32_t options;
        std::vector<int> keys; // F10 follows
        const char* stored;
        int tones;
    } cases[] = {
        {"Del shifts left", "XXXXX", 0, {'a', 'b', 'c', key::HOME, key::DEL}, "bc", 0},
        {"Backspace deletes before the cursor",
         "XXXXX",
         0,
         {'a', 'b', 'c', key::BACKSPACE},
         "ab",
         0},
        {"Backspace at the first position", "XXXXX", 0, {key::BACKSPACE}, "Ada", 1},
        {"insert shifts right", "XXXXX", 0, {key::INS, 'x'}, "xAda", 0},
        {"Del in a field that is not shiftable", "XA", 0, {key::DEL}, "Ada", 1},
        {"Shift-F6 clears to the end", "XXXXX", 0, {key::RIGHT, fx::SHIFT_F6}, "A", 0},
        {"Shift-F3 restores from the variable", "XXXXX", 0, {'z', 'z', fx::SHIFT_F3}, "Ada", 0},
        {"first key clears", "XXXXX", DF_FIRST_CLEARS, {'q'}, "q", 0},
        {"right-to-left entry", "XXXXX", DF_RTL, {fx::F6, 'a', 'b'}, "   ab", 0},
        {"right-to-left refuses Home", "XXXXX", DF_RTL, {key::HOME}, "Ada", 1},
        {"right-justify on leaving", "XXXXX", DF_RJUST, {fx::F6, 'A', 'd', 'a'}, "  Ada", 0},
        {"literal positions left out",
         "XX-XX",
         DF_EDITABLE_ONLY,
         {fx::F6, '1', '2', '3'},
         "123",
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Form* f = data_form();
        char v[6] = "Ada";
        DataField* d = df_def(0, 0, 0, f, v, FT_STRING, c.picture, nullptr);
        d->head.options |= c.options;
        // The tone counter runs on over the cases, so the difference is compared.
        const int before = error_tones();
        // A refused key costs a tone but does not stop the form, so F10 still ends each script
        // normally.
        EXPECT_EQ(run(f, c.keys + std::vector<int>{key::F10}), FM_EXIT);
        EXPECT_STREQ(v, c.stored);
        EXPECT_EQ(error_tones() - before, c.tones);
        fm_dn(f);
        fm_free(f);
    }
}

// No inner blanks: a blank followed by a non-blank among the editable positions is refused
// with 7 (a leading blank too); blanks at the end are not inside the text.
TEST_F(Fields, NoInnerBlanks) {
    struct Case {
        std::vector<int> keys; // typed after F6
        bool refused;
    } cases[] = {
        {typed("ab"), false}, {typed("ab "), false}, {typed("a b"), true},
        {typed(" ab"), true}, {{}, false},           {typed("a-b"), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.keys.begin(), c.keys.end()));
        Form* f = data_form();
        char v[6] = "old";
        DataField* d = df_def(0, 0, 0, f, v, FT_STRING, "XX-XX", nullptr);
        d->head.options |= DF_NO_INNER_BLANKS;
        kit_last_val_err = 0;
        const std::vector<int> keys = std::vector<int>{fx::F6} + c.keys;
        // Refused text holds the cursor at F10, so these scripts need Esc and y to get out, and
        // "old" must survive. In "a b" the blank is followed by the b beyond the literal; in "ab"
        // the blanks come after the text and are allowed.
        if (c.refused) {
            EXPECT_EQ(run(f, keys + std::vector<int>{key::F10, key::ESC, 'y'}), FM_QUIT);
            EXPECT_EQ(kit_last_val_err, VE_INNER_BLANKS);
            EXPECT_STREQ(v, "old");
        } else {
            EXPECT_EQ(run(f, keys + std::vector<int>{key::F10}), FM_EXIT);
            EXPECT_EQ(kit_last_val_err, 0);
        }
        fm_dn(f);
        fm_free(f);
    }
}

TEST_F(Fields, DisplayOnlyAndMissingChoiceList) {
    Form* f = data_form();
    char v[6] = "Ada";
    DataField* d = df_def(0, 0, 0, f, v, FT_STRING, "XXXXX", nullptr);
    d->head.options |= DF_DISPLAY_ONLY;
    kit_last_val_err = 0;
    // The key is refused with 15 but the field does not block the form: F10 still leaves with
    // FM_EXIT.
    EXPECT_EQ(run(f, {'x', key::F10}), FM_EXIT);
    EXPECT_EQ(kit_last_val_err, 15);
    EXPECT_STREQ(v, "Ada");
    fm_dn(f);
    // F2 in a field without a choice list: "No choices available" on the message line.
    static std::string message;
    // The message is gone by the time run returns, so its row is read just before the window is
    // taken down.
    wn_message.remove = [](Window* w) {
        message = row(w->top);
        wn_dn(w);
    };
    d->head.options &= ~DF_DISPLAY_ONLY;
    const int message_tones = tones_at(snd_message_tone.freq);
    EXPECT_EQ(run(f, {fx::F2, key::F10}), FM_EXIT);
    EXPECT_EQ(message.substr(0, 22), " No choices available ");
    // The starting count was taken at the frequency set for the message tone and this one at 500
    // Hz, so the sum works out only while that setting is 500.
    EXPECT_EQ(tones_at(500) - message_tones, 1); // the message tone, 500 Hz
}

TEST_F(Fields, HiddenFieldShowsTheMaskAndStartsBlank) {
    Form* f = data_form();
    char v[6] = "old";
    DataField* d = df_def(0, 0, 0, f, v, FT_STRING, "XXXXX", nullptr);
    d->head.options |= DF_HIDDEN;
    kit_mask_char = '*';
    static std::string shown;
    key_bind(key::F12, kit_keytables[KT_APP], [](Form* fm) {
        shown = cells(fm, 0, 0, 6);
        return 1;
    });
    EXPECT_EQ(run(f, {'a', 'b', key::F12, key::F10}), FM_EXIT);
    // Two stars for two typed characters: the "old" in the variable gives no stars, so its
    // presence and length do not show. The typed text then replaces it whole.
    EXPECT_EQ(shown, "**    ");
    EXPECT_STREQ(v, "ab");
}

TEST_F(Fields, OverflowIsShownAndNeverStoredUntouched) {
    Form* f = data_form();
    std::int16_t n = 5000;
    char s[6] = "";
    // Three places cannot hold 5000. The field shows stars instead, and leaving it unchanged must
    // not try to store them.
    df_def(0, 0, 0, f, &n, FT_INT16, "999", nullptr);
    df_def(1, 0, 0, f, s, FT_STRING, "XXXXX", nullptr);
    // The x changes the second field, so the form has something to store at F10; the first field
    // has to be left out of that.
    EXPECT_EQ(run(f, {key::ENTER, 'x', key::F10}), FM_EXIT);
    EXPECT_EQ(cells(f, 0, 0, 3), "***");
    EXPECT_EQ(n, 5000);
    EXPECT_STREQ(s, "x");
}

TEST_F(Fields, StoreOnLeaveAndNoFill) {
    Form* f = data_form();
    char a[6] = "Ada", b[6] = "Bob";
    DataField* d = df_def(0, 0, 0, f, a, FT_STRING, "XXXXX", nullptr);
    d->head.options |= DF_STORE_ON_LEAVE;
    DataField* e = df_def(1, 0, 0, f, b, FT_STRING, "XXXXX", nullptr);
    e->head.options |= DF_NO_FILL;
    // Stored as soon as it is left, even though the form is then abandoned.
    EXPECT_EQ(run(f, {'Z', key::ENTER, key::ESC, 'y'}), FM_QUIT);
    EXPECT_STREQ(a, "Zda");
    EXPECT_STREQ(b, "Bob");
    fm_dn(f);
    // Option 1: starts blank and is stored on every accept, even unchanged... when some
    // field changed.
    EXPECT_EQ(run(f, {'Q', key::F10}), FM_EXIT);
    EXPECT_STREQ(b, "");
}

} // namespace

namespace {

using namespace fx;

// Library data can give a field any width: a negative width, one past the end of its picture
// and a field without a picture are drawn, edited and stored within the picture.
TEST_F(Fields, WidthsThatDoNotFitThePictureStayInsideIt) {
    Form* f = data_form(6, 20);
    char neg[8] = "abc", past[8] = "hello", none[8] = "xyz", plain[4] = "";
    // Width and picture are altered after df_def, which would have set them to match. The first
    // and third fields are left with no place to type in, and the second claims 20 places where
    // its picture has two.
    df_def(0, 0, 0, f, neg, FT_STRING, "XXXX", nullptr)->head.width = -3;
    df_def(1, 0, 0, f, past, FT_STRING, "XX", nullptr)->head.width = 20;
    DataField* d = df_def(2, 0, 0, f, none, FT_STRING, "XXXXX", nullptr);
    d->picture = nullptr;
    df_def(3, 0, 0, f, plain, FT_STRING, "XXX", nullptr);
    const int tones = error_tones();
    // The q and x are refused with a tone. The Z overwrites the first of the two visible
    // characters of "hello", and what is stored is those two, "Ze".
    EXPECT_EQ(run(f, {'q', key::ENTER, 'Z', key::ENTER, 'x', key::ENTER, 'k', key::F10}), FM_EXIT);
    EXPECT_EQ(error_tones() - tones, 2); // nothing to type into in the first and third
    EXPECT_STREQ(past, "Ze");
    EXPECT_STREQ(plain, "k");
    EXPECT_STREQ(neg, "abc");
    EXPECT_STREQ(none, "xyz");
    const std::string out(20, ' ');
    // Field attribute c covers two cells on row 2 and three on row 4, as wide as the pictures.
    // Rows 1 and 3 stay in the window's own attribute because their fields draw nothing, and the
    // cursor ends behind the k.
    EXPECT_EQ(
        screen_snapshot(),
        expected_snapshot(
            {"┌──────────────────┐" + out, "│                  │" + out,
             "│Ze                │" + out, "│                  │" + out,
             "│k                 │" + out, "└──────────────────┘" + out, out + out, out + out,
             out + out, out + out, out + out, out + out},
            {"aaaaaaaaaaaaaaaaaaaabbbbbbbbbbbbbbbbbbbb", "aaaaaaaaaaaaaaaaaaaabbbbbbbbbbbbbbbbbbbb",
             "accaaaaaaaaaaaaaaaaabbbbbbbbbbbbbbbbbbbb", "aaaaaaaaaaaaaaaaaaaabbbbbbbbbbbbbbbbbbbb",
             "acccaaaaaaaaaaaaaaaabbbbbbbbbbbbbbbbbbbb", "aaaaaaaaaaaaaaaaaaaabbbbbbbbbbbbbbbbbbbb",
             std::string(40, 'b'), std::string(40, 'b'), std::string(40, 'b'), std::string(40, 'b'),
             std::string(40, 'b'), std::string(40, 'b')},
            "a=17 b=07 c=13", "4,2"));
}

} // namespace
