/*
 * Saves the parts of a form library that a coming change may overwrite, and puts them back on
 * request. rb_begin writes a side file with the library's path, its live count, an operation code,
 * the data for that code and a closing mark. rb_undo looks for the mark first, then reads the same
 * fields in the same order and reverses the operation. rb_begin therefore has to run before the
 * library is changed, and a change to the layout in one function needs the same change in the
 * other.
 */
#include "lib205up/rollback.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "kit/library/byteorder.h"
#include "kit/library/dirwalk.h"
#include "kit/library/placing.h"
#include "kit/platform/files.h"

namespace {

constexpr char kMark[] = "TWD_ROLLBACK"; // and its NUL: 13 bytes
constexpr int kMarkSize = 13;
// Two attribute tables of 210 bytes and 894 bytes of attribute slots: 1314 bytes, saved and
// restored as one run.
constexpr int kAttrBlock = 210 + 210 + 894;

const LbDesc* entry_desc() {
    return lb_desc(LB_ED205, -3);
}

// A library handle over a plain stream, so that the layer's byte copying serves the file.
struct StreamHandle {
    LbHandle h{};
    // The stream stays with its owner: rb_begin closes it itself, rb_undo through its Closer.
    explicit StreamHandle(plat::DosFile* f) { h.stream = f; }
};

bool put16(plat::DosFile* f, int v) {
    std::uint8_t b[2];
    lb_put_le16(b, static_cast<std::uint32_t>(v));
    return plat::dos_write(f, b, 2) == 0;
}

bool get16(plat::DosFile* f, int* v) {
    std::uint8_t b[2];
    std::size_t got = 0;
    // A short read counts as a failure too, and *v then keeps its old value.
    if (plat::dos_read(f, b, 2, &got) != 0 || got != 2) return false;
    *v = lb_le16(b);
    return true;
}

bool get_exact(plat::DosFile* f, void* p, std::size_t n) {
    std::size_t got = 0;
    return plat::dos_read(f, p, n, &got) == 0 && got == n;
}

// Reads the header to find where the attribute block starts. This moves the library's stream, so
// callers seek before they copy.
int attr_offset(LbHandle* lib, std::int64_t* at, std::int16_t* status) {
    std::uint8_t header[LB_HEADER_SIZE];
    const LbDesc* hd = lb_desc(LB_ED205, -1);
    if (plat::dos_seek(lib->stream, 0, SEEK_SET) != 0) {
        *status = LB_E_SEEK;
        return 0;
    }
    if (!lb_read(header, hd, lib, status)) return 0;
    *at = static_cast<std::uint32_t>(lb_get(header, hd, LB_H_ATTRS));
    return 1;
}

std::string entry_name(const std::uint8_t* e) {
    const LbDesc* ed = entry_desc();
    // The stored length is held to 0 to 16, the width of the name field: a damaged length of 20
    // still gives 16 characters.
    int n = lb_get(e, ed, LB_DE_NAMELEN);
    n = n < 0 ? 0 : n > 16 ? 16 : n;
    return {reinterpret_cast<const char*>(e + ed->fields[LB_DE_NAME].offset),
            static_cast<std::size_t>(n)};
}

// Turns the first entry not free that carries `name` into a zeroed free entry.
int free_named(LbHandle* lib, const std::string& name, std::int16_t* status) {
    std::uint8_t e[LB_ENTRY_SIZE];
    int slot;
    // A name that is not in the directory counts as done, so an undo also works when the save had
    // not yet added its entry.
    if (!lb_findslot(name.c_str(), "", lib, e, &slot, status))
        return *status == LB_E_NOTFOUND ? 1 : 0;
    std::uint8_t blank[LB_ENTRY_SIZE] = {};
    lb_set(blank, entry_desc(), LB_DE_FLAGS, LB_ENTRY_DELETED);
    return lb_putslot(lib, slot, blank, status);
}

// A seek failure keeps its own reason; other statuses become LB_E_READ.
int reason_of(std::int16_t status) {
    return status == LB_E_SEEK ? LB_E_SEEK : LB_E_READ;
}

} // namespace

// A name the program builds: written, read and removed under exactly this name.
std::string rb_name(const LbHandle* lib) {
    return lb_derived_name(lib->path ? lib->path : "", ".rb");
}

int rb_begin(int code, const char* name, LbHandle* lib, std::int16_t* status) {
    const std::string path = rb_name(lib);
    plat::DosFile* f = nullptr;
    if (plat::dos_open(path.c_str(), plat::OpenMode::write, &f, plat::NameMatch::exact) != 0) {
        *status = LB_E_TEMPFILE;
        return 0;
    }
    std::int64_t pos = 0;
    // `ok` follows the library side, where *status is set at the point of failure; `wrote` follows
    // the rollback file. Kept apart, a library error keeps its own status, while a file error
    // becomes LB_E_WRITE at the end.
    bool ok = plat::dos_tell(lib->stream, &pos) == 0;
    if (!ok) *status = LB_E_SEEK;
    // The NUL is stored with the path: "A.TWD" is written as length 6 and six bytes.
    const std::size_t plen = std::strlen(lib->path) + 1;
    bool wrote = ok && put16(f, static_cast<int>(plen)) && plat::dos_write(f, lib->path, plen) == 0;
    int live = 0;
    if (ok && !(ok = lb_getlive(lib, &live, status))) wrote = false;
    wrote = wrote && put16(f, live) && put16(f, code);
    std::int64_t from = 0, count = 0;
    if (ok && wrote) {
        if (code == RB_REPLACE) {
            std::uint8_t e[LB_ENTRY_SIZE];
            int slot;
            // The entry supplies both what to save and where it belongs: its offset and length
            // select the object's bytes, and the slot tells rb_undo which directory place to look
            // at.
            ok = lb_findslot(name, "", lib, e, &slot, status) != 0;
            wrote = ok && put16(f, slot) && plat::dos_write(f, e, LB_ENTRY_SIZE) == 0;
            from = static_cast<std::uint32_t>(lb_get(e, entry_desc(), LB_DE_OFFSET));
            count = static_cast<std::uint32_t>(lb_get(e, entry_desc(), LB_DE_LENGTH));
        } else if (code == RB_ADD) {
            char n16[16] = {};
            // With at most 15 characters copied into a zeroed buffer, the 16 bytes written end in
            // a NUL.
            std::memcpy(n16, name, ::strnlen(name, 15));
            wrote = plat::dos_write(f, n16, 16) == 0;
        } else {
            ok = attr_offset(lib, &from, status) != 0;
            count = kAttrBlock;
        }
    }
    // RB_ADD leaves count at 0, because an added object has no old bytes to keep.
    if (ok && wrote && count > 0) {
        std::vector<std::uint8_t> buf(8192);
        StreamHandle out(f);
        if (plat::dos_seek(lib->stream, from, SEEK_SET) != 0) {
            ok = false;
            *status = LB_E_SEEK;
        } else if (!lb_copy(lib, count, &out.h, buf.data(), buf.size(), status)) {
            // The library is only read here, so LB_E_WRITE can only come from the rollback file
            // and counts against `wrote`. Other statuses belong to the library and are passed on.
            ok = *status == LB_E_WRITE ? (wrote = false, true) : false;
        }
    }
    // The mark goes in last: a file cut short before this point lacks it, and rb_undo then refuses
    // to apply it.
    wrote = wrote && plat::dos_write(f, kMark, kMarkSize) == 0;
    // Buffered data may fail to reach the disk only at the close, so its result counts like that
    // of a write.
    if (plat::dos_close(f) != 0) wrote = false;
    // The position is put back even if the rollback file failed, so the caller can go on with the
    // library.
    if (ok && plat::dos_seek(lib->stream, pos, SEEK_SET) != 0) {
        ok = false;
        *status = LB_E_SEEK;
    }
    if (ok && !wrote) *status = LB_E_WRITE;
    if (!ok || !wrote) {
        plat::dos_remove(path.c_str(), plat::NameMatch::exact);
        return 0;
    }
    *status = LB_OK;
    return 1;
}

int rb_undo(LbHandle* lib, int keep_checked_out) {
    const std::string path = rb_name(lib);
    plat::DosFile* f = nullptr;
    if (plat::dos_open(path.c_str(), plat::OpenMode::read, &f, plat::NameMatch::exact) != 0)
        return RB_NO_FILE;
    // Closes the rollback file at whichever return ends the undo.
    struct Closer {
        plat::DosFile* f;
        ~Closer() { plat::dos_close(f); }
    } closer{f};
    char mark[kMarkSize];
    std::int64_t size = 0;
    if (plat::dos_size(f, &size) != 0) return LB_E_SEEK;
    // A shorter file cannot hold the mark, and the seek below would go negative: 5 bytes would
    // give position -8.
    if (size < kMarkSize) return RB_UNMARKED;
    if (plat::dos_seek(f, size - kMarkSize, SEEK_SET) != 0) return LB_E_SEEK;
    if (!get_exact(f, mark, kMarkSize)) return LB_E_READ;
    if (std::memcmp(mark, kMark, kMarkSize) != 0) return RB_UNMARKED;
    if (plat::dos_seek(f, 0, SEEK_SET) != 0) return LB_E_SEEK;
    int plen = 0, live = 0, code = 0;
    // The path is only stepped over; its length leads to the live count and the code behind it.
    if (!get16(f, &plen) || plat::dos_seek(f, plen, SEEK_CUR) != 0 || !get16(f, &live) ||
        !get16(f, &code))
        return LB_E_READ;
    std::int16_t status = LB_OK;
    std::vector<std::uint8_t> buf(8192);
    StreamHandle in(f);
    const LbDesc* ed = entry_desc();
    if (code == RB_ATTRS) {
        std::int64_t at;
        if (!attr_offset(lib, &at, &status)) return reason_of(status);
        if (plat::dos_seek(lib->stream, at, SEEK_SET) != 0) return LB_E_SEEK;
        if (!lb_copy(&in.h, kAttrBlock, lib, buf.data(), buf.size(), &status)) return LB_E_READ;
        return plat::dos_flush(lib->stream) == 0 ? LB_OK : LB_E_WRITE;
    }
    if (code == RB_ADD) {
        // One byte more than the stored name, so that the string ends even if all 16 are used.
        char n16[17] = {};
        if (!get_exact(f, n16, 16)) return LB_E_READ;
        // Undoing an addition takes away the entry and restores the count. The object's bytes stay
        // in the file with no entry pointing to them.
        if (!free_named(lib, n16, &status) || !lb_setlive(lib, live, &status))
            return reason_of(status);
        return plat::dos_flush(lib->stream) == 0 ? LB_OK : LB_E_WRITE;
    }
    if (code != RB_REPLACE) return RB_BAD_CODE;
    int slot = 0;
    std::uint8_t saved[LB_ENTRY_SIZE];
    if (!get16(f, &slot) || !get_exact(f, saved, LB_ENTRY_SIZE)) return LB_E_READ;
    const std::string name = entry_name(saved);
    std::uint8_t now[LB_ENTRY_SIZE];
    std::uint8_t restored[LB_ENTRY_SIZE];
    const bool in_dir = lb_getslot(lib, slot, now, &status) != 0;
    // LB_E_KIND is let through: the slot is then handled like one that holds another object.
    if (!in_dir && status != LB_E_KIND) return RB_BAD_SLOT;
    // Whichever branch runs, `restored` ends up as the entry whose offset says where the saved
    // bytes go.
    if (in_dir && entry_name(now) == name) {
        if (lb_get(now, ed, LB_DE_FLAGS) & LB_ENTRY_DELETED) {
            // The save moved the object: its new entry goes, the old one comes back.
            if (!free_named(lib, name, &status)) return reason_of(status);
            std::memcpy(restored, saved, LB_ENTRY_SIZE);
        } else {
            // Rewritten in place: the saved entry with the slot's offset (the length, the
            // flags and the form-kind word the save changed all come back).
            std::memcpy(restored, saved, LB_ENTRY_SIZE);
            lb_set(restored, ed, LB_DE_OFFSET, lb_get(now, ed, LB_DE_OFFSET));
        }
        if (!lb_putslot(lib, slot, restored, &status)) return reason_of(status);
    } else {
        // The slot holds another object now: the saved entry is added anew.
        if (!free_named(lib, name, &status)) return reason_of(status);
        const std::int32_t length = lb_get(saved, ed, LB_DE_LENGTH);
        if (!lb_append(name.c_str(), "", length,
                       static_cast<std::uint16_t>(lb_get(saved, ed, LB_DE_FLAGS)),
                       lb_get(saved, ed, LB_DE_KIND), lib, &status))
            return reason_of(status);
        if (!keep_checked_out && !lb_release(name.c_str(), "", lib, &status))
            return reason_of(status);
        // lb_append decided where the object goes, so the entry is looked up again to learn its
        // offset.
        int s2;
        if (!lb_findslot(name.c_str(), "", lib, restored, &s2, &status)) return reason_of(status);
    }
    // Comes after the directory changes, so that the count saved before the operation is the one
    // that stands.
    if (!lb_setlive(lib, live, &status)) return reason_of(status);
    if (plat::dos_seek(lib->stream, static_cast<std::uint32_t>(lb_get(restored, ed, LB_DE_OFFSET)),
                       SEEK_SET) != 0)
        return LB_E_SEEK;
    // The rollback file now stands right behind the saved entry, at the object's bytes. The saved
    // length applies, since the save may have changed the object's size.
    if (!lb_copy(&in.h, lb_get(saved, ed, LB_DE_LENGTH), lib, buf.data(), buf.size(), &status))
        return status == LB_E_WRITE ? LB_E_WRITE : LB_E_READ;
    return plat::dos_flush(lib->stream) == 0 ? LB_OK : LB_E_WRITE;
}

void rb_delete(const LbHandle* lib) {
    // The result is ignored, so a rollback file that is already gone is no error.
    plat::dos_remove(rb_name(lib).c_str(), plat::NameMatch::exact);
}
