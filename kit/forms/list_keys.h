// The list key table (kit table slot 4) and the dispatch of a key in a running list.
#pragma once

#include "kit/forms/form.h"

// Up, Down, PgUp, PgDn, Home, End, Enter, Esc, the default entry (letter search) and two free
// slots. Handlers receive the list object in the place of the form.
extern KeyEntry list_key_table[];

// Runs a key through the application table (slot 0) and then the list table (slot 4):
// the handler's result (0 ends the list with a failure), or -1 when no entry took the key.
int list_key(ListObj* list, int key);

// The letter search of the default entry, for the key `code`: with LS_SEARCH, from the row
// after the bar (wrapping with LS_WRAP, the bar's own row examined last), a row whose first
// character is the key ignoring case; a hit moves the bar there and, without LS_LETTER_MOVES,
// chooses it. A miss, or any key without LS_SEARCH, sounds the error tone.
int ls_search_key(ListObj* list, int code);

// Puts the list table into slot 4 when the slot is empty, names its handlers and registers
// ls_keys_reset with the kit's test reset.
void ls_install();
void ls_keys_reset(); // the table back to its bindings as shipped, and into slot 4 again
