// A whole library read from memory into records, for tools that show, rebuild, compare or
// check a library file: the header, every directory entry, the attribute block, the records of
// every live object and the bytes that none of these cover. Every byte of the file belongs to
// exactly one element, so encoding the elements again gives the file back byte for byte.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "kit/library/codec.h"
#include "kit/library/records.h"

struct LbScanRecord {
    std::int64_t offset = 0;
    std::int16_t kind = 0;
    std::int32_t length = 0;      // stored total length (framing)
    const LbDesc* desc = nullptr; // null: kept as raw bytes (see status)
    std::vector<LbValue> values;  // in descriptor order
    std::string raw;              // the record's bytes when desc is null
    std::int16_t status = -1;     // LB_OK, or why the fields were not decoded: LB_E_EOF, LB_E_KIND,
                                  // LB_E_TOOLONG, LB_E_BADREC (they run past the record's length)
};

struct LbScanObject {
    int entry = 0; // index into entries
    std::int64_t offset = 0, length = 0;
    bool placed = false; // false: outside the file or over bytes already used; records empty
    std::vector<LbScanRecord> records;
    std::int64_t walked = 0; // bytes covered by the records walked from the offset
};

struct LbGap {
    std::int64_t offset = 0;
    std::string bytes;
};

struct LbScan {
    std::int64_t size = 0;
    int edition = LB_ED205;
    LbScanRecord header;
    std::vector<LbScanRecord> entries;
    std::vector<LbScanRecord> attrs;
    std::vector<LbScanObject> objects;
    std::vector<LbGap> gaps;
};

// Stored length of a decoded record's fields plus its 6 header bytes.
std::int32_t lb_scan_decoded_size(const LbScanRecord& rec);
// Text of a coding-4 value when its stored form is exactly text and one NUL; else false.
bool lb_scan_plain_text(const LbValue& v, std::string* text);
// Decodes the record at `pos`, reading no further than `limit`. False when not even its
// 6-byte header fits. A record that cannot be decoded within its framing is kept raw when
// its framing fits (status says why), and gives false otherwise. With `by_fields` a record
// whose fields decode is kept decoded even when its stated length is shorter: the layer
// reads the header and the directory entries field by field and never by their lengths.
bool lb_scan_record(const std::uint8_t* data, std::int64_t limit, std::int64_t pos, int edition,
                    LbScanRecord* rec, bool by_fields = false);
// Reads the library in data[0..n). False (with a message) when the file does not start with
// a library header.
bool lb_scan(const std::uint8_t* data, std::size_t n, LbScan* out, std::string* error);
// Appends the stored bytes of one record. False (with a message) when a value does not fit.
bool lb_scan_encode(const LbScanRecord& rec, std::string* out, std::string* error);
// The value of a field by name, or null.
const LbValue* lb_scan_value(const LbScanRecord& rec, const char* name);
// A decoded record of `kind` with every field blank (0, empty text, zero bytes), or one
// without a descriptor when the edition has no such kind.
LbScanRecord lb_scan_blank(int edition, int kind);
// The entry rules (records.h) for a decoded directory entry.
bool lb_scan_entry_live(const LbScanRecord& entry);
std::string lb_scan_entry_name(const LbScanRecord& entry);
// Length of the text part of a raw field that holds text followed by padding: a directory
// entry's name counts over its stored name length, any other such field up to its first NUL.
std::size_t lb_scan_text_length(const LbScanRecord& rec, int field);
