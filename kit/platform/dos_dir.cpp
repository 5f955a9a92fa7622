// Directories and names: make, remove and change directory, rename without replacing,
// delete, durable directory entries, unique temporary files.
#include "kit/platform/dos_internal.h"
#include "kit/platform/files.h"

#include <cstdio>
#include <fcntl.h>
#include <random>
#include <sys/stat.h>
#include <unistd.h>

namespace plat {

namespace {

using detail::AREA_DIRECTORY;
using detail::last_errno;

// rename() that never replaces an existing target.
int rename_noreplace(const char* from, const char* to) {
    using detail::RenameMethod;
    int err = 0;
    // The starting method decides how many fallbacks remain: noreplace may go through all three,
    // check goes straight to the last.
    if (detail::rename_first_method == RenameMethod::noreplace) {
        if (renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE) == 0) return 0;
        err = errno;
        // Only errors that can mean the flag is unsupported fall through to the next method.
        // Others, such as EEXIST, are the final answer.
        if (err != EINVAL && err != ENOSYS && err != EOPNOTSUPP) return err;
    }
    if (detail::rename_first_method != RenameMethod::check) {
        // A hard link refuses an existing name, atomically.
        if (link(from, to) == 0) {
            if (unlink(from) == 0) return 0;
            err = errno;
            unlink(to); // leave things as they were
            return err;
        }
        err = errno;
        // EPERM is what linking a directory gives, so directories reach the last method this way.
        if (err != EPERM && err != EOPNOTSUPP && err != ENOSYS && err != EMLINK) return err;
    }
    // No hard links here (directories, some file systems): check, then rename.
    struct stat st {};
    // lstat does not follow links, so even a dangling symbolic link counts as an existing target.
    if (lstat(to, &st) == 0) return EEXIST;
    return std::rename(from, to) == 0 ? 0 : errno;
}

std::mt19937_64& random_source() {
    static std::mt19937_64 gen = [] {
        std::random_device rd;
        // Seeded once, on first use. The process id is mixed in so that processes differ even if
        // the random device repeats itself.
        std::seed_seq seq{rd(), rd(), rd(), rd(), static_cast<unsigned>(getpid())};
        return std::mt19937_64(seq);
    }();
    return gen;
}

} // namespace

detail::RenameMethod detail::rename_first_method = detail::RenameMethod::noreplace;

int dos_mkdir(const char* path, NameMatch match) {
    detail::Resolved r;
    if (int err = detail::resolve(path, &r, match)) return err;
    // The lambda yields 0 or a host error number, and run makes the DOS result of it; the other
    // operations here follow the same pattern. The mode 0777 is reduced by the umask.
    return detail::run(FileOp::mkdir, true, r.drive, AREA_DIRECTORY, &r.host,
                       [&] { return mkdir(r.host.c_str(), 0777) == 0 ? 0 : last_errno(); });
}

int dos_rmdir(const char* path, NameMatch match) {
    detail::Resolved r;
    if (int err = detail::resolve(path, &r, match)) return err;
    return detail::run(FileOp::rmdir, true, r.drive, AREA_DIRECTORY, &r.host,
                       [&] { return rmdir(r.host.c_str()) == 0 ? 0 : last_errno(); });
}

int dos_remove(const char* path, NameMatch match) {
    detail::Resolved r;
    if (int err = detail::resolve(path, &r, match)) return err;
    return detail::run(FileOp::remove, true, r.drive, AREA_DIRECTORY, &r.host,
                       [&] { return unlink(r.host.c_str()) == 0 ? 0 : last_errno(); });
}

int dos_rename(const char* from, const char* to, NameMatch match) {
    detail::Resolved a, b;
    // The caller's match applies to the target alone; the source is resolved with the default.
    if (int err = detail::resolve(from, &a)) return err;
    if (int err = detail::resolve(to, &b, match)) return err;
    int err = detail::run(FileOp::rename, true, a.drive, AREA_DIRECTORY, &a.host,
                          [&] { return rename_noreplace(a.host.c_str(), b.host.c_str()); });
    // The source is there, so a missing name is the target's directory.
    struct stat st {};
    // ENOENT does not say which path was at fault, and run was told only of the source. Moving
    // A.TXT into a directory that does not exist therefore ends as path not found.
    if (err == DOS_EFILE_NOT_FOUND && lstat(a.host.c_str(), &st) == 0) err = DOS_EPATH_NOT_FOUND;
    return err;
}

int dos_replace(const char* from, const char* to, NameMatch match) {
    detail::Resolved a, b;
    if (int err = detail::resolve(from, &a)) return err;
    if (int err = detail::resolve(to, &b, match)) return err;
    int err = detail::run(FileOp::rename, true, a.drive, AREA_DIRECTORY, &a.host, [&] {
        return rename(a.host.c_str(), b.host.c_str()) == 0 ? 0 : last_errno();
    });
    if (err) return err;
    // An error from here comes after the rename has taken place. A caller that must know whether
    // the file moved has to look for the source name, as dos_exchange does.
    return dos_sync_dir(to);
}

// Syncs the directory holding the path, not the file itself; this makes a rename or a new name
// durable.
int dos_sync_dir(const char* path) {
    detail::Resolved r;
    if (int err = detail::resolve(path, &r)) return err;
    std::string dir, name;
    detail::split_last(r.host, &dir, &name);
    if (dir.empty()) dir.assign(1, '.');
    return detail::run(FileOp::flush, true, r.drive, AREA_DIRECTORY, &dir, [&] {
        int fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0) return last_errno();
        // EINVAL means that the file system cannot sync a directory, which counts as success. The
        // error is taken before close, which could change errno.
        int err = fsync(fd) == 0 || errno == EINVAL ? 0 : last_errno();
        close(fd);
        return err;
    });
}

// Success hands the caller an open file, to be closed by the caller, and its name in *path. On
// failure *path is left alone.
int dos_mktemp(const char* templ, std::string* path, DosFile** out) {
    *out = nullptr;
    std::string name = templ ? templ : "";
    // The last run of X's in the file name part is replaced.
    std::size_t base = name.find_last_of("/\\:");
    base = base == std::string::npos ? 0 : base + 1;
    std::size_t end = name.rfind('X');
    // X's in the directory part do not count. For "TMP\TWXXXXXX" base is 4, end 11 and begin 6, so
    // just the six X's change.
    if (end != std::string::npos && end < base) end = std::string::npos;
    std::size_t begin = end;
    while (begin != std::string::npos && begin > base && name[begin - 1] == 'X')
        --begin;
    static const char kChars[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    int err = DOS_EACCESS;
    for (int attempt = 0; attempt < 1000; ++attempt) {
        std::string candidate = name;
        // The modulus is 36, as sizeof also counts the terminating NUL.
        if (end != std::string::npos)
            for (std::size_t i = begin; i <= end; ++i)
                candidate[i] = kChars[random_source()() % (sizeof kChars - 1)];
        int host_errno = 0;
        // Creating the file is itself the test for a free name, so no other process can take the
        // name between a check and the creation.
        err = detail::open_file(candidate.c_str(), OpenMode::create_new, out, &host_errno,
                                NameMatch::exact);
        if (err == DOS_OK) {
            *path = candidate;
            return DOS_OK;
        }
        // A clash with an existing name is tried again with another name; a template
        // without X's has no other name to try.
        if (host_errno != EEXIST || end == std::string::npos) break;
    }
    return err;
}

} // namespace plat
