// Kit error numbers (TW_ERR). One name per number; the tables that translate them
// (lb_errmap, the converter's message table) are the only places that list raw values.
#pragma once

#include <cstdint>

enum TwErr : std::int16_t {
    TWE_NONE = 0,
    TWE_NOMEM = 1,             // the allocator found no free memory (mem_get)
    TWE_OPEN = 2,              // a file failed to open
    TWE_READ = 3,              // positioning in or reading from a stream failed
    TWE_WRITE = 4,             // writing or a rename of a finished file failed
    TWE_CLOSE = 5,             // closing a file failed
    TWE_SEEK = 6,              // positioning failed (converter's entry handler)
    TWE_ROWLIMIT = 9,          // a memory file's row limit would be exceeded
    TWE_NOSECTION = 10,        // the keyword has no section, or it is a deferred ",M" one
    TWE_FORMAT = 12,           // a record or object is not as the format requires
    TWE_LOCKED = 15,           // the library or object is locked or checked out
    TWE_MENU_FIT = 51,         // the menu window does not fit the screen
    TWE_UNBOUND_ROUTINES = 89, // fm_up: routine names of a library form not bound
    TWE_UNBOUND_VARS = 90,     // fm_up: a data field or scroll region has no variables
    TWE_NO_CHOICE_FILE = 91,   // fm_up: a choice list has no memory file
    TWE_NO_SUBMENU = 94,       // mn_up: a menu item's sub-menu is not attached
    TWE_FORM_NOT_FOUND = 95,   // _findfm: the form table has no entry of that name
};
