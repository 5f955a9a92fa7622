/*
 * Steps through the entries of a library's directory and copies runs of bytes between library
 * streams. The handle's dir_pos is the cursor: lb_dirfirst resets it, and lb_dirnext seeks to it
 * and saves the position after the entry it returns. The stream may therefore be moved between
 * calls, but one handle carries one walk at a time.
 */
#include "kit/library/dirwalk.h"

#include <algorithm>
#include <cstdio>

#include "kit/platform/files.h"

int lb_dirfirst(std::uint8_t* entry, LbHandle* lib, std::int16_t* status) {
    lib->dir_pos = LB_DIR_OFFSET;
    return lb_dirnext(entry, lib, status);
}

int lb_dirnext(std::uint8_t* entry, LbHandle* lib, std::int16_t* status) {
    if (!lib || !lib->stream || plat::dos_seek(lib->stream, lib->dir_pos, SEEK_SET) != 0) {
        *status = LB_E_SEEK;
        return 0;
    }
    const LbDesc* ed = lb_desc(LB_ED205, -3);
    for (;;) {
        if (!lb_read(entry, ed, lib, status)) {
            // End of file and a record of another kind both mean the directory is finished; other
            // failures keep the status lb_read gave.
            if (*status != LB_E_EOF && *status != LB_E_KIND) return 0;
            // The directory ends at the first record that is not an entry.
            if (plat::dos_seek(lib->stream, LB_DIR_OFFSET, SEEK_SET) != 0) {
                *status = LB_E_SEEK;
                return 0;
            }
            *status = LB_E_NOENTRY;
            return 0;
        }
        // Deleted entries are passed over within the same call.
        if (!(lb_get(entry, ed, LB_DE_FLAGS) & LB_ENTRY_DELETED)) break;
    }
    std::int64_t pos;
    if (plat::dos_tell(lib->stream, &pos) != 0) {
        *status = LB_E_SEEK;
        return 0;
    }
    lib->dir_pos = static_cast<std::int32_t>(pos);
    *status = LB_OK;
    return 1;
}

bool lb_entry_has_object(const std::uint8_t* entry) {
    const LbDesc* ed = lb_desc(LB_ED205, -3);
    if (lb_get(entry, ed, LB_DE_FLAGS) & LB_ENTRY_DELETED) return false;
    return lb_get(entry, ed, LB_DE_OFFSET) != 0 || lb_get(entry, ed, LB_DE_LENGTH) != 0;
}

int lb_copy(LbHandle* from, std::int64_t count, LbHandle* to, std::uint8_t* buf, std::size_t size,
            std::int16_t* status) {
    while (count > 0) {
        // Copying 10 bytes through a 4-byte buffer takes pieces of 4, 4 and 2.
        const std::size_t piece = static_cast<std::size_t>(std::min<std::int64_t>(count, size));
        std::size_t got = 0;
        const int rc = plat::dos_read(from->stream, buf, piece, &got);
        // A short read without an error counts as LB_E_EOF. Pieces already written stay in the
        // target.
        if (rc != plat::DOS_OK || got != piece) {
            *status = rc == plat::DOS_OK ? LB_E_EOF : LB_E_READ;
            return 0;
        }
        if (plat::dos_write(to->stream, buf, piece) != 0) {
            *status = LB_E_WRITE;
            return 0;
        }
        count -= static_cast<std::int64_t>(piece);
    }
    *status = LB_OK;
    return 1;
}
