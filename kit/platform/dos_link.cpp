// Second names and permission bits: a hard link, and the copy of a file's permission bits
// to its new version.
#include "kit/platform/dos_internal.h"
#include "kit/platform/files.h"

#include <sys/stat.h>
#include <unistd.h>

namespace plat {

namespace {

using detail::AREA_DIRECTORY;
using detail::last_errno;

// Host errors that say the file system takes no hard link here (FAT: EPERM; a file with
// as many links as it may have: EMLINK), as opposed to a failure of this one call.
bool links_unsupported(int host_errno) {
    return host_errno == EPERM || host_errno == EOPNOTSUPP || host_errno == ENOSYS ||
           host_errno == EMLINK;
}

} // namespace

int dos_link(const char* from, const char* to, NameMatch match) {
    detail::Resolved a, b;
    if (int err = detail::resolve(from, &a)) return err;
    if (int err = detail::resolve(to, &b, match)) return err;
    int host_errno = 0;
    int err = detail::run(
        FileOp::link, true, a.drive, AREA_DIRECTORY, &a.host,
        [&] { return link(a.host.c_str(), b.host.c_str()) == 0 ? 0 : last_errno(); }, &host_errno);
    if (err != 0 && links_unsupported(host_errno)) return DOS_EINVALID_FUNCTION;
    // The source is there, so a missing name is the target's directory.
    struct stat st {};
    if (err == DOS_EFILE_NOT_FOUND && lstat(a.host.c_str(), &st) == 0) err = DOS_EPATH_NOT_FOUND;
    return err;
}

int dos_copy_mode(const char* from, const char* to, NameMatch match) {
    detail::Resolved a, b;
    if (int err = detail::resolve(from, &a)) return err;
    if (int err = detail::resolve(to, &b, match)) return err;
    struct stat st {};
    if (stat(a.host.c_str(), &st) != 0) {
        const int host_errno = last_errno();
        return dos_error_from_errno(host_errno, detail::parent_missing(a.host));
    }
    return detail::run(FileOp::mode, true, b.drive, AREA_DIRECTORY, &b.host, [&] {
        return chmod(b.host.c_str(), st.st_mode & 07777) == 0 ? 0 : last_errno();
    });
}

} // namespace plat
