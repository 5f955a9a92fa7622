// DOS-style file and directory services over POSIX.
//
// Every function that can fail returns a DOS error number (0 = success) and passes
// results through out-parameters. Host errors are mapped with dos_error_from_errno.
// Paths accept '\' and '/' as separators and an optional drive letter "X:" that the
// drive table (TW_DRIVES="C=/;D=/mnt/data", default: every letter -> "/") maps to a
// host directory. A component that does not exist with its exact case is resolved
// case-insensitively in its directory; new files keep the case given.
//
// That lookup serves names a user or a stored file gives, to find an existing file. A name
// the program builds (an output, a temporary, backup or lock name) must never land on a
// file that differs from it only in case: calls that create, replace or remove such a name
// take NameMatch::exact, which keeps the last component byte for byte as given (the
// directories of the path are still resolved).
//
// Errors in the critical-error range (19-31) are first offered to the critical-error
// hook (crit.h), which may ask for a retry; a program without a hook fails the call.
// Every operation first consults the fault injection (fault.h); a planted fault fails
// the call exactly as the host error would.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace plat {

// DOS error numbers used by the kit.
enum DosError : int {
    DOS_OK = 0,
    DOS_EINVALID_FUNCTION = 1, // the file system offers no such function (dos_link)
    DOS_EFILE_NOT_FOUND = 2,
    DOS_EPATH_NOT_FOUND = 3,
    DOS_ETOO_MANY_OPEN = 4,
    DOS_EACCESS = 5,
    DOS_EINVALID_HANDLE = 6,
    DOS_ENOMEM = 8,    // insufficient memory
    DOS_EINVALID = 12, // invalid access code / argument
    DOS_EINVALID_DRIVE = 15,
    DOS_ENOT_SAME_DEVICE = 17,
    DOS_ENO_MORE_FILES = 18,
    DOS_EWRITE_PROTECT = 19, // critical-error range starts here: 19 + code
    DOS_ENOT_READY = 21,
    DOS_EWRITE_FAULT = 29,
    DOS_EREAD_FAULT = 30,
    DOS_EGENERAL = 31,
    DOS_EDISK_FULL = 39, // no space left on the device
};

// Maps a host errno to a DOS error number. `dir_missing` tells ENOENT apart:
// 3 when a directory of the path is missing, 2 when only the file is; `writing` tells
// EIO apart: 29 write fault, 30 read fault.
int dos_error_from_errno(int host_errno, bool dir_missing = false, bool writing = false);

// How the last component of a path is matched: `resolve` looks a missing name up
// without regard to case (the default), `exact` takes it as given. Only the last
// component: the directories of the path are resolved either way.
enum class NameMatch { resolve, exact };

// ---- Streams ---------------------------------------------------------------
// Binary and text mode are the same on this host: no line-end translation, no Ctrl-Z.
struct DosFile; // opaque; owns a buffered host stream

enum class OpenMode {
    read,       // existing file, read only           ("rb")
    write,      // create or truncate, write only     ("wb")
    update,     // existing file, read and write      ("r+b")
    append,     // create or open, writes at the end  ("ab")
    create_new, // create, fail with 5 if it exists   (exclusive, never through a link)
};

int dos_open(const char* path, OpenMode mode, DosFile** out, NameMatch match = NameMatch::resolve);
// Reads up to n bytes; *got receives the count (0 at end of file, which is no error).
int dos_read(DosFile* f, void* buf, std::size_t n, std::size_t* got);
// Reads one byte: returns 0-255, -1 at end of file, -2 on error (dos_file_error tells which).
int dos_getc(DosFile* f);
// Writes all n bytes or fails (a short write is reported as DOS_EDISK_FULL or the host error).
int dos_write(DosFile* f, const void* buf, std::size_t n);
int dos_putc(DosFile* f, int byte);
// A seek hands buffered written bytes to the host and drops the buffer, so that later reads
// see what other handles wrote.
int dos_seek(DosFile* f, std::int64_t offset, int whence); // whence: SEEK_SET / SEEK_CUR / SEEK_END
// Declares that no other handle or program changes the file while `f` is open: a seek then
// moves the position only, and the buffer serves reads and takes writes wherever it covers.
void dos_set_exclusive(DosFile* f);
int dos_tell(DosFile* f, std::int64_t* pos);
int dos_size(DosFile* f, std::int64_t* size);
int dos_flush(DosFile* f);            // hands buffered bytes to the host
int dos_sync(DosFile* f);             // flush, then fsync: the bytes are on disk
int dos_close(DosFile* f);            // always releases f, even when it reports an error (null: 0)
int dos_file_error(const DosFile* f); // last error on this stream, 0 if none
const std::string& dos_file_path(const DosFile* f); // host path the stream was opened on

// ---- Names and directories -------------------------------------------------
// Host path for a DOS path: drive mapped, separators normalised, existing components
// resolved case-insensitively (an exact match wins; an ambiguous match keeps the spelling).
// Case is folded for ASCII letters only. Empty for a drive the table does not hold.
std::string dos_host_path(const char* path);
// Full DOS-style path ("C:\DIR\FILE.TWD" style with the real case of existing components,
// separators '/' on this host: "C:/DIR/FILE.TWD"), "." and ".." removed. The path need
// not exist. Returns 0, or 3 for an empty path or a drive the table does not hold.
int dos_fullpath(const char* path, std::string* out);
// Whether `path` names a file or directory (a link is followed). With NameMatch::exact
// the entry of that exact name is tested, as it would block a new one: a link counts,
// whatever it points to, and is no directory.
bool dos_exists(const char* path, bool* is_dir = nullptr, NameMatch match = NameMatch::resolve);

int dos_mkdir(const char* path, NameMatch match = NameMatch::resolve);
int dos_rmdir(const char* path, NameMatch match = NameMatch::resolve);
int dos_chdir(const char* path);
int dos_getcwd(std::string* out); // current directory of the current drive, DOS style
int dos_getdrive();               // 0 = A, 2 = C, ...
// Selects a drive and enters its remembered directory (at first its root). Returns 0,
// 15 for a drive the table does not hold, or the error of entering the directory.
int dos_setdrive(int drive);
// Re-reads TW_DRIVES and starts again on the default drive (C, or the first drive the
// table names). The table is read once on first use; tests call this after setenv.
void dos_drives_reload();
// DOS rename: fails with 5 when the target exists (never replaces silently).
// `match` applies to the target `to`; the source is always resolved.
int dos_rename(const char* from, const char* to, NameMatch match = NameMatch::resolve);
// Puts a finished file in place of `to` in one step (an existing `to` is replaced, never
// left missing), then makes the change durable with dos_sync_dir. Both names must lie in
// the same directory. Callers dos_sync and dos_close the file first. `match` applies to
// `to`: with NameMatch::exact only a file of exactly that name is replaced.
int dos_replace(const char* from, const char* to, NameMatch match = NameMatch::resolve);
int dos_remove(const char* path, NameMatch match = NameMatch::resolve);
// Makes `to` a second name (a hard link) of the existing file `from`; an existing `to` is
// never replaced (5). Returns 0, a DOS error, or DOS_EINVALID_FUNCTION when the file system
// takes no hard link here (none at all, or no more for this file), so that the caller can
// go another way. `match` applies to `to`; the source is always resolved.
int dos_link(const char* from, const char* to, NameMatch match = NameMatch::resolve);
// Gives `to` the permission bits of `from` (a new version of a file keeps who may read and
// write it). `match` applies to `to`.
int dos_copy_mode(const char* from, const char* to, NameMatch match = NameMatch::resolve);
// Makes the directory entry of `path` durable (fsync of the directory that holds it).
// The durable replace: dos_sync(file), dos_close(file), dos_rename(...), dos_sync_dir(...).
int dos_sync_dir(const char* path);

// Creates a new file named from `templ` (e.g. "TWXXXXXX", optionally with a directory part):
// the last run of X's in the name becomes characters from A-Z and 0-9; exclusive creation
// (never over an existing file or through a link), retried under a new name on a clash. The
// name made is taken exactly (NameMatch::exact): a file differing from it in case is another.
// *path receives the name made (same directory part as the template).
int dos_mktemp(const char* templ, std::string* path, DosFile** out);

// ---- Directory search ------------------------------------------------------
enum DosAttr : unsigned {
    DOS_A_NORMAL = 0x00,
    DOS_A_HIDDEN = 0x02,
    DOS_A_DIR = 0x10,
};

struct DosFindEntry {
    std::string name;  // as stored on disk
    unsigned attr = 0; // DOS_A_DIR for directories, DOS_A_HIDDEN for dot-files
    std::int64_t size = 0;
    std::int64_t mtime = 0; // seconds since the epoch
};

struct DosFind {
    DosFindEntry entry;                // the current match
    std::vector<DosFindEntry> matches; // all matches, ascending byte order of the names
    std::size_t next = 0;
};

// DOS wildcards: '*' any run (dots included), '?' one character, case-insensitive;
// "*.*" also matches names without a dot. `attrs` selects what is reported besides
// normal files: DOS_A_DIR adds directories, DOS_A_HIDDEN adds dot-files. A pattern
// without wildcards finds its file whatever its name. Only regular files and directories
// are reported. A directory part ("src/*.c", "C:\LIBS\*.TWD") selects the directory
// searched; names are reported bare. Returns 3 when the directory is missing, 2 when a
// name without wildcards is not there, 18 when a wildcard matches nothing.
int dos_findfirst(const char* pattern, unsigned attrs, DosFind* find);
int dos_findnext(DosFind* find); // 18 when there are no more entries
bool dos_wildmatch(const char* pattern, const char* name);

// ---- Date and time ---------------------------------------------------------
struct DosDate {
    int year, month, day, weekday;
};
struct DosTime {
    int hour, minute, second, hundredths;
};
DosDate dos_getdate();
DosTime dos_gettime();

} // namespace plat
