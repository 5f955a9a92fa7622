// Key tables: arrays of (key code, handler) pairs that map a key to what it does in a form.
//
// A table ends with the key code KEY_END; an entry with KEY_DEFAULT is the handler for keys
// the table does not list; an entry with KEY_FREE is a free slot for key_bind. A handler gets
// the form and returns 1 to go on, 0 to end the form loop with a failure.
//
// The kit keeps ten table pointers (kit_keytables), one per form kind. Slot 0 is the
// application's table, consulted before the kind's table for every key. Tables are data: a
// program may replace a slot's pointer or bind keys into the table it points at.
#pragma once

#include <cstdint>

struct Form;

using KeyHandler = int (*)(Form* form);

struct KeyEntry {
    std::int16_t key;
    KeyHandler handler;
};

constexpr std::int16_t KEY_FREE = 0;
constexpr std::int16_t KEY_END = 4097;
constexpr std::int16_t KEY_DEFAULT = 4098;

// Table slots (indexed by form kind).
enum KeyTableSlot {
    KT_APP = 0,        // the application's own bindings, consulted first
    KT_LIST = 4,       // list windows
    KT_DATA = 5,       // data forms
    KT_MENU = 6,       // menus
    KT_REGION = 7,     // fields inside scroll regions
    KT_EDIT_MULTI = 8, // multi-line memory-file text fields
    KT_EDIT_LINE = 9,  // one-line memory-file text fields
    KT_COUNT = 10
};

extern KeyEntry* kit_keytables[KT_COUNT];
// The application's table (slot 0): five free slots.
extern KeyEntry kit_app_keys[6];
void key_app_reset(); // frees its five slots again

// Replaces the handler of `key` in `table` and returns the previous one; a null handler
// frees the key's slot. A key not in the table is put into the first free slot when the
// handler is not null. When the table has no free slot nothing changes and the result is
// null (key_find tells a caller whether the key is bound).
KeyHandler key_bind(int key, KeyEntry* table, KeyHandler handler);
// Runs the handler of `key` (or the table's default handler) with the form. Returns the
// handler's result, or -1 when neither the key nor a default entry is found, for a null
// table and for key code 0.
int key_run(int key, Form* form, KeyEntry* table);
// The entry that holds `key` (not the default entry), or null.
KeyEntry* key_find(int key, KeyEntry* table);
// Number of entries before the end mark.
int key_table_size(const KeyEntry* table);

// Names for handlers, so that a table can be printed for people ("next field", ...).
// Layers register the handlers they put into tables; an unregistered handler is named "?".
void key_name_handler(KeyHandler handler, const char* name);
const char* key_handler_name(KeyHandler handler);
