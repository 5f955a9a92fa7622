// DOS error numbers from host errors, and the critical-error decision for a failed call.
#include "kit/platform/dos_internal.h"
#include "kit/platform/files.h"

#include <cerrno>
#include <sys/stat.h>

namespace plat {

// Turns a failed host call into the DOS error number a program expects. settle comes first: errors
// that crit_classify picks out go to the critical-error decision, and the rest go through this
// table. Two host errors need context: ENOENT depends on whether the parent directory is there,
// which settle finds out, and EIO on the direction of the transfer. Unlisted errors become
// DOS_EGENERAL.
int dos_error_from_errno(int host_errno, bool dir_missing, bool writing) {
    switch (host_errno) {
    case 0:
        return DOS_OK;
    case ENOENT:
        return dir_missing ? DOS_EPATH_NOT_FOUND : DOS_EFILE_NOT_FOUND;
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP:
        return DOS_EPATH_NOT_FOUND;
    case EMFILE:
    case ENFILE:
        return DOS_ETOO_MANY_OPEN;
    case EACCES:
    case EPERM:
    case EEXIST:
    case EISDIR:
    case ENOTEMPTY:
    case EBUSY:
    case ETXTBSY:
        return DOS_EACCESS;
    case EBADF:
        return DOS_EINVALID_HANDLE;
    case ENOMEM:
        return DOS_ENOMEM;
    case EINVAL:
        return DOS_EINVALID;
    case EXDEV:
        return DOS_ENOT_SAME_DEVICE;
    case EROFS:
        return DOS_EWRITE_PROTECT;
    case ENXIO:
    case ENODEV:
#ifdef ENOMEDIUM
    case ENOMEDIUM:
#endif
        return DOS_ENOT_READY;
    case EIO:
        return writing ? DOS_EWRITE_FAULT : DOS_EREAD_FAULT;
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
        return DOS_EDISK_FULL;
    default:
        return DOS_EGENERAL;
    }
}

namespace detail {

// "/a/b" gives "/a" and "b", "/b" gives "/" and "b", and a bare "b" gives an empty directory. A
// trailing slash leaves the name empty.
void split_last(const std::string& host_path, std::string* dir, std::string* name) {
    auto slash = host_path.rfind('/');
    if (slash == std::string::npos) {
        dir->clear();
        *name = host_path;
    } else {
        *dir = slash == 0 ? std::string("/") : host_path.substr(0, slash);
        *name = host_path.substr(slash + 1);
    }
}

bool parent_missing(const std::string& host_path) {
    std::string dir, name;
    split_last(host_path, &dir, &name);
    if (dir.empty()) return false; // the current directory
    struct stat st {};
    // stat follows links, so a link to a directory counts as one, while a plain file in its place
    // counts as missing.
    return stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode);
}

int settle(int host_errno, bool writing, int drive, int area, const std::string* host_path,
           bool retry_allowed) {
    CritError e;
    e.drive = drive;
    e.area = area;
    e.retry_allowed = retry_allowed;
    if (crit_classify(host_errno, writing, &e)) {
        switch (crit_ask(e)) {
        case CritAction::retry:
            // RETRY is a signal to repeat the host call, not a result for the program.
            return RETRY;
        case CritAction::abort:
            crit_abort();
        case CritAction::fail:
            break;
        }
        // Critical codes map in order onto the DOS numbers from write protect upward, so code 0 is
        // write protect itself.
        return DOS_EWRITE_PROTECT + e.code;
    }
    // Without a host path, ENOENT stays file not found.
    bool dir_missing = host_errno == ENOENT && host_path && parent_missing(*host_path);
    return dos_error_from_errno(host_errno, dir_missing, writing);
}

} // namespace detail
} // namespace plat
