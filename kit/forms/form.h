// Forms: the form object, its items and the form engine.
//
// A form is a window holding background items (texts, boxes, lines, filled areas) and
// active items (data fields, memory-file text fields, menu items, nested scroll regions).
// Every kit object starts with a two-character tag; code that accepts several kinds looks at
// the tag first. Items live as payloads of the form's two kit lists, so a list node and its
// item are one allocation, freed together.
//
// What varies by item kind (drawing, entering, checking, storing, freeing, building, its
// rectangle and its key table) is reached through the item's ItemOps, chosen by its tag:
// the form engine never switches on the form's kind for it, so new kinds plug in with
// fm_set_ops.
#pragma once

#include <cstdint>

#include "kit/display/kit.h"
#include "kit/display/window.h"
#include "kit/forms/keytable.h"

struct Form;
struct DataField;
struct FieldType;
struct ListObj;
struct MemFile;

using FormHook = int (*)(Form* form);                       // zero = failure / stop
using ScrollHook = int (*)(Form* form, int rows, int cols); // origin shift; zero = failure

// ---- Form kinds, statuses, flags, check bits -------------------------------------------------
enum FormKind : std::int16_t {
    FM_KIND_LIST = 4,
    FM_KIND_DATA = 5,
    FM_KIND_MENU = 6,
    FM_KIND_REGION = 7,
    FM_KIND_EDIT_MULTI = 8,
    FM_KIND_EDIT_LINE = 9,
};

// Statuses: the commands of the form loop (0-31999: go to the field with this index).
enum FmStatus : std::int16_t {
    FM_STAY = 32000,
    FM_EXIT = 32001,
    FM_QUIT = 32002,
    FM_PAGE_UP = 32006,   // scroll regions
    FM_PAGE_DOWN = 32007, // scroll regions
    FM_MOVE = 32010,
    FM_PREV_FORM = 32011,
    FM_NEXT_FORM = 32012,
    FM_REENTER = 32013,
    FM_PREV = 32014,
    FM_NEXT = 32015,
    FM_FIRST = 32016,
    FM_LAST = 32017,
    FM_ONWARD = 32018, // keep moving in the current direction
};

// Form flags.
enum : std::uint32_t {
    FM_LEAVE_AT_END = 0x00000001,
    FM_AUTOSKIP = 0x00000002,
    FM_EDGE_MOVES = 0x00000004, // Left / Right at a field's edge move to another field
    FM_NEAREST = 0x00000008,    // arrows choose the nearest field on the screen
    FM_CONFIRM_EXIT = 0x00000010,
    FM_CONFIRM_QUIT = 0x00000020,
    FM_WRAP = 0x00000040,
    MN_LETTERS = 0x00000100,      // a typed letter selects an item
    MN_ESC_CLOSES = 0x00000200,   // Esc closes the menu even without a parent form
    MN_LETTER_MOVES = 0x00000400, // a letter only moves to the item
    MN_PROMPT_BELOW = 0x00000800,
    MN_RESTORE = 0x00001000,
    MN_PULLDOWN = 0x00002000,
    FM_PREPARED = 0x00004000,
    FM_FROM_LIBRARY = 0x00008000,
    FM_DISPLAYED = 0x00010000,
    FM_CHANGED = 0x00020000,
    FM_REPLACE = 0x00040000, // the next typed character replaces the field contents
    FM_CHECKED = 0x00080000, // every item passed its check since the last change
    FM_INSERT = 0x00100000,
    MN_PLACE = 0x00200000,     // placed next to the parent menu's item when displayed
    MN_FIT = 0x00400000,       // size to the rest of the screen / clip to it
    MN_VSIZE = 0x00800000,     // a virtual screen sized to the contents
    MN_DIR_LEFT = 0x01000000,  // pull-downs below the item, left-aligned with it
    MN_DIR_RIGHT = 0x02000000, // pull-downs below the item, right-aligned with its end
    FM_ATTENTION = 0x04000000,
    FM_BG_DRAWN = 0x08000000, // background items already drawn into the virtual screen
    FM_NONE_ENTERED = 0x10000000,
};
constexpr std::uint32_t FM_DATA_FLAGS = 0x00000023;
constexpr std::uint32_t FM_MENU_FLAGS = 0x00001B40;

// Check bits.
enum : std::uint8_t {
    FM_CK_BOUND = 0x01,     // routine names bound (or none)
    FM_CK_LINKED = 0x02,    // every menu item naming a linked object has it attached
    FM_CK_VARS = 0x04,      // every data field and nested region bound to its variables
    FM_CK_CHOICES = 0x08,   // every choice list has its memory file
    FM_CK_TREE = 0x10,      // a menu loaded with its whole tree
    FM_CK_DONE = 0x20,      // the item check has run
    FM_CK_ON_DEMAND = 0x80, // loaded on demand as the linked object of another object
};

// Item readiness bits (set by the loader).
enum : std::uint8_t {
    IT_RD_OBJECT = 0x01,  // linked object attached (menu items)
    IT_RD_BOUND = 0x02,   // bound to its variable
    IT_RD_MEMFILE = 0x04, // its choice list has its memory file
    IT_RD_LOADED = 0x08,  // linked object loaded for it by the loader
};

// Item option bits (data fields, text fields, menu items).
enum : std::uint32_t {
    DF_NO_FILL = 0x00000001, // starts blank, stored whenever the form is accepted
    DF_FIRST_CLEARS = 0x00000002,
    DF_RJUST = 0x00000004,
    DF_LTRIM = 0x00000008,
    DF_HIDDEN = 0x00000010,
    DF_SEPARATORS = 0x00000020,
    DF_RTL = 0x00000040,
    DF_REQUIRED = 0x00000080,
    DF_NO_INNER_BLANKS = 0x00000100,
    DF_DISPLAY_ONLY = 0x00000200,
    IT_SKIP = 0x00000400,     // the cursor never stops in this item
    DF_FLAG_VAR = 0x00000800, // check mark: the variable is a flag (1 on, 0 off)
    DF_START_INSERT = 0x00001000,
    DF_EDITABLE_ONLY = 0x00002000,
    DF_KEEP_TRAILING = 0x00004000,
    DF_STORE_ON_LEAVE = 0x00008000,
    DF_SHIFTABLE = 0x00020000,
    IT_CHANGED = 0x00040000,
    IT_VALIDATED = 0x00080000,
    DF_LITERALS = 0x00100000,
    MN_CHECK_MARK = 0x00400000, // menu item's check mark
    IT_PENDING_ENTER = 0x00800000,
    DF_REFORMAT = 0x01000000,
};

// ---- Items --------------------------------------------------------------------------------
// The fields every active item other than a scroll region starts with ("DF", "ED", "MN").
struct ItemHead {
    char tag[2];
    std::uint32_t options;
    std::uint8_t readiness;
    const char* name;
    const char* help;
    std::int16_t type; // field type (10 text field, 11 menu item)
    std::int16_t row, col, width;
    const char* prompt;
    FormHook entry; // called when the item is entered; zero ends the form loop
    FormHook exit;  // called when the item is left; zero = failure
    std::uint8_t active_attr, attr, skip_attr;
    void* variable;       // the program's variable
    char** routine_names; // until bound by the loader
    ListObj* choice;      // list offered by F2, or null
};

// Check-mark fields shown as words.
struct TwoStrings {
    const char* on;
    const char* off;
    std::uint8_t on_attr, off_attr;
};

// Minimum and maximum of a field (type-dependent: texts for strings, values for integers).
struct FieldRange {
    const char* min_text;
    const char* max_text;
    std::int32_t min_value;
    std::int32_t max_value;
};

struct TextItem;

// Data field ("DF").
struct DataField {
    ItemHead head;
    int (*check)(const char* text, const char* picture, Form* form); // extra check; zero fails
    char* text;          // edit text, width characters, in the form's build
    const char* picture; // width characters
    TwoStrings* toggle;  // owned
    TextItem* label;     // a text item of the form, or null
    FieldRange* range;   // owned
    std::uint8_t on_char, off_char;
    std::int16_t value_size_hint; // the loader's sixth field-record word
};

// Memory-file text field ("ED"): record layout completed by the text-field module. The
// view is laid out like the first fields of a list object.
struct ItemView {
    char tag[2]; // "VW"
    Window* window;
    std::int16_t status;
};
struct EditField {
    ItemHead head;
    std::int16_t kind; // 8 multi-line, 9 one-line
    ItemView view;
    Window window;
    MemFile* file; // embedded in the same allocation
};

// Menu item ("MN").
enum : std::uint8_t { MN_ITEM_CALLS_FORM = 0x10 };
struct MenuItem {
    ItemHead head;
    const char* text;
    std::int16_t letter;      // position of the selection letter in the text, -1 none
    std::uint8_t letter_attr; // default 14
    std::uint8_t item_flags;  // MN_ITEM_CALLS_FORM
    Form* sub;                // linked menu or form
    FormHook action;          // called with the menu when the item is chosen
    const char* target_name;  // the linked object's name (loader)
};

// Background items.
struct TextItem {
    char tag[2]; // "TX"
    std::int16_t row, col;
    std::uint8_t attr;
    std::int16_t length; // padded with blanks to this length
    const char* text;
    std::int16_t ident; // item identifier for labels, -1 none
};
struct BoxItem {
    char tag[2]; // "BO"
    std::int16_t row, col, height, width;
    const std::uint8_t* border;
    std::uint8_t attr;
};
struct LineItem {
    char tag[2]; // "LI"
    std::int16_t row, col, length;
    const std::uint8_t* border;
    std::uint8_t attr;
    std::int16_t line_flags; // WN_LINE_*
};
struct FillItem {
    char tag[2]; // "FL"
    std::int16_t row, col, height, width;
    std::uint8_t ch; // default blank
    std::int16_t op; // cell operation, default 4 (attribute only)
    std::uint8_t attr;
};

// List object ("CL"), followed in the same allocation by its window record.
enum : std::uint8_t {
    LS_SEARCH = 0x01,
    LS_LETTER_MOVES = 0x02,
    LS_WRAP = 0x04,
    LS_KEEP_PLACE = 0x08,
    LS_OVER_FIELD = 0x10,
    LS_AUTO_OPEN = 0x20, // the list opens by itself when its field is entered
    LS_MOVE_ON = 0x40,
};
struct ListObj {
    char tag[2]; // "CL"
    Window* window;
    std::int16_t status;
    const char* section;
    std::uint8_t options;
    std::int16_t chosen;
    std::int16_t width;
    std::uint8_t bar_attr; // 16
    const char* title;
    Window win;
};

// ---- Form object ------------------------------------------------------------------------------
enum RegionHook { SR_SCROLLED = 0, SR_BEFORE, SR_AFTER, SR_ROW_ENTRY, SR_ROW_EXIT, SR_HOOKS };
enum FormRoutine { FM_R_SCROLL = 0, FM_R_BEFORE, FM_R_AFTER, FM_R_VALIDATE, FM_ROUTINES };

struct Form {
    char tag[2]; // "FR"
    Window* window;
    std::int16_t status;
    std::uint32_t flags;
    std::uint8_t check;
    const char* name;
    const char* help;
    Form* next_in_list; // the kit's list of forms
    std::int16_t kind;
    std::int16_t count;
    std::int16_t current;
    std::int16_t step;
    KitNode* items;      // active items in cursor order
    KitNode* background; // texts, boxes, lines, fills in drawing order
    void** active;       // built: one pointer per active item, then the edit buffers
    std::int16_t scratch_size;
    char* scratch;
    ScrollHook scroll_hook;
    FormHook before;
    FormHook after;
    FormHook validate;
    Window* message;
    Window* prompt;
    std::int16_t last;
    std::int16_t mark_char;
    std::int16_t hscroll, vscroll;
    Form* prev_form;
    Form* next_form;
    Form* parent;
    Form* sub;
    std::int16_t mark;
    char* lib_path;
    char* text_pool;
    char* name_pool;
    const char* next_name;
    const char* prev_name;
    char** routine_names; // FM_ROUTINES names until bound
    void* library;        // the dialog library's information node (the loader's)
    std::int16_t shared;  // menu items beyond the first holding it as loaded (the loader's)

    // Scroll regions (kind 7).
    std::int16_t top, left; // the region's first row and column inside the window
    std::int16_t rows;      // visible rows
    std::int16_t width;
    std::uint8_t attr;
    std::int16_t data_rows;
    std::int16_t per_row;   // fields in one row (set by the build)
    std::int16_t first_row; // data row shown in the first visible row
    std::int16_t last_visible;
    std::int16_t stride; // bytes between two data rows' variables; 0 = value size
    FormHook region_hooks[SR_HOOKS];
    Form* owner; // the form that contains the region
    std::uint16_t region_flags;
    std::int16_t row_size;   // the loader's row size
    std::int16_t data_value; // the library's scroll region data value
    std::int16_t cur_row;    // current data row within the visible rows

    // Same allocation: the list heads and, for forms, the two window records.
    KitNode items_head;
    KitNode background_head;
    Window win;
    Window prompt_win;
};

// ---- Item kinds ---------------------------------------------------------------------------
// An item's rectangle in the form window's inner coordinates; c2 is one past the last column.
struct ItemRect {
    int r1, r2, c1, c2;
};
struct ItemOps {
    char tag[2];
    void (*draw)(Form* form, void* item);
    // Runs the item when the field loop reaches it; leaves the next command in the form's
    // status. 0 is a failure that ends the loop.
    int (*enter)(Form* form, void* item);
    int (*check)(Form* form, void* item);    // 1 passed, 0 failed (cursor goes there)
    int (*store)(Form* form, void* item);    // exit processing; 1 stored, 0 failed
    void (*release)(Form* form, void* item); // frees what the item owns
    int (*build)(Form* form, void* item);    // 1 built, 0 out of memory
    void (*unbuild)(Form* form, void* item);
    void (*rect)(Form* form, void* item, ItemRect* r);
    int (*table)(Form* form, void* item); // key table slot
};
// Registers (or replaces) the operations of a tag; the kit holds a pointer, so `ops` must
// outlive the forms that use it. Returns 0 when the registry is full.
int fm_set_ops(const ItemOps* ops);
const ItemOps* fm_ops(const void* item); // null for a tag nobody registered

inline bool fm_tag_is(const void* item, const char* tag) {
    const char* t = static_cast<const char*>(item);
    return item && t[0] == tag[0] && t[1] == tag[1];
}
// The common head of a "DF", "ED" or "MN" item, null for other tags.
ItemHead* item_head(void* item);

// ---- Kit state ------------------------------------------------------------------------------
extern Form* fm_list;                // the kit's list of forms, newest first
extern KitNode* fm_pictures;         // kit-owned field pictures (payload: the picture text)
extern char kit_yes_key, kit_no_key; // 'y', 'n'
extern bool kit_force_cursor;        // place the hardware cursor in every item
extern std::int16_t kit_last_val_err;
// Filled by the dialogs layer: gives back a loaded form's reference to its dialog library.
extern void (*fm_release_library)(Form* form);
// The application's texts: the message for a VAL_ERR number (null: "No message for VAL_ERR
// = n"), and the VAL_ERR number to show for a kit error (null: the kit error number).
extern const char* (*fm_val_text)(int val_err);
extern int (*fm_kit_err_msg)(int tw_err);
// Filled by the list module: frees a list object (its window's buffers and its block). While
// it is empty, fm_free releases a field's list the same way itself.
extern void (*fm_list_release)(ListObj* list);
// Filled by the choice-list module: the F2 handler of fields. While it is empty, F2 sets
// VAL_ERR 9 ("No choices available").
extern KeyHandler fm_choice_run;
// Filled by the menu module: called by the field loop before it reads each key (a menu whose
// changed flag is set is redrawn then). Null: nothing is done.
extern void (*fm_before_key)(Form* form);

// Resets every forms-layer global to its start value (tests, kit restart).
void forms_reset_state();
// Fills the forms layer's start-up slots (choice-list template, form-window step).
void forms_install();
int forms_choice_hook();
int forms_window_hook();

// ---- Form engine ------------------------------------------------------------------------------
// Empty data form (both option words -1) or menu.
Form* fm_def(std::int32_t options_low, std::int32_t options_high, int row, int col, int height,
             int width, std::uint8_t attr, const std::uint8_t* border, int vrows, int vcols);
int fm_up(Form* form);
int fm_build(Form* form); // the build step of fm_up (active items, edit buffers, scratch)
void fm_unbuild(Form* form);
void fm_item_check(Form* form);
int fm_proc(Form* form, int first);
int fm_loop(Form* form, int first);
int fm_field_loop(Form* form);
void fm_dn(Form* form);
void fm_free(Form* form);
Form* fm_find(const char* name);
void* fm_item(Form* form, const char* name);
void* fm_itemn(int n, Form* form);
void fm_cmd(Form* form, int value);
void* fm_current(Form* form); // the current active item, or null
// Brings an item into view in a form whose window shows a virtual screen; returns whether
// the origin moved (the shifts go to *drow, *dcol).
bool fm_into_view(Form* form, const ItemRect& r, int* drow, int* dcol);
int fm_confirm(Form* form, int message); // exit (17) / quit (18) question; 1 yes
void fm_draw(Form* form);                // draws every item (form displayed or virtual screen)
// Up / Down (dir -1 / +1): the previous or next field, or with FM_NEAREST the nearest item
// above or below the cursor.
void fm_move_vertical(Form* form, int dir);
// Left / Right at a field's edge: the error tone, the previous or next field, or with
// FM_NEAREST the nearest item on the same row.
void fm_move_edge(Form* form, int dir);
// The operations of a menu item placed in a form ("MN"): entered like a field; the menu
// module gives the full drawing with the selection letter and the check mark.
extern const ItemOps mn_item_ops;

// ---- Constructors for background items and menu items ----------------------------------------
// Each adds the item at the end of its list (drawing order; cursor order for menu items) and
// returns it, or null when memory runs out. Texts are copied into the item's allocation.
TextItem* fm_text(Form* form, int row, int col, std::uint8_t attr, const char* text,
                  int length = -1);
BoxItem* fm_box(Form* form, int row, int col, int height, int width, const std::uint8_t* border,
                std::uint8_t attr);
LineItem* fm_line(Form* form, int row, int col, int length, const std::uint8_t* border,
                  std::uint8_t attr, int line_flags);
// ch < 0: blank; op < 0: 4 (attribute only).
FillItem* fm_fill(Form* form, int row, int col, int height, int width, int ch, int op,
                  std::uint8_t attr);
// letter: position of the selection letter in the text (-1: none). The width is the text's
// length; attributes 9 (bar), 8, 10; letter attribute 14.
MenuItem* fm_menuitem(Form* menu, int row, int col, const char* text, int letter, FormHook action);
