// Walking a library's live directory entries in stored order, and copying stored bytes
// between two library streams.
#pragma once

#include <cstddef>
#include <cstdint>

#include "kit/library/library.h"

// Sets the handle's directory position to the first entry and reads the first live entry
// (34-byte buffer, the in-memory record of kind -3). 1 on success; 0 with LB_E_NOENTRY when
// there is none (the stream is then back at the first entry); 0 with another status on error.
int lb_dirfirst(std::uint8_t* entry, LbHandle* lib, std::int16_t* status);
// Reads the live entry after the handle's directory position; as lb_dirfirst.
int lb_dirnext(std::uint8_t* entry, LbHandle* lib, std::int16_t* status);

// True when an entry describes an object: neither deleted nor offset 0 with length 0.
bool lb_entry_has_object(const std::uint8_t* entry);

// Moves `count` bytes from the current position of `from` to the current position of `to`
// through `buf` (`size` bytes) in pieces. A short read gives LB_E_EOF at end of file, else
// LB_E_READ; a failed write LB_E_WRITE. The destination is not flushed.
int lb_copy(LbHandle* from, std::int64_t count, LbHandle* to, std::uint8_t* buf, std::size_t size,
            std::int16_t* status);
