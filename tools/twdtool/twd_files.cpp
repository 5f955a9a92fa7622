/*
 * Reads and writes whole files as one std::string through the plat::dos_ calls, whose error
 * numbers twd_dos_message puts into words. Both functions return false on failure with a message
 * in *error that starts with the path, and once a DosFile is open it is closed on every way out.
 */
#include "tools/twdtool/twd_files.h"

#include <filesystem>

#include "kit/platform/files.h"

std::string twd_dos_message(int code) {
    switch (code) {
    case plat::DOS_EFILE_NOT_FOUND:
        return "file not found";
    case plat::DOS_EPATH_NOT_FOUND:
        return "path not found";
    case plat::DOS_EACCESS:
        return "access denied";
    case plat::DOS_EDISK_FULL:
        return "disk full";
    default:
        return "DOS error " + std::to_string(code);
    }
}

bool twd_read_file(const std::string& path, std::string* bytes, std::string* error) {
    bool is_dir = false;
    if (plat::dos_exists(path.c_str(), &is_dir) && is_dir) {
        *error = path + ": is a directory";
        return false;
    }
    plat::DosFile* f = nullptr;
    int rc = plat::dos_open(path.c_str(), plat::OpenMode::read, &f);
    if (rc != plat::DOS_OK) {
        *error = path + ": cannot open: " + twd_dos_message(rc);
        return false;
    }
    // Cleared only once the file is open, so a failed open leaves the caller's bytes as they were;
    // a read that fails later leaves what was read up to then.
    bytes->clear();
    char buf[65536];
    for (;;) {
        std::size_t got = 0;
        rc = plat::dos_read(f, buf, sizeof buf, &got);
        if (rc != plat::DOS_OK) {
            plat::dos_close(f);
            *error = path + ": read failed: " + twd_dos_message(rc);
            return false;
        }
        if (got == 0) break;
        bytes->append(buf, got);
    }
    plat::dos_close(f);
    return true;
}

// Writes to a temporary file beside the target, flushed to disk, then renamed over the
// target, so the target name never holds a half-written library.
bool twd_write_file(const std::string& path, const std::string& bytes, std::string* error) {
    const std::filesystem::path target(path);
    // A bare name such as lib.twd has no parent path and gets ".". The temporary file goes into
    // the target's own directory because a rename cannot cross file systems.
    const std::string dir = target.has_parent_path() ? target.parent_path().string() : ".";
    std::string tmp;
    plat::DosFile* f = nullptr;
    int rc = plat::dos_mktemp((dir + "/TWXXXXXX").c_str(), &tmp, &f);
    if (rc != plat::DOS_OK) {
        *error = path + ": cannot create a temporary file in " + dir + ": " + twd_dos_message(rc);
        return false;
    }
    rc = plat::dos_write(f, bytes.data(), bytes.size());
    if (rc == plat::DOS_OK) rc = plat::dos_sync(f);
    // Closes even after a failed write or sync; its result counts only when both succeeded, so the
    // first error is the one reported.
    const int close_rc = plat::dos_close(f);
    if (rc == plat::DOS_OK) rc = close_rc;
    if (rc != plat::DOS_OK) {
        plat::dos_remove(tmp.c_str());
        *error = path + ": write failed: " + twd_dos_message(rc);
        return false;
    }
    rc = plat::dos_replace(tmp.c_str(), path.c_str());
    if (rc != plat::DOS_OK) {
        plat::dos_remove(tmp.c_str());
        *error = path + ": cannot replace: " + twd_dos_message(rc);
        return false;
    }
    return true;
}
