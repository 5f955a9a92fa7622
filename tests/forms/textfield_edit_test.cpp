// Editing in text fields, driven by key scripts and compared as whole screens.
#include "tests/forms/textfield_fixture.h"

namespace {

using namespace tfx;

// The frame of the sample form and the field's rows (10 columns at screen column 2).
std::string framed_row(const std::string& field_text) {
    std::string r = field_text;
    // resize both pads and cuts to ten bytes, which equals ten columns only for ASCII text.
    r.resize(10, ' ');
    return "│ " + r + "           │";
}
// Each row is 24 columns wide. The screen is the top edge, five inner rows, the bottom edge and
// the prompt line, eight rows in all.
const char* const TOP = "┌──────────────────────┐";
const char* const EMPTY = "│                      │";
const char* const BOTTOM = "└──────────────────────┘";
const char* const PROMPT = "                        ";
// Attribute rows with the field (active attribute b) on its first `height` rows.
std::vector<std::string> attrs(int height) {
    std::vector<std::string> a{"aaaaaaaaaaaaaaaaaaaaaaaa"};
    // The field starts at screen row 1, column 2, so its letters fill columns 2 to 11 of the first
    // `height` inner rows.
    for (int r = 1; r <= 5; ++r)
        a.push_back(r <= height ? "aabbbbbbbbbbaaaaaaaaaaaa" : "aaaaaaaaaaaaaaaaaaaaaaaa");
    a.push_back("aaaaaaaaaaaaaaaaaaaaaaaa");
    a.push_back("cccccccccccccccccccccccc");
    return a;
}
// The whole screen with the field's window of `height` rows showing `shown`, the cursor in
// the field.
std::string screen_with(int height, const std::vector<std::string>& shown,
                        const std::string& cursor) {
    std::vector<std::string> text{TOP};
    // Window rows that `shown` does not cover are expected blank, so a case lists only the lines
    // in use.
    for (int r = 0; r < 5; ++r)
        text.push_back(r < height ? framed_row(r < static_cast<int>(shown.size())
                                                   ? shown[static_cast<std::size_t>(r)]
                                                   : "")
                                  : EMPTY);
    text.push_back(BOTTOM);
    text.push_back(PROMPT);
    return expected_snapshot(text, attrs(height), "a=17 b=30 c=07", cursor);
}

struct Case {
    const char* behaviour;
    const char* text; // the variable
    int lines;        // line count (window height = min(lines, 5))
    std::vector<int> keys;
    std::vector<std::string> shown; // the field's rows in the snapshot
    const char* cursor;
    // The number of tones this case adds, not the running total.
    int error_tones;
    std::uint32_t options = 0; // added to the field's options
};

using Editing = TextFieldTest;

TEST_F(Editing, KeyScriptsGiveTheseScreens) {
    const int INS = key::INS;
    const std::vector<Case> cases = {
        {"a word crossing the last column moves whole to the next line, the cursor behind it, "
         "the next line's text after one blank",
         "aaaa bbb\ndd",
         3,
         std::vector<int>{key::END} + typed("cc"),
         {"aaaa", "bbbcc dd"},
         "2,7",
         0},
        {"typing past the last column before an empty line inserts a line: paragraphs stay "
         "apart",
         "aaaa bbbb\n\ncc",
         4,
         std::vector<int>{key::END} + typed("x"),
         {"aaaa", "bbbbx", "", "cc"},
         "2,7",
         0},
        {"a full field refuses the wrap: the character stays in the last column, the cursor "
         "too",
         "aaaa bbbb\ncccc dddd",
         2,
         {key::DOWN, key::END, 'x'},
         {"aaaa bbbb", "cccc ddddx"},
         "2,11",
         1},
        {"in insert mode the refused wrap takes the typed character out again",
         "aaaa bbbbb\ncccc dddd",
         2,
         {INS, 'x'},
         {"aaaa bbbbb", "cccc dddd"},
         "1,2",
         1},
        {"a refused insert also trims the line's trailing blanks",
         "aaaa bbb  ",
         1,
         {INS, 'x', key::END},
         {"aaaa bbb"},
         "1,10",
         1,
         TF_NO_WRAP},
        {"insert mode wraps the line from a scratch copy: the next line stays whole",
         "aaaa bbbbb\ncc",
         3,
         {INS, 'x'},
         {"xaaaa", "bbbbb cc"},
         "1,3",
         0},
        {"the wrap into a short next line moves that line whole instead of searching before "
         "its start",
         "a bbbbbbbb\ncc",
         3,
         {key::END, 'x'},
         {"a", "bbbbbbbx", "cc"},
         "2,10",
         0},
        {"a line without blanks that has to move goes whole into an empty line: it needs no "
         "blank in front",
         "aa bbbbbbb\ncccccccccc",
         4,
         {key::END, 'x'},
         {"aa", "bbbbbbx", "cccccccccc"},
         "2,9",
         0},
        {"Backspace at a line start whose first word does not fit sounds the tone, changes "
         "nothing",
         "aaaa bbb\ncccc",
         2,
         {key::DOWN, key::BACKSPACE},
         {"aaaa bbb", "cccc"},
         "2,2",
         1},
        {"Backspace at a line start joins the line when it fits",
         "aaaa\ncc dd",
         2,
         {key::DOWN, key::BACKSPACE},
         {"aaaa cc dd"},
         "1,6",
         0},
        {"F4 fills lines with whole words, removes the lines that became empty, keeps the "
         "empty line after the paragraph",
         "aa\nbb\ncc\n\ndd",
         5,
         {F4},
         {"aa bb cc", "", "dd"},
         "1,2",
         0},
        {"F4 leaves words that do not fit on the next line",
         "aaaa\nbbbb\ncccc",
         3,
         {F4},
         {"aaaa bbbb", "cccc"},
         "1,2",
         0},
        {"deleting the last character of ab, three blanks and c leaves ab",
         "ab   c",
         1,
         {key::END, key::LEFT, key::DEL},
         {"ab"},
         "1,7",
         0},
        {"F6 deletes the line; the line that left use shows blank",
         "one\ntwo",
         2,
         {(key::F1 - 5)},
         {"two"},
         "1,2",
         0},
        {"Enter splits the line at the cursor",
         "abc def",
         2,
         {key::RIGHT, key::RIGHT, key::RIGHT, key::ENTER},
         {"abc", " def"},
         "2,2",
         0},
        {"Shift-F4 joins words of the next line, the cursor at the join point",
         "ab\ncd ef",
         2,
         {SHIFT_F4},
         {"ab cd ef"},
         "1,4",
         0},
        {"F5 inserts an empty line at the cursor's line",
         "ab\ncd",
         3,
         {key::DOWN, F5},
         {"ab", "", "cd"},
         "2,2",
         0},
        {"Ctrl-F6 deletes the word at the cursor and the blanks behind it",
         "ab cd ef",
         1,
         {key::CTRL_RIGHT, CTRL_F6},
         {"ab ef"},
         "1,5",
         0},
        {"Shift-F6 cuts the line at the cursor",
         "ab cd",
         1,
         {key::RIGHT, key::RIGHT, key::RIGHT, (key::SHIFT_F1 - 5)},
         {"ab"},
         "1,5",
         0},
        {"a blank typed at the end of a line only moves the cursor",
         "ab",
         1,
         {key::END, ' ', ' '},
         {"ab"},
         "1,6",
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.behaviour);
        // The range includes the terminating zero. Growing the buffer to 80 bytes leaves room for
        // edits that make the text longer than it started.
        std::vector<char> var(c.text, c.text + std::strlen(c.text) + 1);
        var.resize(80, '\0');
        TextField* tf = field(std::min(c.lines, 5), 10, c.lines, 10, var.data(), var.size());
        ASSERT_NE(tf, nullptr);
        // The extra options are added once the field exists and before the first key is run, so
        // they hold for the whole script.
        tf->ed.head.options |= c.options;
        // The tone counter runs on from case to case, so only the difference belongs to this one.
        const int tones = error_tones();
        // SNAP comes last, so the snapshot shows the state after the whole script.
        run_keys(c.keys + std::vector<int>{SNAP});
        EXPECT_EQ(snapshot, screen_with(std::min(c.lines, 5), c.shown, c.cursor));
        // The editor's own lines are checked apart from the screen. lines_of leaves out unused
        // lines at the end: after cc dd joins aaaa it gives one line, though the field has two.
        // Empty lines between used ones stay in the list.
        EXPECT_EQ(lines_of(tf), c.shown);
        EXPECT_EQ(error_tones() - tones, c.error_tones);
        // Each case builds its own form. This one is freed while var, whose address its field was
        // given, still exists, and after the last use of tf.
        fm_free(form_);
    }
}

TEST_F(Editing, CursorMovesOverWordsAndLines) {
    char var[40] = "ab cd\nef  gh";
    TextField* tf = field(2, 10, 2, 10, var, sizeof var);
    ASSERT_NE(tf, nullptr);
    struct Step {
        int key;
        int line, col;
    };
    // The words start at columns 0 and 3 of the first line and 0 and 4 of the second. Ctrl-Right
    // after the last word goes behind it, to column 6, and Ctrl-Left at the first word stays. End
    // stops behind the last character, at 5, and Down keeps that column on the next line.
    const Step steps[] = {
        {key::CTRL_RIGHT, 0, 3}, {key::CTRL_RIGHT, 1, 0}, {key::CTRL_RIGHT, 1, 4},
        {key::CTRL_RIGHT, 1, 6}, {key::CTRL_LEFT, 1, 4},  {key::CTRL_LEFT, 1, 0},
        {key::CTRL_LEFT, 0, 3},  {key::CTRL_LEFT, 0, 0},  {key::CTRL_LEFT, 0, 0},
        {key::END, 0, 5},        {key::DOWN, 1, 5},       {key::HOME, 1, 0},
        {key::UP, 0, 0},         {key::UP, 0, 0},
    };
    std::vector<int> keys;
    for (const Step& s : steps)
        keys.push_back(s.key);
    // The lambda runs after every key, so entry i of the result belongs to step i.
    const auto seen = after_each(tf, keys, [](const TextField* t) {
        return std::make_pair(ted::cur_line(t), ted::cur_col(t));
    });
    // A wrong count has to end the test here, because the loop below indexes steps by the
    // positions of seen.
    ASSERT_EQ(seen.size(), std::size(steps));
    for (std::size_t i = 0; i < seen.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(seen[i], std::make_pair(steps[i].line, steps[i].col));
    }
}

// A window narrower than the line scrolls by the window's step at its edges; the cursor
// never passes the line width.
TEST_F(Editing, TheOriginFollowsTheCursorInANarrowWindow) {
    char var[40] = "";
    // A window of one row and four columns over a single line of six columns.
    TextField* tf = field(1, 4, 1, 6, var, sizeof var);
    ASSERT_NE(tf, nullptr);
    // With wrapping off, the seventh character has no other line to go to: g overwrites f in the
    // last column, which gives abcdeg.
    tf->ed.head.options |= TF_NO_WRAP;
    run_keys(typed("abcdefg") + std::vector<int>{SNAP});
    EXPECT_EQ(lines_of(tf), std::vector<std::string>{"abcdeg"});
    // The last column is 5 and the window is 4 wide, so the origin ends at 6 - 4 = 2. Columns 2 to
    // 5 show cdeg, and the cursor in window column 3 is at screen column 2 + 3 = 5.
    EXPECT_EQ(tf->ed.window.org_col, 2);
    EXPECT_NE(snapshot.find("│ cdeg"), std::string::npos) << snapshot;
    EXPECT_NE(snapshot.find("cursor: 1,5"), std::string::npos) << snapshot;
}

// Up, Down and the page keys move over the lines in use (never past the last one in use),
// pages keep one line of the previous page in view, and the cursor keeps its window row.
TEST_F(Editing, LineAndPageKeysMoveOverTheLinesInUse) {
    char var[40] = "a\nb\nc\nd\ne";
    TextField* tf = field(3, 10, 8, 10, var, sizeof var);
    ASSERT_NE(tf, nullptr);
    struct Step {
        int key;
        int line, origin;
    };
    const Step steps[] = {
        {key::PGDN, 2, 2}, {key::PGDN, 2, 2}, {key::DOWN, 3, 2},      {key::DOWN, 4, 2},
        {key::DOWN, 4, 2}, {key::PGUP, 2, 0}, {key::CTRL_PGDN, 4, 2}, {key::CTRL_PGUP, 0, 0},
        {key::UP, 0, 0},   {key::DOWN, 1, 0}, {key::DOWN, 2, 0},      {key::DOWN, 3, 1},
    };
    std::vector<int> keys;
    for (const Step& s : steps)
        keys.push_back(s.key);
    const auto seen = after_each(tf, keys, [](const TextField* t) {
        return std::make_pair(ted::cur_line(t), static_cast<int>(t->ed.window.org_row));
    });
    ASSERT_EQ(seen.size(), std::size(steps));
    for (std::size_t i = 0; i < seen.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(seen[i], std::make_pair(steps[i].line, steps[i].origin));
    }
}

// Left and Right at the window's edges move the origin by the window's horizontal step, the
// cursor landing on the character beyond the old edge; End shows the end of the line.
TEST_F(Editing, LeftAndRightScrollAtTheWindowEdges) {
    char var[40] = "abcdefghij";
    TextField* tf = field(1, 4, 1, 10, var, sizeof var);
    ASSERT_NE(tf, nullptr);
    // The step is set on the window itself, before any key runs; the expected origins below depend
    // on it.
    tf->ed.window.hstep = 2;
    struct Step {
        int key;
        int col, origin;
    };
    // Column 4 lies outside 0 to 3, so the origin moves by 2 and the window shows 2 to 5; column 6
    // moves it again, to 4. Going left, column 3 is the first outside 4 to 7 and brings it back to
    // 2. The line is full, so End stops on its last column, 9, with origin 10 - 4 = 6, and Right
    // cannot go further.
    const Step steps[] = {
        {key::RIGHT, 1, 0}, {key::RIGHT, 2, 0}, {key::RIGHT, 3, 0}, {key::RIGHT, 4, 2},
        {key::RIGHT, 5, 2}, {key::RIGHT, 6, 4}, {key::LEFT, 5, 4},  {key::LEFT, 4, 4},
        {key::LEFT, 3, 2},  {key::HOME, 0, 0},  {key::END, 9, 6},   {key::RIGHT, 9, 6},
    };
    std::vector<int> keys;
    for (const Step& s : steps)
        keys.push_back(s.key);
    const auto seen = after_each(tf, keys, [](const TextField* t) {
        return std::make_pair(ted::cur_col(t), static_cast<int>(t->ed.window.org_col));
    });
    ASSERT_EQ(seen.size(), std::size(steps));
    for (std::size_t i = 0; i < seen.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(seen[i], std::make_pair(steps[i].col, steps[i].origin));
    }
    // The row as the last step left it: from origin 6 the window shows the last four characters.
    EXPECT_EQ(plat::headless_row_text(1), "│ ghij                 │");
}

// A horizontal step wider than the window: the origin moves no further than keeps the cursor
// inside the window, so what is typed shows and the cursor stays on the field.
TEST_F(Editing, AStepWiderThanTheWindowKeepsTheCursorInTheWindow) {
    char var[40] = "";
    TextField* tf = field(1, 2, 1, 10, var, sizeof var);
    ASSERT_NE(tf, nullptr);
    tf->ed.head.options |= TF_NO_WRAP;
    tf->ed.window.hstep = 3;
    run_keys(typed("abc") + std::vector<int>{SNAP});
    // After b the cursor is at column 2, outside the window. A whole step would put the origin at
    // 3, past the cursor, so it stops at 2. Then c shows in the first window column and the cursor
    // moves to the second, screen column 3. The rows are spelled out because attrs() marks a field
    // ten columns wide, and this one has two.
    EXPECT_EQ(snapshot, expected_snapshot({TOP, "│ c                    │", EMPTY, EMPTY, EMPTY,
                                           EMPTY, BOTTOM, PROMPT},
                                          {"aaaaaaaaaaaaaaaaaaaaaaaa", "aabbaaaaaaaaaaaaaaaaaaaa",
                                           "aaaaaaaaaaaaaaaaaaaaaaaa", "aaaaaaaaaaaaaaaaaaaaaaaa",
                                           "aaaaaaaaaaaaaaaaaaaaaaaa", "aaaaaaaaaaaaaaaaaaaaaaaa",
                                           "aaaaaaaaaaaaaaaaaaaaaaaa", "cccccccccccccccccccccccc"},
                                          "a=17 b=30 c=07", "1,3"));

    // Right and Left at the edges: (column, window cursor column) after each key.
    fm_free(form_);
    // The variable is filled again before the new field is built on it, and tf is assigned anew
    // because its old field went with the freed form.
    std::strcpy(var, "abcdefghij");
    tf = field(1, 2, 1, 10, var, sizeof var);
    tf->ed.window.hstep = 3;
    const std::vector<int> keys = {key::RIGHT, key::RIGHT, key::RIGHT, key::RIGHT, key::RIGHT,
                                   key::RIGHT, key::LEFT,  key::LEFT,  key::LEFT};
    const auto seen = after_each(tf, keys, [](const TextField* t) {
        return std::make_pair(ted::cur_col(t), static_cast<int>(t->ed.window.cur_col));
    });
    // Going right, the cursor enters each new window at column 0, with origins 2, 4 and 6. Going
    // left from column 6 to 5, a whole step would give origin 3 and window column 2, outside a
    // window of two columns; origin 4 keeps the cursor in window column 1.
    const std::vector<std::pair<int, int>> want = {{1, 1}, {2, 0}, {3, 1}, {4, 0}, {5, 1},
                                                   {6, 0}, {5, 1}, {4, 0}, {3, 1}};
    EXPECT_EQ(seen, want);
}

} // namespace
