#include "libconv/host.h"

#include <cerrno>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "kit/platform/fault.h"
#include "kit/platform/files.h"

namespace cv_host {

bool no_links = false;

namespace {

bool host_path(const char* path, std::string* out) {
    *out = plat::dos_host_path(path);
    return !out->empty();
}

} // namespace

int link(const char* from, const char* to) {
    std::string a, b;
    if (!host_path(from, &a) || !host_path(to, &b)) return plat::DOS_EPATH_NOT_FOUND;
    if (no_links) return -1;
    int err = plat::fault_check(plat::FileOp::rename);
    if (err == 0 && ::link(a.c_str(), b.c_str()) != 0) err = errno;
    if (err == 0) return 0;
    if (err == EPERM || err == EOPNOTSUPP || err == ENOSYS || err == EMLINK) return -1;
    return plat::dos_error_from_errno(err);
}

int mode_of(const char* path) {
    std::string h;
    struct stat st {};
    if (!host_path(path, &h) || ::stat(h.c_str(), &st) != 0) return -1;
    return static_cast<int>(st.st_mode & 07777);
}

int set_mode(const char* path, int mode) {
    std::string h;
    if (!host_path(path, &h)) return plat::DOS_EPATH_NOT_FOUND;
    if (::chmod(h.c_str(), static_cast<mode_t>(mode)) != 0)
        return plat::dos_error_from_errno(errno);
    return 0;
}

bool writable(const char* path) {
    const int mode = mode_of(path);
    if (mode < 0) return true; // nothing to judge by; the open decides
    if ((mode & 0222) == 0) return false;
    std::string h;
    return host_path(path, &h) && ::access(h.c_str(), W_OK) == 0;
}

} // namespace cv_host
