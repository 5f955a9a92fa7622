/*
 * Turns the bytes of a library into records and back, both through lb_walk and the descriptors.
 * lb_scan works in a fixed order: the header gives the edition and the attribute offset, the
 * directory gives the object ranges, and gaps come last. Accepted records leave their byte ranges
 * in one list, which the attribute and object stages test before claiming bytes and from which the
 * gaps are computed. lb_scan_encode is the inverse for a single record.
 */
#include "kit/library/libscan.h"

#include <algorithm>
#include <cstring>

#include "kit/library/byteorder.h"
#include "kit/library/library.h"

namespace {

struct Extent {
    std::int64_t begin, end;
};

// Ranges are half-open, so neighbours do not collide: with 0-70 used, a range starting at 70 fails
// 70 < 70 and is free.
bool overlaps(const std::vector<Extent>& used, std::int64_t b, std::int64_t e) {
    for (const Extent& x : used)
        if (b < x.end && x.begin < e) return true;
    return false;
}

// Bytes the record accounts for, which can be fewer than its stated length. A decoded record
// stating 100 bytes whose fields take 90 covers 90, and the other 10 are left to become a gap.
std::int64_t extent_of(const LbScanRecord& r) {
    return r.desc ? lb_scan_decoded_size(r) : static_cast<std::int64_t>(r.raw.size());
}

// Decodes the fields of `desc` from data[pos..limit). Returns the status: LB_OK, LB_E_EOF
// or LB_E_TOOLONG.
int decode_fields(const std::uint8_t* data, std::int64_t limit, std::int64_t pos,
                  const LbDesc* desc, std::vector<LbValue>* values) {
    values->clear();
    LbMemoryReader in(data, pos, limit);
    LbValueFields out(values);
    return lb_walk(desc, in, out);
}

// Takes its own copy of the ranges because it sorts them. With n = 100 and 0-70 and 80-90 used,
// the gaps are 70-80 and 90-100.
void add_gaps(const std::uint8_t* data, std::int64_t n, std::vector<Extent> used,
              std::vector<LbGap>* gaps) {
    std::sort(used.begin(), used.end(),
              [](const Extent& a, const Extent& b) { return a.begin < b.begin; });
    std::int64_t at = 0;
    for (const Extent& x : used) {
        if (x.begin > at)
            gaps->push_back({at, std::string(reinterpret_cast<const char*>(data + at),
                                             static_cast<std::size_t>(x.begin - at))});
        // The maximum keeps the position from moving back when a range lies inside an earlier one.
        at = std::max(at, x.end);
    }
    if (at < n)
        gaps->push_back({at, std::string(reinterpret_cast<const char*>(data + at),
                                         static_cast<std::size_t>(n - at))});
}

} // namespace

std::int32_t lb_scan_decoded_size(const LbScanRecord& rec) {
    if (!rec.desc) return static_cast<std::int32_t>(rec.raw.size());
    // The walk wants a mutable value list, so it gets a copy; the writer has no output string and
    // serves only to count.
    std::vector<LbValue> values = rec.values;
    LbValueFields in(&values);
    LbStoredWriter count(nullptr);
    lb_walk(rec.desc, in, count);
    return static_cast<std::int32_t>(6 + count.size());
}

bool lb_scan_plain_text(const LbValue& v, std::string* text) {
    return lb_plain_text(v, text);
}

bool lb_scan_record(const std::uint8_t* data, std::int64_t limit, std::int64_t pos, int edition,
                    LbScanRecord* rec, bool by_fields) {
    *rec = LbScanRecord{};
    if (pos < 0 || limit - pos < 6) return false;
    rec->offset = pos;
    rec->kind = static_cast<std::int16_t>(lb_le16(data + pos));
    rec->length = static_cast<std::int32_t>(lb_le32(data + pos + 2));
    const LbDesc* desc = lb_desc(edition, rec->kind);
    // A kind without a descriptor is not decoded at all; it goes straight to the raw path below
    // with LB_E_KIND.
    int status = desc ? decode_fields(data, limit, pos + 6, desc, &rec->values) : LB_E_KIND;
    if (status == LB_OK) {
        // Must be set before the size is taken, since lb_scan_decoded_size returns the raw size
        // for a record without a descriptor.
        rec->desc = desc;
        if (by_fields || lb_scan_decoded_size(*rec) <= rec->length) return true;
        status = LB_E_BADREC; // the fields run past the record's own length
        rec->desc = nullptr;
    }
    rec->values.clear();
    rec->status = static_cast<std::int16_t>(status);
    // Rejecting lengths below 6 also guarantees progress: callers step by the stated length, and a
    // raw record of length 0 would hold them in place.
    if (rec->length < 6 || rec->length > limit - pos) return false;
    rec->raw.assign(reinterpret_cast<const char*>(data + pos),
                    static_cast<std::size_t>(rec->length));
    return true;
}

bool lb_scan(const std::uint8_t* data, std::size_t size, LbScan* out, std::string* error) {
    *out = LbScan{};
    const auto n = static_cast<std::int64_t>(size);
    out->size = n;
    LbScanRecord& h = out->header;
    // The edition is unknown until the version fields are decoded, so the header is read with a
    // fixed one. A header kept raw has no descriptor and is refused.
    if (!lb_scan_record(data, n, 0, LB_ED205, &h, true) || h.kind != LB_K_HEADER || !h.desc) {
        *error = "not a library file: it does not start with a library header";
        return false;
    }
    if (h.values[LB_H_SIGNATURE].num != LB_SIGNATURE) {
        *error = "not a library file: wrong signature";
        return false;
    }
    const int ed = lb_edition_of(static_cast<int>(h.values[LB_H_MAJOR].num),
                                 static_cast<int>(h.values[LB_H_MINOR].num));
    out->edition = ed;
    std::vector<Extent> used = {{0, lb_scan_decoded_size(h)}};

    // Directory: consecutive entries from offset 70 until a record of another kind.
    std::int64_t pos = LB_DIR_OFFSET;
    LbScanRecord rec;
    // The record that ends the directory is dropped without marking its bytes used, so the
    // attribute block, an object or a gap can still claim them.
    while (lb_scan_record(data, n, pos, ed, &rec, true) && rec.kind == LB_K_ENTRY && rec.desc) {
        used.push_back({pos, pos + extent_of(rec)});
        // Steps by the decoded size, not the stated length, to match how entries are accepted
        // here.
        pos += extent_of(rec);
        out->entries.push_back(std::move(rec));
    }

    // Attribute block: up to three records from the header's offset, in file order.
    pos = static_cast<std::uint32_t>(h.values[LB_H_ATTRS].num);
    for (int i = 0; i < 3; ++i) {
        // The kind is not checked, and raw records count too. An offset pointing into the
        // directory overlaps at once and leaves the block empty.
        if (!lb_scan_record(data, n, pos, ed, &rec) || overlaps(used, pos, pos + extent_of(rec)))
            break;
        used.push_back({pos, pos + extent_of(rec)});
        pos += rec.length;
        out->attrs.push_back(std::move(rec));
    }

    // Live objects.
    for (std::size_t i = 0; i < out->entries.size(); ++i) {
        const LbScanRecord& e = out->entries[i];
        const std::int64_t off = static_cast<std::uint32_t>(e.values[LB_DE_OFFSET].num);
        const std::int64_t len = static_cast<std::uint32_t>(e.values[LB_DE_LENGTH].num);
        // A dead entry yields no object; bytes it still points to become a gap unless something
        // else covers them.
        if (!lb_scan_entry_live(e)) continue;
        LbScanObject obj;
        obj.entry = static_cast<int>(i);
        obj.offset = off;
        obj.length = len;
        const std::int64_t end = std::min(off + len, n);
        // Tested over the whole range before any record is read. If two live entries name the same
        // bytes, the first one to read a record there gets them and the later one stays unplaced,
        // with no records.
        obj.placed = off < n && !overlaps(used, off, end);
        if (obj.placed) {
            std::int64_t at = off;
            // The object's end is the read limit, so fields cannot be decoded from the next
            // object's bytes. When the walk stops early, walked is less than the length and the
            // remainder is left for the gaps.
            while (at < end && lb_scan_record(data, end, at, ed, &rec)) {
                used.push_back({at, at + extent_of(rec)});
                at += rec.length;
                obj.records.push_back(std::move(rec));
            }
            obj.walked = at - off;
        }
        out->objects.push_back(std::move(obj));
    }
    add_gaps(data, n, used, &out->gaps);
    return true;
}

bool lb_scan_encode(const LbScanRecord& rec, std::string* out, std::string* error) {
    if (!rec.desc) {
        out->append(rec.raw);
        return true;
    }
    // Remembered so that a failed field can cut the output back to what the caller had.
    const std::size_t start = out->size();
    std::uint8_t b[6];
    lb_put_le16(b, static_cast<std::uint16_t>(rec.kind));
    // The stated length is written as it stands, not recomputed, so a record whose length differs
    // from its fields is reproduced exactly.
    lb_put_le32(b + 2, static_cast<std::uint32_t>(rec.length));
    out->append(reinterpret_cast<const char*>(b), 6);
    std::vector<LbValue> values = rec.values;
    LbValueFields in(&values);
    LbStoredWriter writer(out);
    int field = 0;
    if (lb_walk(rec.desc, in, writer, &field) != LB_OK) {
        *error = std::string("field ") + rec.desc->fields[field].name + ": " + writer.why();
        out->resize(start);
        return false;
    }
    return true;
}

// The pointer refers into rec and lasts only as long as its value list is unchanged.
const LbValue* lb_scan_value(const LbScanRecord& rec, const char* name) {
    const int i = lb_fieldno(rec.desc, name);
    return i < 0 ? nullptr : &rec.values[i];
}

LbScanRecord lb_scan_blank(int edition, int kind) {
    LbScanRecord r;
    r.kind = static_cast<std::int16_t>(kind);
    r.desc = lb_desc(edition, kind);
    r.values = lb_values_blank(r.desc);
    // Needs the descriptor and values already in place, because the length is counted from them.
    r.length = r.desc ? lb_scan_decoded_size(r) : 0;
    return r;
}

bool lb_scan_entry_live(const LbScanRecord& e) {
    return e.desc && lb_entry_live(e.values[LB_DE_FLAGS].num, e.values[LB_DE_OFFSET].num,
                                   e.values[LB_DE_LENGTH].num);
}

std::string lb_scan_entry_name(const LbScanRecord& e) {
    if (!e.desc) return {};
    return std::string(lb_entry_name(e.values[LB_DE_NAME].bytes, e.values[LB_DE_NAMELEN].num));
}

std::size_t lb_scan_text_length(const LbScanRecord& rec, int field) {
    if (!rec.desc || field < 0 || field >= static_cast<int>(rec.values.size())) return 0;
    const std::string& bytes = rec.values[field].bytes;
    // Names are measured by the entry's stored name length, so the NUL search below does not apply
    // to them.
    if (rec.kind == LB_K_ENTRY && field == LB_DE_NAME) return lb_scan_entry_name(rec).size();
    const std::size_t nul = bytes.find('\0');
    return nul == std::string::npos ? bytes.size() : nul;
}
