/*
 * Reads, writes and finds records in a library file through a handle that holds the stream, the
 * path and the access flags. A record is a 6-byte frame followed by its fields, which the codec
 * converts to and from a memory buffer. The functions share the stream's position: finding an
 * entry or object leaves the stream where the next read or write is meant to start. A handle is
 * created, opened, used, closed and then freed, in that order. Opening checks the header before it
 * takes a lock, and a lock is a directory created beside the library.
 */
#include "kit/library/library.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "kit/core/error_codes.h"
#include "kit/core/memory.h"
#include "kit/library/codec.h"
#include "kit/platform/clock.h"
#include "kit/platform/crit.h"
#include "kit/platform/files.h"

// At 0, lb_lock and lb_unlock both report success without touching the disk.
std::int16_t lb_locking = 1;
// How often lb_lock tries to create the lock directory; below 1 it fails as locked without trying.
std::int16_t lb_lock_tries = 5;
// Passed to plat::clock_delay after each attempt that finds the library locked.
std::int16_t lb_lock_wait = 100;

namespace {

// Returns 0, the failure result, so that a caller can set the status and leave in one statement.
int fail(std::int16_t* status, int code) {
    *status = static_cast<std::int16_t>(code);
    return 0;
}

int succeed(std::int16_t* status) {
    *status = LB_OK;
    return 1;
}

// Reads exactly n bytes: status 75 when the file ends first, 3 when the read fails.
bool read_exact(LbHandle* lib, void* buf, std::size_t n, std::int16_t* status) {
    std::size_t got = 0;
    const int rc = plat::dos_read(lib->stream, buf, n, &got);
    // A read that meets the end of the file still returns DOS_OK with fewer bytes, so the count
    // must be tested as well.
    if (rc == plat::DOS_OK && got == n) return true;
    *status = rc == plat::DOS_OK ? LB_E_EOF : LB_E_READ;
    return false;
}

// The stored form of fields read straight from the library's stream.
class StreamReader final : public LbStoredReader {
  public:
    explicit StreamReader(LbHandle* lib) : lib_(lib) {}

  private:
    int take(std::size_t n, const std::uint8_t** bytes) override {
        // One buffer serves each call, so the bytes handed out hold only until the next take().
        buf_.resize(n);
        *bytes = buf_.data();
        std::int16_t status = LB_OK;
        // A field of no bytes must not touch the stream, or it could fail at the end of the file.
        if (n && !read_exact(lib_, buf_.data(), n, &status)) return status;
        return LB_OK;
    }
    LbHandle* lib_;
    std::vector<std::uint8_t> buf_;
};

// The frame is little-endian: two bytes of kind, then four bytes of total length, which includes
// the frame itself. The bytes 02 00 10 00 00 00 give kind 2 and length 16, so 10 bytes of fields
// follow.
bool read_frame(LbHandle* lib, std::int16_t* kind, std::int32_t* length, std::int16_t* status) {
    std::uint8_t raw[6];
    if (!read_exact(lib, raw, 6, status)) return false;
    *kind = static_cast<std::int16_t>(lb_le16(raw));
    *length = static_cast<std::int32_t>(lb_le32(raw + 2));
    return true;
}

bool seek_to(LbHandle* lib, std::int64_t pos, int whence, std::int16_t* status) {
    if (plat::dos_seek(lib->stream, pos, whence) == plat::DOS_OK) return true;
    *status = LB_E_SEEK;
    return false;
}

bool tell(LbHandle* lib, std::int64_t* pos, std::int16_t* status) {
    if (plat::dos_tell(lib->stream, pos) == plat::DOS_OK) return true;
    *status = LB_E_SEEK;
    return false;
}

// The lock directory is named after the library as it is on disk, so that every spelling
// of one library meets the same lock and a library differing only in case has its own; the
// lock calls take that name exactly (plat::NameMatch::exact).
std::string lock_name(const char* path) {
    // For the path C:\LIBS\Main.lib, base is 8. If the host has the file as MAIN.lib, the name
    // part is replaced and the result is C:\LIBS\MAIN.tw$.
    std::string name = path ? path : "";
    std::size_t sep = name.find_last_of("/\\:");
    const std::size_t base = sep == std::string::npos ? 0 : sep + 1;
    const std::string given = name.substr(base);
    const std::string host = plat::dos_host_path(name.c_str());
    const std::string real = host.substr(host.rfind('/') + 1); // npos + 1: the whole name
    // Only a host name of equal length is taken as another spelling of the given one; otherwise,
    // and for "." and "..", the name stays as the caller wrote it.
    if (!given.empty() && given != "." && given != ".." && real.size() == given.size())
        name.replace(base, std::string::npos, real);
    const std::size_t dot = name.rfind('.');
    sep = name.find_last_of("/\\:");
    // Only a dot in the file name starts the extension; "dir.x/LIB" keeps its directory.
    if (dot != std::string::npos && (sep == std::string::npos || dot > sep)) name.resize(dot);
    return name + ".tw$";
}

// DOS error numbers the lock's classification names that this host never reports (they come
// from network and sharing software); the platform's DosError lists the ones it does.
enum ExtraDosError : int {
    DOS_ECURRENT_DIR = 16, // attempt to remove the current directory
    DOS_ESHARING = 32,     // sharing violation
    DOS_ELOCK_VIOLATION = 33,
};

enum class LockClass { missing, exists, other };

// How a failed creation of the lock directory is taken.
LockClass lock_class(int dos_error) {
    // "exists" is a first reading only: access can be refused for other reasons, so lb_lock goes
    // on to test whether the directory can be entered.
    switch (dos_error) {
    case plat::DOS_EFILE_NOT_FOUND:
    case plat::DOS_EPATH_NOT_FOUND:
    case plat::DOS_ENO_MORE_FILES:
        return LockClass::missing;
    case plat::DOS_EACCESS:
    case DOS_ECURRENT_DIR:
    case DOS_ESHARING:
    case DOS_ELOCK_VIOLATION:
        return LockClass::exists;
    default:
        return LockClass::other;
    }
}

// Payload length of a stored total length; a bogus total wraps rather than overflows.
std::int32_t payload_of(std::int32_t total) {
    // Total 16 gives 10 and total 3 gives -3, so callers must expect a negative result: lb_read
    // raises it to 0, and lb_skip refuses totals below 6. The subtraction is unsigned because
    // signed overflow would be undefined.
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(total) - 6u);
}

// The kinds whose stored length lb_write holds to their fixed one.
bool fixed_length_kind(int kind) {
    return kind == LB_K_HEADER || kind == LB_K_ATTR_TABLE || kind == LB_K_ENTRY;
}

} // namespace

// The handle owns a copy of the path. Neither the path's terminator nor the remaining fields are
// written here, so this relies on mem_get returning zeroed memory. A null path is kept as an empty
// one, and a failed allocation leaves nothing behind.
LbHandle* lb_handle_new(const char* path) {
    auto* lib = static_cast<LbHandle*>(mem_get(sizeof(LbHandle)));
    if (!lib) return nullptr;
    const std::size_t n = std::strlen(path ? path : "");
    lib->path = static_cast<char*>(mem_get(n + 1));
    if (!lib->path) {
        mem_free(lib);
        return nullptr;
    }
    std::memcpy(lib->path, path ? path : "", n);
    // Both links start out pointing at the handle itself, so neither is ever null in a new handle.
    lib->link1 = lib->link2 = lib;
    lib->use = 1;
    return lib;
}

// Releases memory only; lb_close must come first, or the stream stays open and the lock directory
// stays on disk.
void lb_handle_free(LbHandle* lib) {
    if (!lib) return;
    mem_free(lib->path);
    mem_free(lib);
}

// The data buffer is sized for the descriptor's in-memory form. The record only points at the
// handle, which must therefore outlive its use through rec->lib; lb_record_free leaves the handle
// alone.
LbRecord* lb_record_new(LbHandle* lib, const LbDesc* desc) {
    if (!desc) return nullptr;
    auto* rec = static_cast<LbRecord*>(mem_get(sizeof(LbRecord)));
    if (!rec) return nullptr;
    rec->data = static_cast<std::uint8_t*>(mem_get(desc->mem_size));
    if (!rec->data) {
        mem_free(rec);
        return nullptr;
    }
    rec->lib = lib;
    rec->kind = desc->kind;
    return rec;
}

void lb_record_free(LbRecord* rec) {
    if (!rec) return;
    mem_free(rec->data);
    mem_free(rec);
}

// Reads one record of the expected kind at the stream's position. On a kind mismatch the frame has
// already been consumed, so a caller wanting to try another kind must seek back or use lb_peek
// first.
int lb_read(void* buf, const LbDesc* desc, LbHandle* lib, std::int16_t* status) {
    if (!desc || !lib || !lib->stream) return fail(status, LB_E_READ);
    std::int16_t kind;
    std::int32_t length;
    if (!read_frame(lib, &kind, &length, status)) return 0;
    if (kind != desc->kind) return fail(status, LB_E_KIND);
    // The fields are decoded from one read of the payload the frame gives (at most what they
    // can take). The stream is left where a read field by field leaves it: after the bytes
    // the fields took, or at the end of the file.
    std::int64_t start;
    if (!tell(lib, &start, status)) return 0;
    // A total of 16 leaves 10 payload bytes; if the fields can take at most 30, 10 are read. A
    // total below 6 gives 0, and an absurdly large one is held to what the descriptor can use.
    const std::int64_t want =
        std::min<std::int64_t>(std::max<std::int64_t>(payload_of(length), 0), lb_stored_max(desc));
    // Payloads up to this size need no allocation.
    std::uint8_t local[1024];
    std::vector<std::uint8_t> big;
    std::uint8_t* bytes = local;
    if (want > static_cast<std::int64_t>(sizeof local)) {
        big.resize(static_cast<std::size_t>(want));
        bytes = big.data();
    }
    std::size_t got = 0;
    if (plat::dos_read(lib->stream, bytes, static_cast<std::size_t>(want), &got) != plat::DOS_OK)
        return fail(status, LB_E_READ);
    std::int64_t used = 0;
    int st = lb_decode(desc, bytes, static_cast<std::int64_t>(got), buf, &used);
    // Fewer bytes than asked for means the file ended, not merely the payload. This separates the
    // two reasons for which the decoder can run out of input.
    const bool at_end = static_cast<std::int64_t>(got) < want;
    // Starts over from the first field, because the decoder works on one block and cannot resume
    // in the middle.
    if (st == LB_E_EOF && !at_end) {
        // The fields reach past the payload: they are read on from the stream.
        if (!seek_to(lib, start, SEEK_SET, status)) return 0;
        StreamReader in(lib);
        LbMemFields out(buf);
        st = lb_walk(desc, in, out);
    } else if (!(st == LB_E_EOF && at_end) && used != static_cast<std::int64_t>(got)) {
        if (!seek_to(lib, start + used, SEEK_SET, status)) return 0;
    }
    if (st != LB_OK) return fail(status, st);
    return succeed(status);
}

// Encodes without an output string, just to count. The result includes the frame, so 10 bytes of
// fields give 16; a failure gives 0, which no valid record can have.
std::int32_t lb_size(const void* buf, const LbDesc* desc, std::int16_t* status) {
    std::int64_t size = 0;
    if (!desc || lb_encode(desc, buf, nullptr, &size) != LB_OK) {
        *status = LB_E_TOOLONG;
        return 0;
    }
    *status = LB_OK;
    return static_cast<std::int32_t>(6 + size);
}

// Appends one framed record to out, so several can be gathered and written together. On failure
// out is cut back to its former size, and earlier records survive.
int lb_store(const void* buf, const LbDesc* desc, std::string* out, std::int16_t* status) {
    if (!desc) return fail(status, LB_E_TOOLONG);
    // One walk stores the fields after room for the frame, which the size then fills in.
    const std::size_t at = out->size();
    out->resize(at + 6);
    std::int64_t fields = 0;
    if (lb_encode(desc, buf, out, &fields) != LB_OK ||
        (fixed_length_kind(desc->kind) && 6 + fields != desc->fixed_length)) {
        out->resize(at);
        return fail(status, LB_E_TOOLONG);
    }
    // The pointer is taken only after encoding, since a growing string may move its bytes.
    auto* frame = reinterpret_cast<std::uint8_t*>(out->data() + at);
    lb_put_le16(frame, static_cast<std::uint16_t>(desc->kind));
    lb_put_le32(frame + 2, static_cast<std::uint32_t>(6 + fields));
    return succeed(status);
}

// Writes at the current position and then flushes, unless the handle defers flushing.
int lb_write_stored(LbHandle* lib, const std::string& bytes, std::int16_t* status) {
    if (!lib || !lib->stream) return fail(status, LB_E_WRITE);
    if (plat::dos_write(lib->stream, bytes.data(), bytes.size()) != plat::DOS_OK)
        return fail(status, LB_E_WRITE);
    return lb_flush(lib, status);
}

int lb_write(const void* buf, const LbDesc* desc, LbHandle* lib, std::int16_t* status) {
    // The record is fully encoded before the first byte is written, so a field that does not fit
    // leaves the file untouched.
    std::string bytes;
    return lb_store(buf, desc, &bytes, status) && lb_write_stored(lib, bytes, status);
}

int lb_flush(LbHandle* lib, std::int16_t* status) {
    if (!lib || !lib->stream) return fail(status, LB_E_WRITE);
    // A handle with LB_DEFER_FLUSH skips the flush and still reports success; its data may then
    // not be on disk yet.
    if (!(lib->access & LB_DEFER_FLUSH) && plat::dos_flush(lib->stream) != plat::DOS_OK)
        return fail(status, LB_E_WRITE);
    return succeed(status);
}

// May be called before or after lb_open: the flag survives opening, and lb_open then makes the new
// stream exclusive itself.
void lb_set_private(LbHandle* lib) {
    lib->access |= LB_DEFER_FLUSH;
    if (lib->stream) plat::dos_set_exclusive(lib->stream);
}

// Gives the kind and payload length of the next record and moves back, so that the caller can
// choose a descriptor and call lb_read. If the frame cannot be read, the position is not restored.
int lb_peek(LbHandle* lib, std::int16_t* status, std::int32_t* length, std::int16_t* kind) {
    if (!lib || !lib->stream) return fail(status, LB_E_SEEK);
    std::int64_t start;
    if (!tell(lib, &start, status)) return 0;
    std::int32_t total;
    if (!read_frame(lib, kind, &total, status)) return 0;
    *length = payload_of(total);
    if (!seek_to(lib, start, SEEK_SET, status)) return 0;
    return succeed(status);
}

// Moves over one record whatever its kind. With a total of 16, 6 bytes are read and 10 skipped; a
// total of exactly 6 is valid and skips nothing more.
int lb_skip(LbHandle* lib, std::int16_t* status, std::int32_t* length, std::int16_t* kind) {
    if (!lib || !lib->stream) return fail(status, LB_E_SEEK);
    std::int32_t total;
    if (!read_frame(lib, kind, &total, status)) return 0;
    *length = payload_of(total);
    // A length below the header's own 6 bytes would move back onto the same record and
    // make every walk over records loop forever.
    if (total < 6) return fail(status, LB_E_BADREC);
    if (!seek_to(lib, *length, SEEK_CUR, status)) return 0;
    return succeed(status);
}

// Opens the file, checks that it is a library, and for the locked modes takes the lock last. On
// success the stream stands behind the header; on failure it is closed and lib->stream is null.
int lb_open(int mode, std::int16_t* status, LbHandle* lib) {
    plat::OpenMode how;
    if (mode == LB_READ || mode == LB_READ_LOCKED)
        how = plat::OpenMode::read;
    else if (mode == LB_UPDATE || mode == LB_UPDATE_LOCKED)
        how = plat::OpenMode::update;
    else
        return fail(status, LB_E_MODE);
    // Flags left from an earlier open must go: a stale LB_READ_ONLY would make lb_lock succeed
    // without locking.
    lib->access &= static_cast<std::uint16_t>(~(LB_READ_ONLY | LB_HOLDS_LOCK));
    lib->stream = nullptr;
    if (plat::dos_open(lib->path, how, &lib->stream) != plat::DOS_OK) {
        lib->stream = nullptr;
        plat::dos_getdrive();
        return fail(status, LB_E_OPEN);
    }
    if (lib->access & LB_DEFER_FLUSH) plat::dos_set_exclusive(lib->stream);
    std::uint8_t header[LB_HEADER_SIZE];
    // The edition is not known before the header is read, so the LB_ED205 descriptor is used for a
    // library of either edition.
    const LbDesc* hd = lb_desc(LB_ED205, LB_K_HEADER);
    bool ok = lb_read(header, hd, lib, status) != 0;
    // A first record of another kind means the file is something else, which tells the caller more
    // than a kind error.
    if (!ok && *status == LB_E_KIND) *status = LB_E_NOTLIB;
    if (ok && lb_get(header, hd, LB_H_SIGNATURE) != LB_SIGNATURE) {
        *status = LB_E_NOTLIB;
        ok = false;
    }
    // Must come before the lock: a library marked read-only is refused for update, and when opened
    // for reading it gets the flag that turns locking into a no-op.
    if (ok && (lb_get(header, hd, LB_H_FLAGS) & LB_HEADER_READONLY)) {
        if (how == plat::OpenMode::read) {
            lib->access |= LB_READ_ONLY;
        } else {
            *status = LB_E_READONLY;
            ok = false;
        }
    }
    if (ok && (mode == LB_READ_LOCKED || mode == LB_UPDATE_LOCKED)) ok = lb_lock(lib, status) != 0;
    if (!ok) {
        plat::dos_getdrive();
        plat::dos_close(lib->stream);
        lib->stream = nullptr;
        if (lib->access & LB_HOLDS_LOCK) {
            std::int16_t ignored;
            lb_unlock(lib, &ignored);
        }
        return 0;
    }
    return succeed(status);
}

// The stream is closed before the lock is released, so that the file is no longer open here when
// another user gets in. An unlock failure is reported only if closing succeeded, and clearing the
// stream lets a second call pass.
int lb_close(LbHandle* lib, std::int16_t* status) {
    int code = LB_OK;
    if (lib->stream) {
        if (plat::dos_close(lib->stream) != plat::DOS_OK) {
            plat::dos_getdrive();
            code = LB_E_CLOSE;
        }
        lib->stream = nullptr;
    }
    if (lib->access & LB_HOLDS_LOCK) {
        std::int16_t unlock_status;
        if (!lb_unlock(lib, &unlock_status) && code == LB_OK) code = LB_E_UNLOCK;
    }
    if (code != LB_OK) return fail(status, code);
    return succeed(status);
}

// Creating a directory either succeeds or finds it there, in one step, so two users cannot both
// get the lock. With the default settings it is tried five times, with a delay after each failure,
// before giving LB_E_LOCKED.
int lb_lock(LbHandle* lib, std::int16_t* status) {
    if ((lib->access & LB_READ_ONLY) || !lb_locking) return succeed(status);
    const std::string name = lock_name(lib->path);
    for (int attempt = 1; attempt <= lb_lock_tries; ++attempt) {
        const int rc = plat::dos_mkdir(name.c_str(), plat::NameMatch::exact);
        if (rc == plat::DOS_OK) {
            lib->access |= LB_HOLDS_LOCK;
            return succeed(status);
        }
        const LockClass how = lock_class(rc);
        if (rc >= plat::DOS_EWRITE_PROTECT && rc <= plat::DOS_EGENERAL) dos_reset();
        if (how == LockClass::missing) return fail(status, LB_E_LOCKPATH);
        if (how != LockClass::exists) return fail(status, LB_E_LOCK);
        // Done once: entering the directory shows that it really is one and that it can be
        // reached. If it cannot be entered, for example because a plain file has that name,
        // waiting would not help and LB_E_LOCKNAME is returned at once.
        if (attempt == 1) {
            std::string cwd;
            const bool have_cwd = plat::dos_getcwd(&cwd) == plat::DOS_OK;
            const bool entered = plat::dos_chdir(name.c_str()) == plat::DOS_OK;
            // Entering was only a test, so the former current directory is put back.
            if (entered && have_cwd) plat::dos_chdir(cwd.c_str());
            if (!entered) return fail(status, LB_E_LOCKNAME);
        }
        *status = LB_E_LOCKED;
        plat::clock_delay(lb_lock_wait);
    }
    return fail(status, LB_E_LOCKED);
}

// Removes the directory that lb_lock created. If that fails, LB_HOLDS_LOCK stays set, so the
// handle still counts as holding the lock.
int lb_unlock(LbHandle* lib, std::int16_t* status) {
    if ((lib->access & LB_READ_ONLY) || !lb_locking) return succeed(status);
    if (plat::dos_rmdir(lock_name(lib->path).c_str(), plat::NameMatch::exact) != plat::DOS_OK)
        return fail(status, LB_E_UNLOCK);
    lib->access &= static_cast<std::uint16_t>(~LB_HOLDS_LOCK);
    return succeed(status);
}

// Searches the directory from its start. On a match it returns 1, copies the entry, and sets
// status to LB_FOUND or to whose check-out it is, not to LB_OK. The stream is left at the start of
// that entry, so it can be rewritten in place.
int lb_find(const char* name, std::uint8_t* entry, const char* user, LbHandle* lib,
            std::int16_t* status) {
    if (!name || !*name) return fail(status, LB_E_NONAME);
    if (!lib || !lib->stream) return fail(status, LB_E_SEEK);
    const LbDesc* ed = lb_desc(LB_ED205, LB_K_ENTRY);
    const LbField& user_field = ed->fields[LB_DE_USER];
    if (!seek_to(lib, LB_DIR_OFFSET, SEEK_SET, status)) return 0;
    std::uint8_t e[LB_ENTRY_SIZE];
    for (;;) {
        std::int64_t pos;
        if (!tell(lib, &pos, status)) return 0;
        if (!lb_read(e, ed, lib, status)) {
            // The directory has no end mark of its own: the first record of another kind ends it.
            if (*status == LB_E_KIND) *status = LB_E_NOTFOUND;
            return 0;
        }
        // A deleted entry never matches; a name length past the name field matches nothing.
        const std::int32_t namelen = lb_get(e, ed, LB_DE_NAMELEN);
        // The length is tested before lb_entry_name is called, so a damaged length never reaches
        // the name code.
        if ((lb_get(e, ed, LB_DE_FLAGS) & LB_ENTRY_DELETED) || namelen < 0 ||
            namelen > ed->fields[LB_DE_NAME].width || lb_entry_name(e) != name)
            continue;
        std::memcpy(entry, e, LB_ENTRY_SIZE);
        int state = LB_FOUND;
        if (lb_get(e, ed, LB_DE_FLAGS) & LB_ENTRY_CHECKED_OUT) {
            // User codes are three characters in the entry. The fourth byte keeps the copy
            // terminated, and only the first three characters of user are compared.
            char code[4] = {};
            std::memcpy(code, e + user_field.offset, 3);
            state = std::strncmp(code, user ? user : "", 3) == 0 ? LB_OUT_MINE : LB_OUT_OTHER;
        }
        if (!seek_to(lib, pos, SEEK_SET, status)) return 0;
        *status = static_cast<std::int16_t>(state);
        return 1;
    }
}

// Puts the stream on the object's first record. The check-out state from lb_find is replaced by
// LB_OK, so a caller who cares must look at the flags.
int lb_seekobj(std::int16_t* status, LbHandle* lib, std::uint16_t* flags, std::int32_t* length,
               const char* user, const char* name) {
    std::uint8_t e[LB_ENTRY_SIZE];
    if (!lb_find(name, e, user, lib, status)) return 0;
    const LbDesc* ed = lb_desc(LB_ED205, LB_K_ENTRY);
    *flags = static_cast<std::uint16_t>(lb_get(e, ed, LB_DE_FLAGS));
    *length = lb_get(e, ed, LB_DE_LENGTH);
    if (!seek_to(lib, lb_get(e, ed, LB_DE_OFFSET), SEEK_SET, status)) return 0;
    return succeed(status);
}

// Fills buf with the first attribute table followed directly by the slots; the second table,
// stored between them, is skipped. The buffer must hold the in-memory size of both records.
int lb_attrs(std::int16_t* status, LbHandle* lib, std::uint8_t* buf) {
    if (!lib || !lib->stream) return fail(status, LB_E_SEEK);
    if (!seek_to(lib, 0, SEEK_SET, status)) return 0;
    std::uint8_t header[LB_HEADER_SIZE];
    const LbDesc* hd = lb_desc(LB_ED205, LB_K_HEADER);
    if (!lb_read(header, hd, lib, status)) return 0;
    if (!seek_to(lib, static_cast<std::uint32_t>(lb_get(header, hd, LB_H_ATTRS)), SEEK_SET, status))
        return 0;
    std::int32_t length;
    std::int16_t kind;
    const LbDesc* table = lb_desc(LB_ED205, LB_K_ATTR_TABLE);
    return lb_read(buf, table, lib, status) && lb_skip(lib, status, &length, &kind) &&
           lb_read(buf + table->mem_size, lb_desc(LB_ED205, LB_K_ATTR_SLOTS), lib, status);
}

// Folds library statuses into three program-wide error codes. A status not listed, such as
// LB_E_WRITE or LB_OK, is returned unchanged.
int lb_errmap(int status) {
    switch (status) {
    case LB_E_READ:
    case LB_E_SEEK:
    case LB_E_BADREC:
    case LB_E_MODE:
    case LB_E_LOCK:
    case LB_E_NONAME:
    case LB_E_EOF:
    case LB_E_KIND:
    case LB_E_NOTFOUND:
    case LB_E_NOENTRY:
    case LB_E_TOOLONG:
        return TWE_FORMAT;
    case LB_E_LOCKED:
    case LB_OUT_OTHER:
    case LB_OUT_MINE:
    case LB_FOUND:
        return TWE_LOCKED;
    case LB_E_OPEN:
    case LB_E_LOCKPATH:
    case LB_E_LOCKNAME:
        return TWE_OPEN;
    default:
        return status;
    }
}

// Reads the version from the header and then returns the stream to where it was, so it can be
// called between other reads. If the header cannot be read, the answer is LB_ED205.
int lb_edition(LbHandle* lib, std::int16_t* status) {
    std::int64_t pos;
    if (!lib || !lib->stream || !tell(lib, &pos, status)) return LB_ED205;
    std::uint8_t header[LB_HEADER_SIZE];
    const LbDesc* hd = lb_desc(LB_ED205, LB_K_HEADER);
    int edition = LB_ED205;
    if (seek_to(lib, 0, SEEK_SET, status) && lb_read(header, hd, lib, status))
        edition = lb_edition_of(lb_get(header, hd, LB_H_MAJOR), lb_get(header, hd, LB_H_MINOR));
    seek_to(lib, pos, SEEK_SET, status);
    return edition;
}
