/*
 * Finds, reserves and gives back space for objects in a library file, and rebuilds the file with a
 * bigger directory when no entry fits. Operations reach the directory through find or cache_of,
 * which keep a copy of it per handle; they change a local copy of an entry and pass it to put,
 * which writes the file and then the copy in memory. The header's live count is changed separately
 * through add_live. These steps move the stream, so operations that place an object seek to its
 * data last. lb_repack closes and reopens the file, so pointers into the index taken before it are
 * stale.
 */
#include "kit/library/placing.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

#include "kit/core/error_codes.h"
#include "kit/library/dirwalk.h"
#include "kit/platform/files.h"

namespace {

using Entry = std::array<std::uint8_t, LB_ENTRY_SIZE>;

// Statuses that stand for kit error numbers (lb_errmap passes them through).
constexpr int kNoMemory = TWE_NOMEM;
constexpr int kRenameFailed = 11; // "File could not be renamed"

// The directory of one open library as the operations here last read or wrote it.
struct DirCache {
    // Stays null until the whole directory has been read, so a half-built index is not taken as
    // current.
    const plat::DosFile* stream = nullptr;
    std::vector<Entry> slots;
    std::unordered_map<std::string, std::vector<int>> by_name; // every slot of a name, ascending
};

std::unordered_map<const LbHandle*, DirCache>& caches() {
    static std::unordered_map<const LbHandle*, DirCache> all;
    return all;
}

// The edition named here makes no difference: both editions build the directory entry from the
// same field list.
const LbDesc* entry_desc() {
    return lb_desc(LB_ED205, -3);
}

int fail(std::int16_t* status, int code) {
    *status = static_cast<std::int16_t>(code);
    return 0;
}

int succeed(std::int16_t* status) {
    *status = LB_OK;
    return 1;
}

bool seek(LbHandle* lib, std::int64_t pos, int whence, std::int16_t* status) {
    if (plat::dos_seek(lib->stream, pos, whence) == 0) return true;
    *status = LB_E_SEEK;
    return false;
}

// Widened to 64 bits before multiplying, so a large slot number does not overflow int. Slot 3 is
// at 70 + 120 = 190.
std::int64_t slot_pos(int slot) {
    return LB_DIR_OFFSET + 40 * static_cast<std::int64_t>(slot);
}

// The length word, not a terminating zero, ends the name. It is clamped to the 16 bytes of the
// field so that a bad length cannot read past it.
std::string entry_name(const std::uint8_t* e) {
    const LbDesc* ed = entry_desc();
    const std::int32_t n = std::clamp<std::int32_t>(lb_get(e, ed, LB_DE_NAMELEN), 0, 16);
    return {reinterpret_cast<const char*>(e + ed->fields[LB_DE_NAME].offset),
            static_cast<std::size_t>(n)};
}

std::uint16_t entry_flags(const std::uint8_t* e) {
    return static_cast<std::uint16_t>(lb_get(e, entry_desc(), LB_DE_FLAGS));
}

// Keeps the list ascending, so find meets the lowest slot first. The slot must already hold the
// entry it is filed under.
void index_slot(DirCache& c, int slot) {
    std::vector<int>& v = c.by_name[entry_name(c.slots[slot].data())];
    v.insert(std::lower_bound(v.begin(), v.end(), slot), slot);
}

// Looks the slot up by the name it holds now, so this has to run before the slot is overwritten.
void unindex_slot(DirCache& c, int slot) {
    auto it = c.by_name.find(entry_name(c.slots[slot].data()));
    if (it == c.by_name.end()) return;
    auto& v = it->second;
    v.erase(std::remove(v.begin(), v.end(), slot), v.end());
    if (v.empty()) c.by_name.erase(it);
}

// The directory index of an open handle, read from the file when it is missing or belongs to
// an earlier stream. Leaves the stream position undefined.
DirCache* cache_of(LbHandle* lib, std::int16_t* status) {
    if (!lib || !lib->stream) {
        *status = LB_E_SEEK;
        return nullptr;
    }
    DirCache& c = caches()[lib];
    if (c.stream == lib->stream) return &c;
    c = DirCache{};
    if (!seek(lib, LB_DIR_OFFSET, SEEK_SET, status)) return nullptr;
    for (;;) {
        Entry e;
        // The directory ends at the first record of another kind or at the end of the file; other
        // statuses are real errors and discard the index. *status can therefore hold one of those
        // two codes when a valid index is returned, and callers set their own.
        if (!lb_read(e.data(), entry_desc(), lib, status)) {
            if (*status != LB_E_KIND && *status != LB_E_EOF) {
                caches().erase(lib);
                return nullptr;
            }
            break;
        }
        // Freed entries are kept too, so that an index into slots equals the slot number in the
        // file.
        c.slots.push_back(e);
        index_slot(c, static_cast<int>(c.slots.size()) - 1);
    }
    c.stream = lib->stream;
    return &c;
}

// Finds the first entry not free of `name`: LB_FOUND, LB_OUT_MINE or LB_OUT_OTHER as lb_find.
int find(LbHandle* lib, const char* name, const char* user, int* slot, std::int16_t* status) {
    if (!name || !*name) return fail(status, LB_E_NONAME);
    DirCache* c = cache_of(lib, status);
    if (!c) return 0;
    auto it = c->by_name.find(name);
    if (it != c->by_name.end())
        for (int s : it->second) {
            const std::uint8_t* e = c->slots[s].data();
            // lb_free leaves the name in the entry, so one name can sit in several slots, freed
            // ones among them.
            if (entry_flags(e) & LB_ENTRY_DELETED) continue;
            *slot = s;
            int state = LB_FOUND;
            if (entry_flags(e) & LB_ENTRY_CHECKED_OUT) {
                // The fourth byte stays zero to end the string. Three bytes are compared, so user
                // "ABCD" matches the code "ABC", and a null user matches an empty code.
                char code[4] = {};
                std::memcpy(code, e + entry_desc()->fields[LB_DE_USER].offset, 3);
                state = std::strncmp(code, user ? user : "", 3) == 0 ? LB_OUT_MINE : LB_OUT_OTHER;
            }
            *status = static_cast<std::int16_t>(state);
            // An object held by another user also returns 1; callers read *status to decide
            // whether they may go on.
            return 1;
        }
    return fail(status, LB_E_NOTFOUND);
}

// Writes the file first, so a failed seek or write leaves the index as it was. `e` must point
// outside the slots, since memcpy needs separate buffers.
int put(LbHandle* lib, DirCache* c, int slot, const std::uint8_t* e, std::int16_t* status) {
    if (!seek(lib, slot_pos(slot), SEEK_SET, status)) return 0;
    if (!lb_write(e, entry_desc(), lib, status)) return 0;
    unindex_slot(*c, slot);
    std::memcpy(c->slots[slot].data(), e, LB_ENTRY_SIZE);
    index_slot(*c, slot);
    return 1;
}

void set_user(std::uint8_t* e, const char* user) {
    std::uint8_t* u = e + entry_desc()->fields[LB_DE_USER].offset;
    std::memset(u, 0, 4);
    if (user) std::memcpy(u, user, ::strnlen(user, 3));
}

int add_live(LbHandle* lib, int delta, std::int16_t* status) {
    int live;
    return lb_getlive(lib, &live, status) && lb_setlive(lib, live + delta, status);
}

bool read_header(LbHandle* lib, std::uint8_t* header, std::int16_t* status) {
    return seek(lib, 0, SEEK_SET, status) && lb_read(header, lb_desc(LB_ED205, -1), lib, status);
}

// Puts the new file beside the library, so the later rename stays within one directory. "lib/a.x"
// gives "lib/TWXXXXXX", "C:a.x" gives "C:TWXXXXXX", and a bare name or null gives the template
// alone.
std::string host_dir_template(const char* path) {
    std::string p = path ? path : "";
    const std::size_t sep = p.find_last_of("/\\");
    if (sep != std::string::npos) return p.substr(0, sep + 1) + "TWXXXXXX";
    if (p.size() >= 2 && p[1] == ':') return p.substr(0, 2) + "TWXXXXXX";
    return "TWXXXXXX";
}

} // namespace

std::string lb_derived_name(const std::string& path, const char* ext) {
    std::string name = path;
    const std::size_t dot = name.rfind('.');
    const std::size_t sep = name.find_last_of("/\\");
    // A dot before the last separator belongs to a directory: "v1.2/lib" with ".twt" becomes
    // "v1.2/lib.twt", and "v1.2/lib.x" becomes the same.
    if (dot != std::string::npos && (sep == std::string::npos || dot > sep)) name.resize(dot);
    return name + ext;
}

// An index is recognised by the handle and stream addresses alone. Both can be reused after a
// close, so one left behind could be taken for the directory of another library.
void lb_dircache_forget(const LbHandle* lib) {
    caches().erase(lib);
}

int lb_findslot(const char* name, const char* user, LbHandle* lib, std::uint8_t* entry, int* slot,
                std::int16_t* status) {
    if (!find(lib, name, user, slot, status)) return 0;
    std::memcpy(entry, caches()[lib].slots[*slot].data(), LB_ENTRY_SIZE);
    return 1;
}

int lb_getslot(LbHandle* lib, int slot, std::uint8_t* entry, std::int16_t* status) {
    DirCache* c = cache_of(lib, status);
    if (!c) return 0;
    if (slot < 0 || slot >= static_cast<int>(c->slots.size())) return fail(status, LB_E_KIND);
    std::memcpy(entry, c->slots[slot].data(), LB_ENTRY_SIZE);
    return succeed(status);
}

// Leaves the live count alone: a caller that changes whether the entry is free has to set the
// count itself.
int lb_putslot(LbHandle* lib, int slot, const std::uint8_t* entry, std::int16_t* status) {
    DirCache* c = cache_of(lib, status);
    if (!c) return 0;
    if (slot < 0 || slot >= static_cast<int>(c->slots.size())) return fail(status, LB_E_KIND);
    return put(lib, c, slot, entry, status) ? succeed(status) : 0;
}

int lb_getlive(LbHandle* lib, int* live, std::int16_t* status) {
    std::int64_t pos;
    if (!lib || !lib->stream || plat::dos_tell(lib->stream, &pos) != 0)
        return fail(status, LB_E_SEEK);
    std::uint8_t header[LB_HEADER_SIZE];
    if (!read_header(lib, header, status)) return 0;
    *live = lb_get(header, lb_desc(LB_ED205, -1), LB_H_LIVE);
    return seek(lib, pos, SEEK_SET, status) ? succeed(status) : 0;
}

// Rewrites the whole header with one field changed, so the others keep the values just read. The
// second seek to 0 is needed because reading moved the stream.
int lb_setlive(LbHandle* lib, int live, std::int16_t* status) {
    std::int64_t pos;
    if (!lib || !lib->stream || plat::dos_tell(lib->stream, &pos) != 0)
        return fail(status, LB_E_SEEK);
    const LbDesc* hd = lb_desc(LB_ED205, -1);
    std::uint8_t header[LB_HEADER_SIZE];
    if (!read_header(lib, header, status)) return 0;
    lb_set(header, hd, LB_H_LIVE, live);
    if (!seek(lib, 0, SEEK_SET, status) || !lb_write(header, hd, lib, status)) return 0;
    return seek(lib, pos, SEEK_SET, status) ? succeed(status) : 0;
}

int lb_seekobj(const char* name, const char* user, int mode, std::int32_t* length,
               std::uint16_t* flags, LbHandle* lib, std::int16_t* status) {
    if (mode != LB_SEEK_PLAIN && mode != LB_SEEK_CHECKOUT) return fail(status, LB_E_LOCK);
    int slot;
    if (!find(lib, name, user, &slot, status)) return 0;
    DirCache& c = caches()[lib];
    Entry e = c.slots[slot];
    const LbDesc* ed = entry_desc();
    if (mode == LB_SEEK_CHECKOUT) {
        if (*status != LB_FOUND && *status != LB_OUT_MINE) return 0;
        lb_set(e.data(), ed, LB_DE_FLAGS, entry_flags(e.data()) | LB_ENTRY_CHECKED_OUT);
        set_user(e.data(), user);
        if (!put(lib, &c, slot, e.data(), status)) return 0;
    }
    *flags = entry_flags(e.data());
    *length = lb_get(e.data(), ed, LB_DE_LENGTH);
    // The offset sits in a signed 32-bit field but is read as unsigned: 3,000,000,000 is held as
    // -1,294,967,296 and comes back unchanged.
    if (!seek(lib, static_cast<std::uint32_t>(lb_get(e.data(), ed, LB_DE_OFFSET)), SEEK_SET,
              status))
        return 0;
    return succeed(status);
}

int lb_replace(const char* name, const char* user, std::int32_t length, std::uint16_t flags,
               int form_kind, LbHandle* lib, std::int16_t* status) {
    int slot;
    if (!find(lib, name, user, &slot, status)) return 0;
    // An object that is not checked out is refused as well, with LB_FOUND left in *status.
    if (*status != LB_OUT_MINE) return 0;
    DirCache& c = caches()[lib];
    Entry e = c.slots[slot];
    const LbDesc* ed = entry_desc();
    // With an old length of 500, an object of 300 goes into the same space and the entry length
    // drops to 300. One of 600 is freed and appended; the freed slot, still marked 500, is too
    // small to be picked for it.
    if (length > lb_get(e.data(), ed, LB_DE_LENGTH)) {
        return lb_free(name, user, lib, status) &&
               lb_append(name, user, length, flags, form_kind, lib, status);
    }
    lb_set(e.data(), ed, LB_DE_LENGTH, length);
    // The flag word is replaced as a whole, so the check-out bit stays set only if `flags` carries
    // it.
    lb_set(e.data(), ed, LB_DE_FLAGS, flags);
    lb_set(e.data(), ed, LB_DE_KIND, form_kind);
    if (!put(lib, &c, slot, e.data(), status)) return 0;
    if (!seek(lib, static_cast<std::uint32_t>(lb_get(e.data(), ed, LB_DE_OFFSET)), SEEK_SET,
              status))
        return 0;
    return succeed(status);
}

int lb_append(const char* name, const char* user, std::int32_t length, std::uint16_t flags,
              int form_kind, LbHandle* lib, std::int16_t* status) {
    if (!name || !*name) return fail(status, LB_E_NONAME);
    const LbDesc* ed = entry_desc();
    // Runs at most twice: the first round may grow the directory, the second gives up if there is
    // still no fit. The index is fetched again each round because lb_repack drops it.
    for (int attempt = 0;; ++attempt) {
        DirCache* c = cache_of(lib, status);
        if (!c) return 0;
        int slot = -1;
        for (int s = 0; s < static_cast<int>(c->slots.size()); ++s) {
            const std::uint8_t* e = c->slots[s].data();
            const std::int32_t have = lb_get(e, ed, LB_DE_LENGTH);
            // Takes the first fit by slot number. A freed entry of length 0 suits an object of any
            // size; one of length 500 takes objects up to 500.
            if ((entry_flags(e) & LB_ENTRY_DELETED) && (have == 0 || have >= length)) {
                slot = s;
                break;
            }
        }
        if (slot < 0) {
            if (attempt > 0) return fail(status, LB_E_NOENTRY);
            if (!lb_repack(lib, 20, status)) return 0;
            continue;
        }
        Entry e = c->slots[slot];
        lb_set(e.data(), ed, LB_DE_FLAGS, flags | LB_ENTRY_CHECKED_OUT);
        set_user(e.data(), user);
        lb_set(e.data(), ed, LB_DE_LENGTH, length);
        lb_set(e.data(), ed, LB_DE_KIND, form_kind);
        // Storing at most 15 bytes leaves a zero at the end of the 16-byte name field.
        const std::size_t n = std::min<std::size_t>(std::strlen(name), 15);
        lb_set(e.data(), ed, LB_DE_NAMELEN, static_cast<std::int32_t>(n));
        std::uint8_t* np = e.data() + ed->fields[LB_DE_NAME].offset;
        std::memset(np, 0, 16);
        std::memcpy(np, name, n);
        // Offset 0 marks an entry without space, like the blank ones lb_repack adds, and its
        // object goes at the present end of the file. A reused entry keeps its offset.
        if (lb_get(e.data(), ed, LB_DE_OFFSET) == 0) {
            std::int64_t end;
            if (!seek(lib, 0, SEEK_END, status)) return 0;
            if (plat::dos_tell(lib->stream, &end) != 0) return fail(status, LB_E_SEEK);
            lb_set(e.data(), ed, LB_DE_OFFSET, static_cast<std::int32_t>(end));
        }
        if (!put(lib, c, slot, e.data(), status) || !add_live(lib, 1, status)) return 0;
        if (!seek(lib, static_cast<std::uint32_t>(lb_get(e.data(), ed, LB_DE_OFFSET)), SEEK_SET,
                  status))
            return 0;
        return succeed(status);
    }
}

// Offset and length stay in the entry, so lb_append can give the same space to an object that
// fits. Replacing the whole flag word also ends a check-out.
int lb_free(const char* name, const char* user, LbHandle* lib, std::int16_t* status) {
    int slot;
    if (!find(lib, name, user, &slot, status)) return 0;
    if (*status != LB_FOUND && *status != LB_OUT_MINE) return 0;
    DirCache& c = caches()[lib];
    Entry e = c.slots[slot];
    lb_set(e.data(), entry_desc(), LB_DE_FLAGS, LB_ENTRY_DELETED);
    if (!put(lib, &c, slot, e.data(), status) || !add_live(lib, -1, status)) return 0;
    return lb_flush(lib, status);
}

int lb_release(const char* name, const char* user, LbHandle* lib, std::int16_t* status) {
    int slot;
    if (!find(lib, name, user, &slot, status)) return 0;
    if (*status == LB_FOUND) return succeed(status);
    if (*status != LB_OUT_MINE) return 0;
    DirCache& c = caches()[lib];
    Entry e = c.slots[slot];
    lb_set(e.data(), entry_desc(), LB_DE_FLAGS, entry_flags(e.data()) & ~LB_ENTRY_CHECKED_OUT);
    set_user(e.data(), nullptr);
    if (!put(lib, &c, slot, e.data(), status)) return 0;
    return lb_flush(lib, status);
}

namespace {

// Writes the grown copy of `lib` into `out`; on success *walk_slot is the slot in the new
// directory where a walk that stood at the old directory position goes on.
int write_repacked(LbHandle* lib, LbHandle* out, int add, std::int32_t* walk_pos,
                   std::int16_t* status) {
    const LbDesc* hd = lb_desc(LB_ED205, -1);
    const LbDesc* ed = entry_desc();
    std::uint8_t header[LB_HEADER_SIZE];
    if (!read_header(lib, header, status)) return 0;
    const int live = lb_get(header, hd, LB_H_LIVE);
    // Freed entries are not carried over. With 30 live entries and `add` of 20, the new directory
    // has 50, and the attributes start at 70 + 50 * 40 = 2070.
    const int count = live + add;
    const std::int64_t old_attrs = static_cast<std::uint32_t>(lb_get(header, hd, LB_H_ATTRS));
    lb_set(header, hd, LB_H_ENTRIES, count);
    lb_set(header, hd, LB_H_ATTRS, static_cast<std::int32_t>(slot_pos(count)));
    if (!lb_write(header, hd, out, status)) return 0;
    // Blank free entries reserve the directory's bytes first; live entries then overwrite them
    // from slot 0. Those left over have offset and length 0, as lb_append expects.
    std::uint8_t blank[LB_ENTRY_SIZE] = {};
    lb_set(blank, ed, LB_DE_FLAGS, LB_ENTRY_DELETED);
    for (int i = 0; i < count; ++i)
        if (!lb_write(blank, ed, out, status)) return 0;
    std::vector<std::uint8_t> buf(8192);
    if (!seek(lib, old_attrs, SEEK_SET, status)) return 0;
    // The three records at the attribute offset are copied as raw bytes, each its data length plus
    // 6 bytes of framing.
    for (int i = 0; i < 3; ++i) {
        std::int32_t length;
        std::int16_t kind;
        if (!lb_peek(lib, status, &length, &kind) ||
            !lb_copy(lib, std::int64_t{length} + 6, out, buf.data(), buf.size(), status))
            return 0;
    }
    std::int64_t data_end;
    if (plat::dos_tell(out->stream, &data_end) != 0) return fail(status, LB_E_SEEK);
    // Saved now because the walk below moves lib->dir_pos.
    const std::int32_t old_walk = lib->dir_pos;
    int walked = 0, before_walk = 0;
    std::uint8_t e[LB_ENTRY_SIZE];
    int ok = lb_dirfirst(e, lib, status);
    for (; ok; ok = lb_dirnext(e, lib, status)) {
        // The header's count must match the walk exactly: one entry too many stops here, and too
        // few are caught after the loop.
        if (walked == live) return fail(status, LB_E_NOENTRY);
        // Counts live entries up to the old walk position. If two pass, the walk goes on at slot
        // 2, offset 70 + 80 = 150, however many freed slots lay between them.
        if (lib->dir_pos <= old_walk) ++before_walk;
        const std::int64_t from = static_cast<std::uint32_t>(lb_get(e, ed, LB_DE_OFFSET));
        const std::int64_t length = static_cast<std::uint32_t>(lb_get(e, ed, LB_DE_LENGTH));
        // An entry with neither offset nor length has no data, so it keeps offset 0.
        if (from != 0 || length != 0)
            lb_set(e, ed, LB_DE_OFFSET, static_cast<std::int32_t>(data_end));
        if (!seek(out, slot_pos(walked), SEEK_SET, status) || !lb_write(e, ed, out, status) ||
            !seek(out, data_end, SEEK_SET, status) || !seek(lib, from, SEEK_SET, status) ||
            !lb_copy(lib, length, out, buf.data(), buf.size(), status))
            return 0;
        data_end += length;
        ++walked;
    }
    // LB_E_NOENTRY is the normal end of a walk; another status is an error to pass on.
    if (*status != LB_E_NOENTRY) return 0;
    if (walked != live) return fail(status, LB_E_NOENTRY);
    *walk_pos = static_cast<std::int32_t>(slot_pos(before_walk));
    return succeed(status);
}

} // namespace

// Writes and syncs the new file, closes both, moves the old file to the ".twt" name, gives the new
// one the library's name, then reopens. The old file is deleted only after the reopen succeeds,
// which is what the rollback at the end relies on. `lib` must not be null.
int lb_repack(LbHandle* lib, int add, std::int16_t* status) {
    // On failure the old file is opened again through a new stream: it must hold every byte
    // written so far, deferred ones included.
    if (lib->stream && plat::dos_flush(lib->stream) != 0) return fail(status, LB_E_WRITE);
    std::string fresh;
    plat::DosFile* stream = nullptr;
    if (plat::dos_mktemp(host_dir_template(lib->path).c_str(), &fresh, &stream) != 0)
        return fail(status, LB_E_TEMPFILE);
    LbHandle* out = lb_handle_new(fresh.c_str());
    if (!out) {
        plat::dos_close(stream);
        plat::dos_remove(fresh.c_str());
        return fail(status, kNoMemory);
    }
    out->stream = stream;
    lb_set_private(out); // synced as a whole before it takes the library's name
    const std::string lib_path = lib->path;
    const std::string twt = lb_derived_name(lib_path, ".twt");
    std::int32_t walk_pos = lib->dir_pos;
    bool renamed_old = false, renamed_new = false;
    int ok = write_repacked(lib, out, add, &walk_pos, status);
    // The new file is on disk before it takes the library's name.
    if (ok && plat::dos_sync(out->stream) != 0) ok = fail(status, LB_E_WRITE);
    // Both files are closed whether or not the copy worked, since the renames and the rollback act
    // on them by name.
    const int close_new = plat::dos_close(out->stream);
    out->stream = nullptr;
    lb_dircache_forget(lib);
    std::int16_t close_status;
    const int close_old = lb_close(lib, &close_status);
    if (ok && (close_new != 0 || !close_old)) ok = fail(status, LB_E_CLOSE);
    if (ok) {
        renamed_old =
            plat::dos_rename(lib_path.c_str(), twt.c_str(), plat::NameMatch::exact) == plat::DOS_OK;
        // The second rename runs only if the first vacated the library's name; the two flags tell
        // the rollback how far things got.
        renamed_new = renamed_old && plat::dos_rename(fresh.c_str(), lib_path.c_str()) == 0;
        if (!renamed_new) ok = fail(status, kRenameFailed);
        if (ok && plat::dos_sync_dir(lib_path.c_str()) != 0) ok = fail(status, LB_E_WRITE);
    }
    if (ok) {
        ok = lb_open(LB_UPDATE, status, lib);
        if (ok && !seek(lib, LB_DIR_OFFSET, SEEK_SET, status)) ok = 0;
        if (ok) {
            plat::dos_remove(twt.c_str(), plat::NameMatch::exact);
            // The old position counted freed slots that the new directory lacks, so the remapped
            // one replaces it.
            lib->dir_pos = walk_pos;
            lb_handle_free(out);
            return succeed(status);
        }
        if (lib->stream) {
            std::int16_t ignored;
            lb_close(lib, &ignored);
        }
    }
    // Back to the old file under the library's name.
    const std::int16_t failed = *status;
    // The new file's name depends on whether the second rename worked. It has to go before the old
    // file can take the library's name back.
    plat::dos_remove(renamed_new ? lib_path.c_str() : fresh.c_str());
    if (renamed_old) plat::dos_rename(twt.c_str(), lib_path.c_str());
    lb_handle_free(out);
    std::int16_t reopen;
    // Reopening uses its own status, so the error that caused the rollback is the one reported.
    if (!lib->stream && lb_open(LB_UPDATE, &reopen, lib))
        plat::dos_seek(lib->stream, LB_DIR_OFFSET, SEEK_SET);
    *status = failed;
    return 0;
}
