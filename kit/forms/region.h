// Scroll regions: nested forms (kind 7) whose fields form a table of rows over arrays of
// program variables, scrolling through more data rows than the screen shows. The fields
// added to a region (df_def with the region as the form) are its template row; building the
// region copies them for every further visible row that has data.
#pragma once

#include "kit/forms/form.h"

// Adds a region of `rows` visible rows and `width` columns at (row, col) of the parent's
// window over `data_rows` rows of data. With a border set the parent first gets a box around
// the area and a fill item inside it, and the region proper is one row and column in and two
// rows and columns smaller. Null when memory runs out.
Form* sr_def(int row, int col, int rows, int width, Form* parent, int data_rows,
             const std::uint8_t* border, std::uint8_t attr);

// Moves within the region. Row commands: 32013 stay, 32014 previous data row (if any),
// 32015 next data row (if any), 32016 first, 32017 last, n >= 0 data row n. Column commands:
// 32013 stay, 32014 previous field (from the first, the last field of the previous row), 32015
// next field, 32016 the row's first field that is not skipped, 32017 its last, n field n.
// The region's status becomes 32010 with the step that reaches the target (32013 when the
// target is where the cursor is).
void sr_cmd(int row_command, int column_command, Form* region);

// The data row of the region's current field.
int sr_data_row(const Form* region);

// The key table of fields inside scroll regions (slot 7): the data-form keys, with Up and
// Down moving between data rows, PgUp and PgDn paging (32006, 32007), Ctrl-Home and Ctrl-End
// going to the first and last data row, and Shift-F7 / Shift-F8 moving the parent's chain.
extern KeyEntry region_key_table[];
// The operations of a region item ("FR") in its parent form.
extern const ItemOps sr_ops;
// Builds the region key table from the data-form table (once), puts it into slot 7 when the
// slot is empty, names its handlers, registers the "FR" operations and registers
// sr_keys_reset with the kit's test reset.
void sr_install();
void sr_keys_reset(); // the table built again from the shipped data-form keys, into slot 7
