// The arithmetic of scrolling a region: where a move or a page lands and by how many data
// rows the region scrolls. Plain functions, so the rules are tested without a screen; the
// cost of a move never depends on the number of data rows.
#pragma once

// A move inside a region. Field indexes count row by row over the visible rows (row r,
// field c of a row is r * fields_per_row + c).
struct SrMove {
    bool stopped = false; // the target data row does not exist: the move stops
    int shift = 0;        // data rows to scroll (negative: towards the first data row)
    int index = 0;        // field index after the scroll
};
// `target` is the field index the move aims at, possibly outside the visible rows.
SrMove sr_move(int first_row, int active_rows, int data_rows, int fields_per_row, int target);

// Rows scrolled by page up (negative) and page down: up by min(first row, visible rows),
// down by the visible rows but never past the last page.
int sr_page_shift(int first_row, int visible_rows, int data_rows, bool down);

// Visible rows that hold data: never more than there are data rows.
int sr_active_rows(int visible_rows, int data_rows);
