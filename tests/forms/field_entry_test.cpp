// Field entry driven by key scripts, compared as whole screens.
#include "tests/forms/forms_fixture.h"

#include <cstring>

namespace {

using namespace fx;

// The sample form: a string, an integer with separators and a range, a date-like picture
// with literal slashes and a check mark.
struct Sample {
    char name[11] = "Ada";
    std::int16_t count = 1234;
    char date[9] = "";
    char ok = 'n';
    std::int16_t small = 5000;
    Form* form = nullptr;
    DataField* fsmall = nullptr;
    DataField* fname = nullptr;
    DataField* fcount = nullptr;
    DataField* fdate = nullptr;
    DataField* fok = nullptr;
    Form* build(Form* f) {
        form = f;
        fm_text(f, 0, 1, 1, "Sample form");
        fname = df_def(2, 1, 8, f, name, FT_STRING, "XXXXXXXXXX", "Name:");
        fcount = df_def(3, 1, 8, f, &count, FT_INT16, "999999", "Count:");
        fcount->head.options |= DF_SEPARATORS;
        const std::int16_t lo = -1000, hi = 20000;
        df_range(fcount, &lo, &hi);
        fdate = df_def(4, 1, 8, f, date, FT_STRING, "99/99/99", "Date:");
        fdate->head.options |= DF_REQUIRED;
        fok = df_def(5, 1, 8, f, &ok, FT_CHECK, "X", "Ok:");
        fsmall = df_def(6, 1, 8, f, &small, FT_INT16, "999", "Small:");
        return f;
    }
};

using FieldEntry = FormsTest;

// F12, bound in the application's table, takes a snapshot of the whole screen.
constexpr int SNAP = key::F12;
std::string snapshot;
int take_snapshot(Form*) {
    snapshot = screen_snapshot();
    return 1;
}

// The message window is removed at the next key: its remove method takes a snapshot first,
// so the screen with the message is the one compared.
void snapshot_then_remove(Window* w) {
    snapshot = screen_snapshot();
    wn_dn(w);
}

struct Script {
    const char* behaviour;
    std::vector<int> keys; // Esc and y quit afterwards
    int error_tones;
    std::vector<std::string> text, attrs;
    std::string legend, cursor;
};

TEST_F(FieldEntry, ScriptedScreens) {
    const std::vector<Script> scripts = {
#include "field_entry_screens.inc"
    };
    for (const Script& sc : scripts) {
        SCOPED_TRACE(sc.behaviour);
        Sample s;
        s.build(data_form(9, 30));
        s.fok->on_char = 'Y';
        s.fok->off_char = 'N';
        key_bind(SNAP, kit_keytables[KT_APP], take_snapshot);
        wn_message.remove = snapshot_then_remove;
        snapshot.clear();
        const int tones_before = error_tones();
        EXPECT_EQ(run(s.form, sc.keys + std::vector<int>{key::ESC, 'y'}), FM_QUIT);
        EXPECT_EQ(error_tones() - tones_before, sc.error_tones);
        if (sc.text.empty())
            std::printf("%s\n%s", sc.behaviour, snapshot.c_str());
        else
            EXPECT_EQ(snapshot, expected_snapshot(sc.text, sc.attrs, sc.legend, sc.cursor));
        fm_dn(s.form);
        fm_free(s.form);
        VAL_ERR = 0;
    }
}

} // namespace

namespace {

using namespace fx;

std::string prompt_screen;
void prompt_snapshot_then_remove(Window* w) {
    if (prompt_screen.empty()) prompt_screen = screen_snapshot();
    wn_dn(w);
}

TEST_F(FieldEntry, PromptAndQuitQuestionOnThePromptLine) {
    Form* f = data_form(4, 24);
    char v[6] = "";
    DataField* d = df_def(0, 0, -1, f, v, FT_STRING, "XXXXX", "Id:");
    d->head.prompt = "Type an id";
    f->prompt->remove = prompt_snapshot_then_remove;
    // The prompt shows while the field is current; it goes when the field loop ends (the
    // field, left, is back in its normal attribute).
    prompt_screen.clear();
    EXPECT_EQ(run(f, {'a', key::ESC, 'x', 'y'}), FM_QUIT);
    EXPECT_EQ(
        prompt_screen,
        expected_snapshot(
            {"┌──────────────────────┐                ", "│Id:a                  │                ",
             "│                      │                ", "└──────────────────────┘                ",
             "                                        ", "                                        ",
             "                                        ", "                                        ",
             "                                        ", "                                        ",
             "                                        ",
             " Type an id                             "},
            {"aaaaaaaaaaaaaaaaaaaaaaaabbbbbbbbbbbbbbbb", "aaaacccccaaaaaaaaaaaaaaabbbbbbbbbbbbbbbb",
             "aaaaaaaaaaaaaaaaaaaaaaaabbbbbbbbbbbbbbbb", "aaaaaaaaaaaaaaaaaaaaaaaabbbbbbbbbbbbbbbb",
             "bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb", "bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb",
             "bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb", "bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb",
             "bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb", "bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb",
             "bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb",
             "dddddddddddddddddddddddddddddddddddddddd"},
            "a=17 b=07 c=13 d=1F", "1,5"));
    // The question, caught when it is removed after its answer.
    fm_dn(f);
    d->head.prompt = nullptr;
    static std::string question;
    f->prompt->remove = [](Window* w) {
        question = plat::headless_row_text(w->top);
        wn_dn(w);
    };
    EXPECT_EQ(run(f, {key::ESC, 'Y'}), FM_QUIT);
    EXPECT_EQ(question, " Do you want to quit this form [y/n] ?  ");
    EXPECT_EQ(error_tones(), 1); // the x above
}

} // namespace
