// Where the upgrade tools find amendo.dat and amendo.txt.
#pragma once

#include <string>
#include <vector>

struct DataPlace {
    std::string prefix;             // the data directory as a path prefix ("" = current)
    bool found = false;             // false: no place holds amendo.dat
    std::vector<std::string> tried; // the places looked at, for the message when none does
};

// AMDCFG when it is set and not empty (a separator added unless it ends with one; taken
// as given, whether or not it holds the data); else the first of: the current directory,
// <directory of the running program>/<its relative data directory>, the installed data
// directory, that holds amendo.dat.
DataPlace amd_find_data();
// The data directory beside the running program (found through /proc/self/exe), "" when
// the program's own path cannot be read.
std::string amd_exe_data_dir();
// The installed data directory chosen at configure time (overridable for tests).
const std::string& amd_installed_dir();
void amd_set_installed_dir(const std::string& dir);
