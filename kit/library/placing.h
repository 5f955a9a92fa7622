// Placing objects in a release 3.05 library: checking an object out, writing it over its old
// space or giving it new space, freeing and releasing entries, and growing the directory.
//
// Every operation returns 1 on success and 0 on failure with a library status (LbStatus).
// The directory is searched through a per-handle index built on first use and kept in step
// with every entry these operations write, so a search costs no directory walk; it is rebuilt
// when the handle's stream changes and dropped with lb_dircache_forget.
#pragma once

#include <cstdint>
#include <string>

#include "kit/library/library.h"

// Modes of lb_seekobj.
enum LbSeekMode : int {
    LB_SEEK_PLAIN = 0,     // position only; the check-out state does not stop it
    LB_SEEK_CHECKOUT = 64, // also check the object out to `user`
};

// Finds `name` and positions the stream at its first record. Mode LB_SEEK_CHECKOUT requires
// the object to be free or checked out by `user` (else status LB_OUT_OTHER), sets entry flag
// 0x40 with the user code and rewrites the entry. Any other mode: LB_E_LOCK.
int lb_seekobj(const char* name, const char* user, int mode, std::int32_t* length,
               std::uint16_t* flags, LbHandle* lib, std::int16_t* status);
// Places an object of `length` bytes under its entry checked out by `user`: in its old space
// when it fits (entry length, flags and form-kind word updated), else freed and appended.
// The stream is left where the object's records go.
int lb_replace(const char* name, const char* user, std::int32_t length, std::uint16_t flags,
               int form_kind, LbHandle* lib, std::int16_t* status);
// Gives an object a free entry (of length 0 or large enough; the directory grows by 20 entries
// when there is none), checked out to `user`, and counts it live. The stream is left where
// the object's records go.
int lb_append(const char* name, const char* user, std::int32_t length, std::uint16_t flags,
              int form_kind, LbHandle* lib, std::int16_t* status);
// Marks the object's entry free (flags exactly 0x20) and counts it no longer live.
int lb_free(const char* name, const char* user, LbHandle* lib, std::int16_t* status);
// Clears the check-out of an object checked out by `user`; an object that is not checked out
// succeeds without a write.
int lb_release(const char* name, const char* user, LbHandle* lib, std::int16_t* status);
// Rewrites the library with `add` more directory entries through a new file in its directory
// that takes the library's name (the old file is kept as ".twt" until the new one is in
// place). A directory walk under way on the handle goes on at the same live entry. On failure
// the library keeps its name and old contents and is open for update again.
int lb_repack(LbHandle* lib, int add, std::int16_t* status);

// Directory slots (slot i is the entry at offset 70 + 40 i) for the rollback of a save.
// Finds the first entry not free that carries `name`; *slot gets its index.
int lb_findslot(const char* name, const char* user, LbHandle* lib, std::uint8_t* entry, int* slot,
                std::int16_t* status);
// Reads slot `slot`; LB_E_KIND when the directory ends before it.
int lb_getslot(LbHandle* lib, int slot, std::uint8_t* entry, std::int16_t* status);
// Rewrites slot `slot` (an existing entry).
int lb_putslot(LbHandle* lib, int slot, const std::uint8_t* entry, std::int16_t* status);
// Reads or rewrites the header's live count; the stream position is kept.
int lb_getlive(LbHandle* lib, int* live, std::int16_t* status);
int lb_setlive(LbHandle* lib, int live, std::int16_t* status);

// The path with its extension (from the last '.' after the last '/' or '\') replaced by `ext`.
std::string lb_derived_name(const std::string& path, const char* ext);

// Drops the directory index of a handle (call when it is closed or freed).
void lb_dircache_forget(const LbHandle* lib);
