// Menus: forms of kind 6 whose active items are menu items. Sizing and placing the window,
// the menu loop, the menu key table with letter selection, the item action protocol, the
// MENUCALL action that opens a sub-menu (pull-down menus of a menu bar), and taking an open
// menu chain off the screen and back around a dialog.
#pragma once

#include "kit/forms/form.h"

// Item action results (any other value stays in the menu).
enum MnAction : int {
    MN_FAIL = -999,      // stop the menu loop with failure
    MN_STAY = 0,         // stay in the menu
    MN_CLOSE_INNER = -1, // close this menu and those above it, except the outermost
    MN_CLOSE_ALL = -2,   // close this menu and every menu above it
};

// Gets a menu ready and displays it (sizing, pull-down placement, prompt below); 1 displayed
// or already displayed, 0 failed (TW_ERR 94: a sub-menu not attached; 51: does not fit).
// Reports "mn_up".
int mn_up(Form* menu);
// Displays the menu, runs it from `first` and removes it: 32001, 32002, or 0.
int mn_run(Form* menu, int first);
int mn_loop(Form* menu, int first);
int mn_autosize(Form* menu); // 1 / 0
int mn_place(Form* menu);    // 1 / 0
void mn_descpos(Form* menu);

// Modes of mn_hide and mn_show.
enum : int {
    MN_CHAIN_ALL = -4,   // the menu and every menu above it
    MN_CHAIN_INNER = -3, // the menu and those above it except the outermost
};
int mn_hide(int mode, Form* menu);
int mn_show(int mode, Form* menu);

// Ready-made item actions.
int mn_menucall(Form* menu);  // runs the current item's sub-menu: 0, or -999
int fm_formcall(Form* form);  // runs the current item's linked form as a dialog: its mark, or -999
int fm_checkmark(Form* form); // flips the current item's check mark, marks the form changed: 0

// Gives a menu item the CHECKMARK action; the menu gets the kit's check character as its mark
// character when it has none.
void mn_checkmark_item(Form* menu, MenuItem* item);
// Links `sub` to a menu item and makes MENUCALL its action.
void mn_submenu_item(MenuItem* item, Form* sub);

// The menu key table (slot 6): Ctrl-Home, Ctrl-End, Left, Right, Up, Down, Esc, Enter, the
// default entry (letter selection), two free slots.
extern KeyEntry menu_key_table[];
// Draws a menu item in `attr` (its selection letter and the mark column as the rules say).
void mn_draw_item(Form* menu, MenuItem* item, std::uint8_t attr);
// The operations of the "MN" tag.
extern const ItemOps mn_ops;
// Puts the menu table into slot 6 when the slot is empty, names its handlers, registers the
// "MN" operations and registers mn_keys_reset with the kit's test reset.
void mn_install();
void mn_keys_reset(); // the table back to its bindings as shipped, and into slot 6 again
// The field loop's hook before each key: a menu whose changed flag is set is redrawn, every
// item and the current one as the bar, so a check mark flipped by a routine shows at once.
void mn_before_key(Form* form);

// Installs this module's part of the forms layer (forms_install calls it): the list, menu and
// region key tables (slots 4, 6, 7) and handler names, the "MN" and "FR" operations, and the
// list release and F2 hooks of the form engine.
void forms_menus_install();
