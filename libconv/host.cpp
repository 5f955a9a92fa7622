#include "libconv/host.h"

#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "kit/platform/files.h"

namespace cv_host {

bool writable(const char* path) {
    const std::string h = plat::dos_host_path(path);
    struct stat st {};
    if (h.empty() || ::stat(h.c_str(), &st) != 0)
        return true; // nothing to judge by; the open decides
    if ((st.st_mode & 0222) == 0) return false;
    return ::access(h.c_str(), W_OK) == 0;
}

} // namespace cv_host
