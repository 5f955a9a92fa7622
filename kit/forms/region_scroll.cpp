// Region scroll arithmetic.
#include "kit/forms/region_scroll.h"

#include <algorithm>

// Finds where a cursor move or a page lands in a scrolling region: sr_move splits the target index
// into row and column, stops at rows without data and turns overshoot into a shift, while the
// other two bound a page and the active rows.
SrMove sr_move(int first_row, int active_rows, int data_rows, int fields_per_row, int target) {
    SrMove m;
    if (fields_per_row <= 0 || active_rows <= 0) {
        m.stopped = true;
        return m;
    }
    // Floor division: index -1 is the last field of the row above.
    int row =
        target >= 0 ? target / fields_per_row : -((-target + fields_per_row - 1) / fields_per_row);
    const int col = target - row * fields_per_row;
    const long data_row = static_cast<long>(first_row) + row;
    if (data_row < 0 || data_row >= data_rows) {
        m.stopped = true;
        return m;
    }
    if (row < 0) {
        m.shift = row;
        row = 0;
    } else if (row >= active_rows) {
        // With 5 active rows, row 6 gives shift 2 and lands in row 4.
        m.shift = row - active_rows + 1;
        row = active_rows - 1;
    }
    m.index = row * fields_per_row + col;
    return m;
}

int sr_page_shift(int first_row, int visible_rows, int data_rows, bool down) {
    if (!down) return -std::min(first_row, visible_rows);
    return std::max(0, std::min(visible_rows, data_rows - visible_rows - first_row));
}

int sr_active_rows(int visible_rows, int data_rows) {
    return std::max(0, std::min(visible_rows, data_rows));
}
