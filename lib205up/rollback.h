// The rollback file that guards a form save: what the save may overwrite is copied beside
// the library first, so that a failed save can be undone.
#pragma once

#include <cstdint>
#include <string>

#include "kit/library/library.h"

// Operation codes.
enum RbCode : std::uint16_t {
    RB_ATTRS = 0x11,   // the attribute block
    RB_REPLACE = 0x21, // an object replaced
    RB_ADD = 0x31,     // an object added
};

// Reasons rb_undo gives besides LB_OK and the library statuses 3 and 6.
enum RbReason : int {
    RB_NO_FILE = 2,   // the rollback file is missing
    RB_BAD_SLOT = 12, // the saved directory slot cannot be read
    RB_UNMARKED = 53, // the file lacks its completion mark: nothing is applied
    RB_BAD_CODE = 55, // unknown operation code
};

// The rollback file of a library: its path with the extension replaced by ".rb".
std::string rb_name(const LbHandle* lib);
// Writes the rollback file for `code` (`name` for RB_REPLACE and RB_ADD). The library's stream
// position is kept. A file that cannot be created or written completely is removed again and
// the call fails with LB_E_TEMPFILE, LB_E_WRITE or the library's read status.
int rb_begin(int code, const char* name, LbHandle* lib, std::int16_t* status);
// Restores the library from its rollback file: LB_OK, or a reason (RbReason, 3, 6).
int rb_undo(LbHandle* lib, int keep_checked_out);
void rb_delete(const LbHandle* lib);
