// Memory-file text fields ("ED"): a form item that edits several lines of free text.
//
// One allocation (the payload of the form's item node) holds the record, its window and its
// memory file with the row table, one row header per line and one text area of line width +
// 1 bytes per line. Rows are never allocated or released: inserting and deleting lines moves
// row headers and recycles the text areas. Every line slot always holds a row; the lines in
// use are the first `sel_count` (the memory file's row count always equals it, at least 1).
// The memory file is never searched for sections, so a line starting with '*' is text.
#pragma once

#include <cstddef>
#include <cstdint>

#include "kit/forms/field.h"
#include "kit/forms/form.h"
#include "kit/memfile/memfile.h"

// Option bits with a meaning of their own in text fields (the others are the data-field
// options of form.h).
enum : std::uint32_t {
    TF_NO_WRAP = DF_KEEP_TRAILING, // no word wrap; trailing blanks kept when read back
    TF_LINE_BREAKS = 0x00010000,   // lines joined with "\n" instead of " " when read back
};
constexpr std::uint32_t TF_NEW_OPTIONS = DF_SHIFTABLE;

struct TextField {
    EditField ed;            // head, kind, view, window, memory file pointer
    std::int16_t lines;      // line count N (the memory file's row limit is N + 1)
    std::int16_t line_width; // characters per line
    std::int16_t height;     // window rows
    std::size_t var_size;    // bytes of the bound variable (0: lines x (line width + 1))
    Window* host;            // the form's window (its virtual screen is the field's target)
    // The field's own check, called with its text (lines joined as they are stored), a null
    // picture and the form; zero fails. Null: none.
    int (*check)(const char* text, const char* picture, Form* form);
    bool entered; // the cursor is in the field (drawing then only repaints)
    bool cut;     // the variable's text did not fit when the field was filled
    MemFile mf;   // embedded; its table, row headers and text areas follow
};

// Adds a text field at row, col of the form's working area (of its virtual screen when it
// has one) with a window of height x width showing `lines` lines of `line_width`
// characters. Height 1 gives kind 9 (one-line), 2 or more kind 8. Options start as 00020000h,
// attributes 9, 8, 10, type 10. Null when memory runs out (TW_ERR 1) or for a size below 1.
TextField* tf_def(Form* form, int row, int col, int height, int width, int lines, int line_width);
// Binds the field to the program's text buffer of `size` bytes (nothing is ever written past
// it); marks the field bound.
void tf_bind(TextField* tf, char* variable, std::size_t size);

// The field of an item pointer, or null when the item is not a text field.
TextField* tf_of(void* item);

// Fills the field from one text (lines broken at "\n", long lines at the last blank that
// fits, text past the last line cut) and redraws it; marks the field and the form changed.
// Returns 1, or 0 when the window cannot be displayed. `cut` (optional) tells whether text
// was left over.
int tf_settext(Form* form, TextField* tf, const char* text, bool* cut = nullptr);
// The field's text as one string into `buffer` of `size` bytes (always NUL-ended when size >
// 0; a longer text is cut). Returns the length the whole text has.
std::size_t tf_gettext(const TextField* tf, char* buffer, std::size_t size);

// The operations of the "ED" tag, and the two key tables (slots 8 and 9) as shipped; each
// has free slots for key_bind. tf_install registers the operations, points the kit's table
// slots 8 and 9 at the tables and registers their reset; forms_install calls it.
extern const ItemOps tf_ops;
extern KeyEntry tf_keys_multi[];
extern KeyEntry tf_keys_line[];
void tf_install();
void tf_keys_reset(); // both tables back to their bindings as shipped

// F2 in a text field (for key_bind into table 8 or 9): runs the field's choice list with
// ch_run; a chosen row becomes the field's text (the field and the form changed), and with
// the list's option 40h the form moves on.
int tf_choice(Form* form);

// Marks the field changed (option 00040000h set, 00080000h cleared) and its form changed.
void tf_mark_changed(Form* form, TextField* tf);
// Fills the field as drawing the form does: from the variable, or empty without one or with
// option 00000001h; `restoring` (Shift-F3) takes the variable's text whatever that option
// says. The field's change marks are cleared, the form's stay as they were.
void tf_refill(Form* form, TextField* tf, bool restoring = false);

// The item-index forms (the form's active item at that index must be a text field).
int mf_settext(int item, Form* form, const char* text);
int mf_gettext(int item, Form* form, char* buffer);
