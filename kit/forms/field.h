// Data fields: pictures, the field-type table, entering, editing and validating a field.
#pragma once

#include <cstdint>

#include "kit/forms/form.h"

// ---- Pictures -------------------------------------------------------------------------------
// The check of a typed character for one picture character: returns 1 and may convert *c,
// or 0 when the character is refused.
using PictureCheck = int (*)(int* c);
struct PictureEntry {
    std::int16_t ch; // picture character; KEY_FREE a free slot, KEY_END the end
    PictureCheck check;
};
extern PictureEntry fld_pictures[]; // "X" "A" "9" "#" "!" "@" "Z" "U", two free slots, end
const PictureEntry* fld_picture_entry(int picture_char); // null when not in the table

// ---- Field types ----------------------------------------------------------------------------
struct FieldType {
    char tag[2]; // "FT" when present
    // text (width characters) -> variable; 1 stored, 0 failed.
    int (*store)(DataField* f, const char* text, void* variable);
    // variable -> text (width characters, already blank-filled); 1 done, 0 failed.
    int (*format)(DataField* f, const void* variable, char* text);
    // check of the text; 0 with VAL_ERR set when it fails.
    int (*type_check)(DataField* f, const char* text);
    std::int16_t cls;
    std::int16_t value_size;
    std::int16_t longest;
    std::int16_t range_size;
    std::uint32_t default_options;
    const char* picture_set;
    // Sets the field's range record from two values of the type (texts for strings, int16
    // for integers); 1 or 0 (out of memory).
    int (*set_range)(DataField* f, const void* min, const void* max);
    std::int16_t default_width;
};
constexpr int FT_SLOTS = 12;
enum FieldTypeCode : std::int16_t {
    FT_CHECK = 0,
    FT_STRING = 2,
    FT_INT16 = 5,
    FT_SUBWINDOW = 10, // memory-file text fields
    FT_MENU = 11,      // menu items
};
extern FieldType fld_types[FT_SLOTS];
void fld_types_reset(); // the table back to the types as shipped
// The type of a field, or null for an empty or missing slot.
const FieldType* fld_type(int type);
int fld_longest_text(); // the largest longest-text value over the slots

// ---- Kit switches ----------------------------------------------------------------------------
extern char kit_decimal_point;  // '.'
extern char kit_separator;      // ','
extern char kit_mask_char;      // 0: hidden fields show nothing
extern char kit_check_char;     // 0xFB: a menu's mark character for check-mark items
extern char kit_extra_text[16]; // extra text of the next validation message ("" none)

// Validation error numbers set by the field layer.
enum ValErr : std::int16_t {
    VE_CHECK_CHAR = 1,
    VE_SIGNS = 6,
    VE_INNER_BLANKS = 7,
    VE_DIGIT_BLANK = 8,
    VE_NO_CHOICES = 9,
    VE_DECIMAL = 10,
    VE_EXPONENT = 11,
    VE_RANGE = 13,
    VE_DISPLAY_ONLY = 15,
    VE_REQUIRED = 16,
    VE_SIGN_PLACE = 17,
};

// ---- Fields ----------------------------------------------------------------------------------
// Adds a data field to a form or a scroll region. field_col -1: behind the label; -2: at the
// label's column one row lower; -3: one row higher. Returns the field, or null (TW_ERR set,
// e.g. for a type without a field-type slot).
DataField* df_def(int row, int col, int field_col, Form* form, void* variable, int type,
                  const char* picture, const char* label);
// Sets a field's range through its type; 1 or 0.
int df_range(DataField* f, const void* min, const void* max);
// Gives a check-mark field a two-string list (the field becomes as wide as the longer text).
int df_toggle(Form* form, DataField* f, const char* on, const char* off, std::uint8_t on_attr,
              std::uint8_t off_attr);

int fld_check(Form* form);                      // validates the current field
int fld_store(Form* form, DataField* f);        // the type's store into the variable
void fld_show(Form* form);                      // redisplays the current field from its text
void fld_draw(Form* form, DataField* f);        // draws a field afresh from its variable
bool fld_editable(const DataField* f, int pos); // position holds a picture-set character
// A field shown as words: the text (width characters) is the "on" word and blanks.
bool fld_toggle_on(const DataField* f, const char* text);
void fld_show_message(Form* form); // the validation message for VAL_ERR
// Where a form's item coordinates start in its window (a region's first row and column).
void fld_origin(Form* form, int* row, int* col);
// Writes the field's text in `attr` (hidden fields show the mask character or blanks).
void fld_paint(Form* form, DataField* f, std::uint8_t attr);
// The blank picture: blanks at the editable positions, the literals elsewhere.
void fld_blank(DataField* f);
// Library data can give a field any width: a negative one becomes 0, and one beyond the end
// of the picture (or without a picture) is cut to it, so that nothing reads past the picture
// or the edit buffer. Fields shown as words keep their width. Called by the build.
void fld_fit_width(DataField* f);
// Validates one field of the form (fld_check on the current field uses it).
int fld_check_item(Form* form, DataField* f);
// Marks the field changed and its form (and the forms around a region) changed.
void fld_mark_changed(Form* form, DataField* f);
// The data-form key table (slot 5) and its handlers' names.
extern KeyEntry df_keys[];
void fld_keys_reset();    // the data-form table back to its bindings as shipped
void fld_name_handlers(); // names the data-form handlers for printed tables
// The operations of the "DF" tag (draw, enter, check, store, free, build, rect, table).
extern const ItemOps df_ops;
// Entering an item with the field rules (also used for menu items placed in a form).
int fld_enter(Form* form, void* item);
