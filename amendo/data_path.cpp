#include "amendo/data_path.h"

#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "kit/platform/files.h"

#ifndef TWKIT_DATADIR
#define TWKIT_DATADIR "/usr/local/share/twkit"
#endif
// The data directory relative to the directory that holds the installed programs.
#ifndef TWKIT_EXE_DATADIR
#define TWKIT_EXE_DATADIR "../share/twkit"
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

std::string amd_exe_data_dir() {
    // The link names the program that runs, wherever it was started from and whatever
    // argv[0] says.
    std::error_code ec;
    std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec || exe.empty()) return "";
    return (exe.parent_path() / TWKIT_EXE_DATADIR).lexically_normal().string();
}

// `dir` with a separator behind it: '\' for a DOS-style value written with backslashes,
// '/' otherwise.
static std::string with_separator(const std::string& dir) {
    char last = dir.back();
    if (last == '\\' || last == '/') return dir;
    bool dos_style = dir.find('\\') != std::string::npos && dir.find('/') == std::string::npos;
    return dir + (dos_style ? '\\' : '/');
}

static bool holds_data(const std::string& prefix) {
    bool is_dir = false;
    return plat::dos_exists((prefix + "amendo.dat").c_str(), &is_dir) && !is_dir;
}

DataPlace amd_find_data() {
    DataPlace place;
    const char* cfg = std::getenv("AMDCFG");
    if (cfg && *cfg) {
        place.prefix = with_separator(cfg);
        place.found = true;
        return place;
    }
    if (holds_data("")) {
        place.found = true;
        return place;
    }
    place.tried.push_back("the current directory");
    for (const std::string& dir : {amd_exe_data_dir(), installed_dir()}) {
        if (dir.empty()) continue;
        bool seen = false;
        for (const auto& t : place.tried)
            seen = seen || t == dir;
        if (seen) continue;
        place.tried.push_back(dir);
        if (holds_data(with_separator(dir))) {
            place.prefix = with_separator(dir);
            place.found = true;
            place.tried.clear();
            return place;
        }
    }
    return place;
}
