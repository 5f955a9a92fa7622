// List windows: the rows of a memory-file section in a window with a selection bar, from
// which the user picks one row. Choice lists (choice.h) open one under or over a data field.
#pragma once

#include <cstdint>

#include "kit/forms/form.h"

// The list object (ListObj, tag "CL") and its option bits are in form.h. The window's origin
// row is the memory-file row shown in the first window row (-1: the top marker row) and its
// cursor row is the bar's window row; the memory file hangs on the window as its data.
// Key handlers of the list table receive the list object in the place of the form.

// A list of the given section of `mf`, in a copy of the choice-list template placed with
// wn_mov; width := the working width, bar attribute 16. Null when memory runs out.
ListObj* ls_def(int row, int col, int height, int width, MemFile* mf, const char* section,
                const std::uint8_t* border);
// Frees the window's buffers and the block (the memory file stays the caller's). Null is
// ignored.
void ls_free(ListObj* list);
// Runs the list from `start_row`: 32001 chosen (list->chosen holds the row), 32002 cancelled
// (chosen row back at start_row), 0 when the section cannot be selected or a key handler
// failed.
int ls_run(int start_row, ListObj* list);

// The memory file a list shows (the window's data).
MemFile* ls_memfile(const ListObj* list);
// Rows and longest row of the list's section, the memory file's selection left as it was.
// False when the list has no memory file or the section cannot be selected.
bool ls_section_size(ListObj* list, int* rows, int* longest);
// The first row of the section whose text equals `text` without trailing blanks, or -1.
int ls_find_row(ListObj* list, const char* text, int length);

// Building blocks of the list keys and of ch_run, over the selected section.
namespace ls_detail {
// First and last index a window row can show: -1 and the row count with marker rows.
int first_index(const ListObj* list);
int last_index(const ListObj* list);
int row_count(const ListObj* list);
// Draws every window row from the origin.
void draw(ListObj* list);
// Moves the bar to `row` (clamped to the real rows), scrolling the origin so that the row
// (and the marker row beside the first or last row) is visible; a scroll moves by at least
// the window's vertical step.
void move_to(ListObj* list, int row);
} // namespace ls_detail
