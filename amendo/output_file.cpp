#include "amendo/output_file.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "kit/platform/files.h"

std::string exact_host_path(const std::string& dir, const std::string& name) {
    if (dir.empty()) return name;
    std::string host = plat::dos_host_path(dir.c_str());
    if (host.empty() || host == ".") return name;
    return host.back() == '/' ? host + name : host + "/" + name;
}

// True when a file can be made at `host`: an existing file can be replaced, a directory
// cannot, and a missing name is tried once (a name too long for the directory would
// otherwise fail only at the final rename, after the whole file was written). Host calls:
// the platform's own would match the name against a different file.
static bool creatable(const std::string& host) {
    struct stat st {};
    if (lstat(host.c_str(), &st) == 0) return !S_ISDIR(st.st_mode);
    if (errno != ENOENT) return false;
    int fd = open(host.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0) return false;
    close(fd);
    unlink(host.c_str());
    return true;
}

int output_open(const std::string& dir, const std::string& name, OutputFile* out) {
    out->name = dir + name;
    out->host = exact_host_path(dir, name);
    out->temp.clear();
    out->file = nullptr;
    if (!creatable(out->host)) return plat::DOS_EACCESS;
    // The temporary name is made exclusively: a clash, in any case, draws another name.
    return plat::dos_mktemp((dir + "AMXXXXXX").c_str(), &out->temp, &out->file);
}

int output_commit(OutputFile* out) {
    std::string temp_host = plat::dos_file_path(out->file);
    int err = plat::dos_sync(out->file);
    int close_err = plat::dos_close(out->file);
    out->file = nullptr;
    if (!err) err = close_err;
    if (!err && std::rename(temp_host.c_str(), out->host.c_str()) != 0)
        err = plat::dos_error_from_errno(errno, false, true);
    if (!err) return plat::dos_sync_dir(out->temp.c_str()); // the directory of both names
    plat::dos_remove(out->temp.c_str());
    return err;
}

void output_abandon(OutputFile* out) {
    plat::dos_close(out->file);
    out->file = nullptr;
    if (!out->temp.empty()) plat::dos_remove(out->temp.c_str());
}
