#include "lib205up/install.h"

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

#include "kit/platform/fault.h"
#include "kit/platform/files.h"

namespace {

enum class Link { made, unsupported, failed };

// A second name for a file. The platform layer has no hard links; this is the one use.
Link hard_link(const std::string& from, const std::string& to) {
    if (plat::fault_check(plat::FileOp::rename) != 0) return Link::failed;
    const std::string src = plat::dos_host_path(from.c_str());
    const std::string dst = plat::dos_host_path(to.c_str());
    if (src.empty() || dst.empty()) return Link::failed;
    if (::link(src.c_str(), dst.c_str()) == 0) return Link::made;
    return errno == EPERM || errno == EOPNOTSUPP || errno == EXDEV || errno == EMLINK
               ? Link::unsupported
               : Link::failed;
}

// Moves `path` to a fresh name in its own directory; empty on failure.
std::string set_aside(const std::string& path) {
    std::string aside;
    plat::DosFile* f = nullptr;
    if (plat::dos_mktemp((dir_part(path) + "TWXXXXXX").c_str(), &aside, &f) != 0) return {};
    const bool closed = plat::dos_close(f) == 0;
    // A replace that fails only in making the rename durable has moved the file all the same.
    if (!closed ||
        (plat::dos_replace(path.c_str(), aside.c_str()) != 0 && plat::dos_exists(path.c_str()))) {
        plat::dos_remove(aside.c_str());
        return {};
    }
    return aside;
}

} // namespace

std::string dir_part(const std::string& path) {
    const std::size_t sep = path.find_last_of("/\\");
    if (sep != std::string::npos) return path.substr(0, sep + 1);
    if (path.size() >= 2 && path[1] == ':') return path.substr(0, 2);
    return {};
}

bool same_file(const std::string& a, const std::string& b) {
    const std::string ha = plat::dos_host_path(a.c_str());
    const std::string hb = plat::dos_host_path(b.c_str());
    if (ha == hb) return true;
    struct stat sa {
    }, sb{};
    return ::stat(ha.c_str(), &sa) == 0 && ::stat(hb.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev &&
           sa.st_ino == sb.st_ino;
}

InstallResult install_library(const std::string& library, const std::string& work,
                              const std::string& backup) {
    InstallResult r;
    std::string aside;
    if (plat::dos_exists(backup.c_str())) {
        aside = set_aside(backup);
        if (aside.empty()) return r;
    }
    auto restore_aside = [&] {
        if (!aside.empty() && plat::dos_rename(aside.c_str(), backup.c_str()) != 0)
            r.backup_stuck = aside;
    };
    const Link link = hard_link(library, backup);
    if (link == Link::failed) {
        restore_aside();
        return r;
    }
    if (link == Link::made) {
        // The library keeps its name throughout; the work file replaces it in one step. A
        // failure after the rename itself (making it durable) leaves the result in place.
        if (plat::dos_replace(work.c_str(), library.c_str()) != 0 &&
            plat::dos_exists(work.c_str())) {
            plat::dos_remove(backup.c_str());
            restore_aside();
            return r;
        }
    } else {
        if (plat::dos_rename(library.c_str(), backup.c_str()) != 0) {
            restore_aside();
            return r;
        }
        if (plat::dos_rename(work.c_str(), library.c_str()) != 0) {
            plat::dos_rename(backup.c_str(), library.c_str());
            restore_aside();
            return r;
        }
        plat::dos_sync_dir(library.c_str());
    }
    r.ok = true;
    if (!aside.empty() && plat::dos_remove(aside.c_str()) != 0) r.kept_aside = aside;
    return r;
}
