// Editing a text field's lines: typing with word wrap, joining, splitting and reflowing
// lines, deleting, and cursor movement, over the field's embedded memory file and the
// cursor and origin of its window.
//
// Positions: the cursor's line L is the window's origin row + cursor row, its column C the
// origin column + cursor column. The column always stays below the line width. Every
// operation redraws what it changed; one that is refused sounds the error tone and changes
// nothing. The editing operations return whether the text changed; the form-level rules
// (display-only fields, change marks, the form's virtual screen) are the key handlers'.
#pragma once

#include <string>

#include "kit/forms/textfield.h"

namespace ted {

// ---- State -----------------------------------------------------------------------------------
int used(const TextField* tf); // lines in use, at least 1
int line_len(const TextField* tf, int line);
std::string line_text(const TextField* tf, int line);
int cur_line(const TextField* tf);
int cur_col(const TextField* tf);
// Empties every line: one line in use, cursor and origin at 0, 0.
void clear(TextField* tf);

// ---- Drawing ---------------------------------------------------------------------------------
// Redraws line `line` from column `from` when it is visible: its characters from
// max(from, origin column), the rest of the window row blanked (a line out of use shows
// blank).
void draw_line(TextField* tf, int line, int from = 0);
void draw_all(TextField* tf);

// ---- Cursor ----------------------------------------------------------------------------------
// Puts the cursor at line, col (absolute); the origin follows by the window's steps and the
// window is redrawn when it moved.
void place(TextField* tf, int line, int col);

void home(TextField* tf);
void end(TextField* tf);
void left(TextField* tf);
void right(TextField* tf);
void word_left(TextField* tf);
void word_right(TextField* tf);
void up(TextField* tf);
void down(TextField* tf);
void page_up(TextField* tf);
void page_down(TextField* tf);
void first_line(TextField* tf);
void last_line(TextField* tf);

// ---- Editing ---------------------------------------------------------------------------------
bool type(TextField* tf, int ch, bool insert);
bool backspace(TextField* tf);
bool del(TextField* tf);
bool del_to_end(TextField* tf);   // Shift-F6
bool del_word(TextField* tf);     // Ctrl-F6
bool del_line(TextField* tf);     // F6
bool insert_empty(TextField* tf); // F5
bool split(TextField* tf);        // Enter
bool reflow(TextField* tf);       // F4
bool join_next(TextField* tf);    // Shift-F4

// ---- Building blocks (exposed for tests) -----------------------------------------------------
// Moves the end of line L (given as `text`, which may be one longer than the line width) to
// the start of line L + 1 so that at least n characters move; stores both lines. `cut` gets
// the column of line L where the moved text began. False (with the error tone) when it
// cannot; lines may then have moved, so callers restore what they saved.
bool wrap(TextField* tf, int line, int n, std::string& text, int* cut);
// Joins as many whole words of line L + 1 into line L as fit; false when none can move.
bool join(TextField* tf, int line);
// An empty line at `at` (the lines from there move down); false when every line is in use.
bool insert_line(TextField* tf, int at);
void delete_line(TextField* tf, int at);

void beep();

} // namespace ted
