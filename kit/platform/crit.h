// Critical errors: host errors that DOS would hand to its critical-error interrupt.
// The file services describe such an error and ask the installed hook what to do.
#pragma once

#include <cstdint>

namespace plat {

// DOS critical-error codes (the DOS error number is DOS_EWRITE_PROTECT + code).
enum CritCode : int {
    CRIT_WRITE_PROTECT = 0,
    CRIT_UNKNOWN_UNIT = 1,
    CRIT_NOT_READY = 2,
    CRIT_PAPER_OUT = 9,
    CRIT_WRITE_FAULT = 10,
    CRIT_READ_FAULT = 11,
    CRIT_GENERAL = 12,
};

enum class CritAction { retry, abort, fail };

struct CritError {
    int code = CRIT_GENERAL;
    bool writing = false; // AH bit 0
    int drive = 2;        // 0 = A
    int area = 3;         // 0 system files, 1 FAT, 2 directory, 3 data area
    bool device = false;  // AH bit 7: not a disk error
    bool char_device = false;
    char device_name[9] = {};
    bool retry_allowed = true; // AH bit 4
};

using CritHook = CritAction (*)(const CritError&);

// The hook is installed by the kit's display layer (the critical-error box).
void crit_set_hook(CritHook hook);
CritHook crit_hook();

// Classifies a host errno: returns true and fills `out` when it is a critical error
// (EROFS -> write protect, ENXIO/ENODEV/ENOMEDIUM -> not ready, EIO -> write fault while
// writing, read fault while reading). The drive, area and retry_allowed already in *out are
// kept; the other fields are set.
bool crit_classify(int host_errno, bool writing, CritError* out);

// Asks the hook. With no hook installed the answer is fail and crit_flag is set, as after
// "Return"; retry is refused (fail) when the error does not allow it.
CritAction crit_ask(const CritError& e);

// "Abort": ends the program inside the failing call. The abort hook (filled by the kit's
// start-up) runs first and is expected not to return; without one, or if it returns, the
// program ends with status 1.
using AbortHook = void (*)();
void crit_set_abort(AbortHook hook);
[[noreturn]] void crit_abort();

// Test seam: no hook, no abort hook, crit_flag 0.
void crit_test_reset();

} // namespace plat

// 1 after a critical error came back to the program as a failing call ("Return", or no box).
extern std::int16_t crit_flag;
// Settles after a critical error: clears crit_flag.
void dos_reset();
