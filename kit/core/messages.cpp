// The kit's message table.
#include "kit/core/messages.h"

namespace {

// Keeps the fixed texts in a table indexed by message number, which kit_msg reads; the strings are
// static, so callers neither free nor change them. The order is a contract: kit_fatal_nomem asks
// for its text by the number 1, so an entry added in the middle would shift the meaning of the
// later numbers.
const char* const MESSAGES[KIT_MSG_COUNT] = {
    "",
    "Insufficient memory to run the program\n",
    "Unable to open TWTERMCAP file\n",
    "TERM not found in TWTERMCAP file\n",
    "TERM definition is too long\n",
    "TERM variable not defined in environment\n",
    "Unable to use a dumb terminal\n",
    "Error in TERM definition in TWTERMCAP\n",
    "Unable to assign channel for SYS$INPUT\n",
    "QIO system service call failed\n",
    "No help available",
    "=== Top ===",
    "=== Bottom ===",
    "am",
    "pm",
    "Press the <ENTER> key or <ESC> key to exit help and continue",
    "Use cursor pad keys to scroll through help text",
    "Do you want to exit this form [y/n] ?",
    "Do you want to quit this form [y/n] ?",
    "Cursor keys scroll, <ENTER> selects and <ESC> exits choice menu",
    "*DATA HELP",
    "*SCROLL HELP",
    "*MENU HELP",
    "Unable to access the video screen\n",
};

} // namespace

const char* kit_msg(int number) {
    // Entry 0 also answers for a bad number, so -1 and 24 both give a usable string and callers
    // need no null test.
    if (number < 0 || number >= KIT_MSG_COUNT) return MESSAGES[0];
    return MESSAGES[number];
}
