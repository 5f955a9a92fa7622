// The library layer: opening, reading, writing, searching, locking and closing a form
// library file. Every operation returns 1 on success and 0 on failure and leaves a library
// status in its status out-parameter (-1 success, else one of LbStatus). None of them calls
// the kit error handler; callers translate statuses with lb_errmap.
#pragma once

#include <cstdint>
#include <string>

#include "kit/library/byteorder.h"
#include "kit/library/records.h"

namespace plat {
struct DosFile;
}

enum LbStatus : std::int16_t {
    LB_OK = -1,
    LB_E_TEMPFILE = 2,  // the converter's temporary output file cannot be created
    LB_E_READ = 3,      // read failed before end of file
    LB_E_WRITE = 4,     // write or flush failed
    LB_E_CLOSE = 5,     // closing the stream failed
    LB_E_SEEK = 6,      // seeking or reading the position failed
    LB_E_BADREC = 12,   // a record has an unexpected kind or header size (converter)
    LB_E_NOTLIB = 13,   // not a library file
    LB_E_UNLOCK = 14,   // the lock directory could not be removed
    LB_E_READONLY = 16, // the header forbids updates and an updating mode was asked for
    LB_E_MODE = 72,     // unknown access mode
    LB_E_LOCK = 73,     // the lock could not be taken for an unclassified reason
    LB_E_NONAME = 74,   // empty object name
    LB_E_EOF = 75,      // end of file inside a record
    LB_E_LOCKED = 76,   // the library is locked by another process
    LB_E_OPEN = 77,     // the library file cannot be opened
    LB_E_KIND = 78,     // a record of another kind than expected
    LB_OUT_OTHER = 79,  // the object is checked out by another user
    LB_OUT_MINE = 80,   // the object is checked out by this user (found)
    LB_E_NOTFOUND = 81, // the object is not in the directory
    LB_FOUND = 82,      // the object is found and not checked out
    LB_E_NOENTRY = 83,  // no further directory entry
    LB_E_TOOLONG =
        84, // a text too long for its field, or a fixed-length record of the wrong length
    LB_E_LOCKPATH = 85, // the lock directory's path does not exist
    LB_E_LOCKNAME = 86, // the lock name exists and cannot be entered as a directory
    LB_E_VERSION = 136, // format version bytes not accepted (converter)
};

// Access modes of lb_open.
enum LbMode : int {
    LB_READ = 1,
    LB_UPDATE = 2,
    LB_READ_LOCKED = 65,
    LB_UPDATE_LOCKED = 66,
};

// Access flags of a handle.
constexpr std::uint16_t LB_HOLDS_LOCK = 0x40;
constexpr std::uint16_t LB_READ_ONLY = 0x80;
// Set (with lb_set_private) by the owner of a file that no other handle reads or changes while
// this one is open, up to the owner's own flush or sync (a converter's work file): the layer's
// flushes (lb_flush, after every lb_write) leave the bytes in the stream's buffer, and the
// stream keeps its buffer across seeks. The owner flushes the stream itself (dos_flush,
// dos_sync or dos_close) before the file is next read through another handle.
constexpr std::uint16_t LB_DEFER_FLUSH = 0x100;

struct LbHandle {
    LbHandle* link1; // list links, both the handle itself on creation
    LbHandle* link2;
    std::int16_t use;          // 1 on creation
    char* path;                // owned by the opener
    plat::DosFile* stream;     // null when closed
    std::uint16_t access;      // LB_HOLDS_LOCK, LB_READ_ONLY
    std::uint8_t* attr_tables; // the two 102-byte attribute tables, filled by display users
    std::int32_t dir_pos;      // directory walk position
};

// Record holder: a decoded record and where it came from. Owns `data`.
struct LbRecord {
    LbHandle* lib;
    std::int32_t pos; // file position of the record
    std::int16_t kind;
    std::int32_t length; // payload length
    std::uint8_t* data;  // the in-memory record
};

// Lock settings.
extern std::int16_t lb_locking;    // switch, initially 1
extern std::int16_t lb_lock_tries; // attempts, 5
extern std::int16_t lb_lock_wait;  // wait between attempts, 100 (tm_delay units)

// A handle for `path` (copied) with a null stream, allocated with mem_get; null on failure.
LbHandle* lb_handle_new(const char* path);
// Frees the path and the handle (closes nothing: call lb_close first).
void lb_handle_free(LbHandle* lib);
// A zero-filled holder with a record buffer of desc->mem_size bytes, or null.
LbRecord* lb_record_new(LbHandle* lib, const LbDesc* desc);
void lb_record_free(LbRecord* rec); // frees the holder and its record

int lb_open(int mode, std::int16_t* status, LbHandle* lib);
int lb_close(LbHandle* lib, std::int16_t* status);
int lb_peek(LbHandle* lib, std::int16_t* status, std::int32_t* length, std::int16_t* kind);
int lb_skip(LbHandle* lib, std::int16_t* status, std::int32_t* length, std::int16_t* kind);
int lb_read(void* buf, const LbDesc* desc, LbHandle* lib, std::int16_t* status);
int lb_write(const void* buf, const LbDesc* desc, LbHandle* lib, std::int16_t* status);
// Appends the stored record of `buf` (its frame and fields) to `out`, as lb_write writes it:
// 0 with LB_E_TOOLONG when a field cannot be stored or a fixed-length kind comes out at another
// length (`out` then unchanged).
int lb_store(const void* buf, const LbDesc* desc, std::string* out, std::int16_t* status);
// Writes stored records (from lb_store) at the stream position, then the layer's flush.
int lb_write_stored(LbHandle* lib, const std::string& bytes, std::int16_t* status);
// The layer's flush: hands the written bytes to the host (LB_E_WRITE on failure), unless the
// handle defers flushing (LB_DEFER_FLUSH).
int lb_flush(LbHandle* lib, std::int16_t* status);
// Sets LB_DEFER_FLUSH and makes the open stream exclusive (dos_set_exclusive); lb_open does the
// same for the stream it opens on a handle with LB_DEFER_FLUSH.
void lb_set_private(LbHandle* lib);
std::int32_t lb_size(const void* buf, const LbDesc* desc, std::int16_t* status);
int lb_find(const char* name, std::uint8_t* entry, const char* user, LbHandle* lib,
            std::int16_t* status);
int lb_seekobj(std::int16_t* status, LbHandle* lib, std::uint16_t* flags, std::int32_t* length,
               const char* user, const char* name);
int lb_lock(LbHandle* lib, std::int16_t* status);
int lb_unlock(LbHandle* lib, std::int16_t* status);
constexpr int LB_ATTRS_SIZE = 1092;
int lb_attrs(std::int16_t* status, LbHandle* lib, std::uint8_t* buf);
int lb_errmap(int status);

// Edition of the open library (from its header), for choosing descriptors.
int lb_edition(LbHandle* lib, std::int16_t* status);
