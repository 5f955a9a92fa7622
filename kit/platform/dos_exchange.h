// Putting a finished file in place of another that must never be missing under its name (a
// converted library in place of the original), the original kept under a backup name.
//
// The steps: the finished file takes the original's permission bits; an existing backup is
// set aside under a fresh name in the same directory; the original is hard-linked to the
// backup name; the finished file replaces the original in one atomic rename; the directory
// is synced; only then is the set-aside backup deleted. At no moment, not even after a crash,
// is the original's name without a complete file. Where the file system has no hard links,
// the original is renamed to the backup name and the finished file to the original's name
// (the first rename undone when the second fails). A failing step undoes the earlier ones in
// reverse, so the original is under its name and an earlier backup under the backup name.
// The finished file is never removed: where it is, is part of the answer.
#pragma once

#include <string>

namespace plat {

struct DosExchange {
    // The DOS error of the first step that failed, 0 when none did. A step after the finished
    // file took its place can fail too (the directory sync, the deletion of the earlier
    // backup): `placed` tells whether the exchange itself happened.
    int error = 0;
    bool placed = false;  // the finished file has the original's name, the original the backup's
    bool linked = false;  // the hard-link way was taken (false: two renames, or not got so far)
    std::string original; // where the original is now: its own name or the backup name
    std::string finished; // where the finished file is now: the original's name or its own
    // Where an earlier backup is now: the backup name (put back), the set-aside name (it could
    // not be put back or, after the exchange, deleted; also kept while the directory sync
    // failed), or empty (there was none, or it was deleted as planned).
    std::string earlier;
};

// Puts `finished` (synced and closed) in place of the existing file `original`, keeping the
// original as `backup`. All three lie in one directory. `original` is resolved like any name
// given (its real name on disk is kept); `finished` and `backup` are names the program built
// and are taken exactly (NameMatch::exact), so a file whose name differs from the backup's
// only in case is never touched.
DosExchange dos_exchange(const char* finished, const char* original, const char* backup);

} // namespace plat
