/*
 * Prints formatted text into window wn0 and turns kit error numbers into readable lines. The error
 * lines take the same path as other text, with the error number serving as the index into the
 * message table.
 */
#include "lib205up/messages.h"

#include <cstdarg>
#include <cstdio>
#include <string>

#include "kit/display/window.h"

namespace {

// The position is the error number, so 3 gives "Error reading file". A text inserted in the middle
// would shift those after it.
const char* const kLibraryMessages[] = {
    "No error",
    "Insufficient memory",
    "Error opening file",
    "Error reading file",
    "Error writing file",
    "Error closing file",
    "Error positioning file pointer",
    "Error opening pipe",
    "Error closing pipe",
    "Too many lines in file",
    "Keyword not found",
    "File could not be renamed",
    "File or program has been corrupted",
    "File is not a Designer library file",
    "File could not be unlocked",
    "Designer library is locked",
    "Cannot edit a READONLY Designer library",
};

} // namespace

const char* const kBanner[4] = {
    "This is a conversion program used to translate TWD form libraries.",
    "It takes a 2.05 version of a twd form library and changes it into",
    "a 3.05 version.  The old version is saved in a file with the same",
    "name but an extension of .old.",
};

void say(const char* format, ...) {
    va_list args;
    va_start(args, format);
    wn_vprintf(&wn0, format, args);
    va_end(args);
}

void say_library_message(int kit_error) {
    // Follows the table's size: with 17 texts, 0 to 16 are looked up, while -1 or 17 is printed as
    // a number.
    constexpr int count = sizeof kLibraryMessages / sizeof kLibraryMessages[0];
    if (kit_error >= 0 && kit_error < count)
        say("%s\n", kLibraryMessages[kit_error]);
    else
        say("Error number %d\n", kit_error);
}
