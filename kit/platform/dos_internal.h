// Shared steps of the file services: path resolution, and running a host call under
// fault injection and critical-error handling. Not for use outside kit/platform.
#pragma once

#include "kit/platform/crit.h"
#include "kit/platform/fault.h"
#include "kit/platform/files.h"

#include <cerrno>
#include <cstdlib>
#include <string>

namespace plat::detail {

// A DOS path turned into a host path.
struct Resolved {
    std::string host; // separators '/', drive mapped, existing components in their real case
    int drive = 2;    // drive the path lies on (0 = A)
};

// Resolves `path` (its last component as given with NameMatch::exact); returns 0, or 3 for
// a drive the table does not hold.
int resolve(const char* path, Resolved* out, NameMatch match = NameMatch::resolve);
// True when the directory that would hold `host_path` is missing.
bool parent_missing(const std::string& host_path);
// Splits at the last '/': directory part ("" when none, "/" for the root) and name.
void split_last(const std::string& host_path, std::string* dir, std::string* name);

// Disk areas of a critical error.
constexpr int AREA_DIRECTORY = 2;
constexpr int AREA_DATA = 3;

constexpr int RETRY = -1;

// What a failed host call leads to: RETRY, or the DOS error to return. Critical errors
// ask the hook (abort ends the program); ENOENT is told apart through `host_path`.
int settle(int host_errno, bool writing, int drive, int area, const std::string* host_path,
           bool retry_allowed = true);

// Runs `call` (returning 0 or a host errno) after fault_check(op), repeating both while
// the critical-error hook asks for a retry. Returns 0 or a DOS error.
// `host_errno_out`, when given, receives the host errno of the last attempt (0 on success).
template <class Call>
int run(FileOp op, bool writing, int drive, int area, const std::string* host_path, Call call,
        int* host_errno_out = nullptr) {
    for (;;) {
        int err = fault_check(op);
        if (err == 0) err = call();
        if (host_errno_out) *host_errno_out = err;
        if (err == 0) return 0;
        int r = settle(err, writing, drive, area, host_path);
        if (r != RETRY) return r;
    }
}

// dos_open that also tells the host errno of a failure (EEXIST for a clash).
int open_file(const char* path, OpenMode mode, DosFile** out, int* host_errno,
              NameMatch match = NameMatch::resolve);

// How dos_rename keeps an existing target: renameat2 RENAME_NOREPLACE; where the file
// system lacks it, link() and unlink(); where links are refused too, a check and rename().
// Tests start further down the chain to reach the fallbacks.
enum class RenameMethod { noreplace, link, check };
extern RenameMethod rename_first_method;

// Names are compared with ASCII case folding only, whatever the locale: in an 8-bit
// locale the <cctype> functions would also fold accented letters.
inline char ascii_lower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}
// Drive number of a drive letter (A or a = 0 ... Z = 25), -1 for anything else.
inline int drive_of_letter(char c) {
    c = ascii_lower(c);
    return c >= 'a' && c <= 'z' ? c - 'a' : -1;
}

// errno after a failed call, never 0.
inline int last_errno() {
    return errno != 0 ? errno : EIO;
}

} // namespace plat::detail
