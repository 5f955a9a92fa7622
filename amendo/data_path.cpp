#include "amendo/data_path.h"

#include <cstdlib>

#include "kit/platform/files.h"

#ifndef TWKIT_DATADIR
#define TWKIT_DATADIR "/usr/local/share/twkit"
#endif

static std::string& installed_dir() {
    static std::string dir = TWKIT_DATADIR;
    return dir;
}

const std::string& amd_installed_dir() {
    return installed_dir();
}
void amd_set_installed_dir(const std::string& dir) {
    installed_dir() = dir;
}

// `dir` with a separator behind it: '\' for a DOS-style value written with backslashes,
// '/' otherwise.
static std::string with_separator(const std::string& dir) {
    char last = dir.back();
    if (last == '\\' || last == '/') return dir;
    bool dos_style = dir.find('\\') != std::string::npos && dir.find('/') == std::string::npos;
    return dir + (dos_style ? '\\' : '/');
}

std::string amd_data_prefix() {
    const char* cfg = std::getenv("AMDCFG");
    if (cfg && *cfg) return with_separator(cfg);
    bool is_dir = false;
    if (plat::dos_exists("amendo.dat", &is_dir) && !is_dir) return "";
    return with_separator(installed_dir());
}
