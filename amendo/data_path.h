// Where the upgrade tools find amendo.dat and amendo.txt.
#pragma once

#include <string>

// The data directory as a path prefix: AMDCFG when it is set and not empty (a separator
// added unless it ends with one); else "" (the current directory) when it holds amendo.dat;
// else the installed data directory.
std::string amd_data_prefix();
// The installed data directory (overridable for tests with amd_set_installed_dir).
const std::string& amd_installed_dir();
void amd_set_installed_dir(const std::string& dir);
