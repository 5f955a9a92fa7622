/*
 * Works on DOS-style paths and swaps a finished library into place, turning the outcome of one
 * dos_exchange call into an InstallResult.
 */
#include "lib205up/install.h"

#include <sys/stat.h>

#include "kit/platform/dos_exchange.h"
#include "kit/platform/files.h"

std::string dir_part(const std::string& path) {
    const std::size_t sep = path.find_last_of("/\\");
    if (sep != std::string::npos) return path.substr(0, sep + 1);
    // With no separator the drive is kept: "C:FORMS.TWD" gives "C:".
    if (path.size() >= 2 && path[1] == ':') return path.substr(0, 2);
    return {};
}

bool same_file(const std::string& a, const std::string& b) {
    const std::string ha = plat::dos_host_path(a.c_str());
    const std::string hb = plat::dos_host_path(b.c_str());
    if (ha == hb) return true;
    struct stat sa {
    }, sb{};
    // Inode numbers repeat across devices, so both fields must match; a failed stat gives false.
    return ::stat(ha.c_str(), &sa) == 0 && ::stat(hb.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev &&
           sa.st_ino == sb.st_ino;
}

InstallResult install_library(const std::string& library, const std::string& work,
                              const std::string& backup) {
    const plat::DosExchange x = plat::dos_exchange(work.c_str(), library.c_str(), backup.c_str());
    InstallResult r;
    r.ok = x.placed;
    // An earlier backup found under any name but its own is reported, in the field that fits
    // success or failure.
    if (!x.earlier.empty() && x.earlier != backup)
        (x.placed ? r.kept_aside : r.backup_stuck) = x.earlier;
    if (!x.placed && x.original != library) r.original_at = x.original;
    return r;
}
