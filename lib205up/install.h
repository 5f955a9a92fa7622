// Putting a converted library in place of the original, keeping the original as its backup,
// so that at no moment the library's name is without a complete library.
#pragma once

#include <string>

struct InstallResult {
    bool ok = false;          // the converted library is in place, the original its backup
    std::string kept_aside;   // an earlier backup that could not be deleted afterwards
    std::string backup_stuck; // an earlier backup that could not be put back after a failure
    std::string original_at;  // where the original is when a failure could not put it back
};

// `work` (synced and closed) becomes `library`; `library` stays reachable as `backup` (a name
// the program built, taken exactly). An existing `backup` is set aside first and deleted only
// at the end; on failure every step is undone in reverse, leaving `library` and `backup` as
// they were and `work` in its place. `work` takes the library's permission bits.
InstallResult install_library(const std::string& library, const std::string& work,
                              const std::string& backup);

// True when `a` and `b` name the same file (case-insensitive name resolution and links
// included).
bool same_file(const std::string& a, const std::string& b);

// The directory part of a path, with its separator ("" for a bare name).
std::string dir_part(const std::string& path);
