// Converting one library in place: the converted library is built in a temporary file in
// the library's own directory and takes the library's name only when every step succeeded.
// The library is never missing under its own name: it is hard-linked to its backup name and
// then replaced by the converted file in one atomic rename.
#pragma once

#include <string>

#include "libconv/convert.h"

// Checks that a library can be converted: 1, or 0 with STATUS (lb_open's status, 12 for a
// header of the wrong size, 136 for another version) or VAL_ERR 104 (already converted).
int cv_convertible(const char* path);

// The checks of a typed library name: its extension (another than ".twd" gives VAL_ERR 28
// with ".twd" as detail), its full path (none: VAL_ERR 27), then cv_convertible. `path`
// receives the name with ".twd" (the typed name when the extension is refused).
int cv_check_name(const char* typed, std::string* path);

struct CvFileOptions {
    bool keep = true;     // keep the old library as ".old"
    bool dry_run = false; // convert into the temporary file, then remove it
};

struct CvFileResult {
    std::string library;   // the library's real path on disk
    std::string kept;      // a complete converted file that a failure left behind, or empty
    std::string backup_at; // where the old library is when a failure left it under the backup name
    // Where a previous backup is when it could not be put back, or after a success could not
    // be deleted.
    std::string previous_backup_at;
    bool interrupted = false;
};

// Converts the library at `path` (a name with ".twd") through `conv` (handlers bound,
// region callback set). 1 on success; 0 with the error state set (STATUS, TW_ERR, VAL_ERR)
// or result->interrupted. A failure leaves the library and its backup as they were and
// removes the temporary file.
int cv_convert_file(CvConv* conv, const char* path, const CvFileOptions& options,
                    CvFileResult* result);

// Walks the library at `path` as the conversion would, writing nothing: the region callback
// sees every region that needs a value. 1 on success; 0 with the error state set.
int cv_walk_file(CvConv* conv, const char* path);
