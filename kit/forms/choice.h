// Choice lists: the F2 handler of data fields and memory-file text fields.
#pragma once

#include "kit/forms/form.h"

// Opens the current field's choice list: with LS_OVER_FIELD one row over the field, with
// LS_KEEP_PLACE where it was defined, otherwise sized to the rows and placed below the field
// (a text field: below its window) in the upper half of the screen and above it in the lower
// half. The chosen row is copied into the field (a data field: cut to its width, padded with
// blanks; a text field: its text through tf_settext, a one-line field's cut to its width),
// the field and the form are marked changed, and with LS_MOVE_ON the form moves on. Failures become
// VAL_ERR: 9 no choice list, 88 its section missing or empty, 72 the prompt window not displayed,
// or the application's message number for the kit error. Returns 1.
int ch_run(Form* form);
