// Critical errors: host errors that DOS would hand to its critical-error interrupt.
// The file services describe such an error and ask the installed hook what to do.
#pragma once

namespace plat {

enum class CritAction { retry, abort, fail };

struct CritError {
    int code = 12;        // DOS critical-error code 0-12: 0 write protected, 2 not ready,
                          // 10 write fault, 11 read fault, 12 general failure
    bool writing = false; // AH bit 0
    int drive = 2;        // 0 = A
    int area = 3;         // 0 system files, 1 FAT, 2 directory, 3 data area
    bool device = false;  // AH bit 7: not a disk error
    bool char_device = false;
    char device_name[9] = {};
    bool retry_allowed = true; // AH bit 4
};

using CritHook = CritAction (*)(const CritError&);

// The hook is installed by the kit's display layer; without one, the call fails.
void crit_set_hook(CritHook hook);
CritHook crit_hook();

// Classifies a host errno: returns true and fills `out` when it is a critical error
// (EROFS -> 0, ENXIO/ENODEV/ENOMEDIUM -> 2, EIO -> 10 writing / 11 reading). The drive,
// area and retry_allowed already in *out are kept; the other fields are set.
bool crit_classify(int host_errno, bool writing, CritError* out);

// Asks the hook. With no hook installed the answer is fail; retry is refused (fail) when
// the error does not allow it.
CritAction crit_ask(const CritError& e);

} // namespace plat
