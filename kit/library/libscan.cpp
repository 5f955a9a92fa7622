#include "kit/library/libscan.h"

#include <algorithm>
#include <cstring>

#include "kit/library/byteorder.h"

namespace {

struct Extent {
    std::int64_t begin, end;
};

bool overlaps(const std::vector<Extent>& used, std::int64_t b, std::int64_t e) {
    for (const Extent& x : used)
        if (b < x.end && x.begin < e) return true;
    return false;
}

std::int64_t extent_of(const LbScanRecord& r) {
    return r.desc ? lb_scan_decoded_size(r) : static_cast<std::int64_t>(r.raw.size());
}

// Decodes the fields of `desc` from data[pos..limit). Returns the status: -1, 75 or 84.
int decode_fields(const std::uint8_t* data, std::int64_t limit, std::int64_t pos,
                  const LbDesc* desc, std::vector<LbValue>* values) {
    values->assign(desc->nfields, LbValue{});
    for (int i = 0; i < desc->nfields; ++i) {
        const LbField& f = desc->fields[i];
        LbValue& v = (*values)[i];
        const std::int64_t left = limit - pos;
        switch (f.coding) {
        case LB_BYTE:
            if (left < 1) return 75;
            v.num = data[pos];
            pos += 1;
            break;
        case LB_INT16:
            if (left < 2) return 75;
            v.num = static_cast<std::int16_t>(lb_le16(data + pos));
            pos += 2;
            break;
        case LB_WORD:
            if (left < 2) return 75;
            v.num = lb_le16(data + pos);
            pos += 2;
            break;
        case LB_INT32:
            if (left < 4) return 75;
            v.num = static_cast<std::int32_t>(lb_le32(data + pos));
            pos += 4;
            break;
        case LB_TEXT: {
            if (left < 2) return 75;
            const std::uint16_t count = lb_le16(data + pos);
            if (count > f.width) return 84;
            if (left - 2 < count) return 75;
            v.bytes.assign(reinterpret_cast<const char*>(data + pos + 2), count);
            pos += 2 + count;
            break;
        }
        default:
            if (left < f.width) return 75;
            v.bytes.assign(reinterpret_cast<const char*>(data + pos), f.width);
            pos += f.width;
            break;
        }
    }
    return -1;
}

void add_gaps(const std::uint8_t* data, std::int64_t n, std::vector<Extent> used,
              std::vector<LbGap>* gaps) {
    std::sort(used.begin(), used.end(),
              [](const Extent& a, const Extent& b) { return a.begin < b.begin; });
    std::int64_t at = 0;
    for (const Extent& x : used) {
        if (x.begin > at)
            gaps->push_back({at, std::string(reinterpret_cast<const char*>(data + at),
                                             static_cast<std::size_t>(x.begin - at))});
        at = std::max(at, x.end);
    }
    if (at < n)
        gaps->push_back({at, std::string(reinterpret_cast<const char*>(data + at),
                                         static_cast<std::size_t>(n - at))});
}

} // namespace

std::int32_t lb_scan_decoded_size(const LbScanRecord& rec) {
    if (!rec.desc) return static_cast<std::int32_t>(rec.raw.size());
    std::int32_t size = 6;
    for (int i = 0; i < rec.desc->nfields; ++i) {
        const LbField& f = rec.desc->fields[i];
        size += f.coding == LB_TEXT ? 2 + static_cast<std::int32_t>(rec.values[i].bytes.size())
                                    : f.width;
    }
    return size;
}

bool lb_scan_plain_text(const LbValue& v, std::string* text) {
    if (v.bytes.empty() || v.bytes.back() != '\0') return false;
    const std::size_t len = v.bytes.size() - 1;
    if (std::memchr(v.bytes.data(), 0, len)) return false;
    text->assign(v.bytes, 0, len);
    return true;
}

bool lb_scan_record(const std::uint8_t* data, std::int64_t limit, std::int64_t pos, int edition,
                    LbScanRecord* rec, bool by_fields) {
    *rec = LbScanRecord{};
    if (pos < 0 || limit - pos < 6) return false;
    rec->offset = pos;
    rec->kind = static_cast<std::int16_t>(lb_le16(data + pos));
    rec->length = static_cast<std::int32_t>(lb_le32(data + pos + 2));
    const LbDesc* desc = lb_desc(edition, rec->kind);
    int status = desc ? decode_fields(data, limit, pos + 6, desc, &rec->values) : 78;
    if (status == -1) {
        rec->desc = desc;
        if (by_fields || lb_scan_decoded_size(*rec) <= rec->length) return true;
        status = 12; // the fields run past the record's own length
        rec->desc = nullptr;
    }
    rec->values.clear();
    rec->status = static_cast<std::int16_t>(status);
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
    if (!lb_scan_record(data, n, 0, LB_ED205, &h, true) || h.kind != -1 || !h.desc) {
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
    while (lb_scan_record(data, n, pos, ed, &rec, true) && rec.kind == -3 && rec.desc) {
        used.push_back({pos, pos + extent_of(rec)});
        pos += extent_of(rec);
        out->entries.push_back(std::move(rec));
    }

    // Attribute block: up to three records from the header's offset, in file order.
    pos = static_cast<std::uint32_t>(h.values[LB_H_ATTRS].num);
    for (int i = 0; i < 3; ++i) {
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
        if ((e.values[LB_DE_FLAGS].num & LB_ENTRY_DELETED) || (off == 0 && len == 0)) continue;
        LbScanObject obj;
        obj.entry = static_cast<int>(i);
        obj.offset = off;
        obj.length = len;
        const std::int64_t end = std::min(off + len, n);
        obj.placed = off < n && !overlaps(used, off, end);
        if (obj.placed) {
            std::int64_t at = off;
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
    const std::size_t start = out->size();
    std::uint8_t b[6];
    lb_put_le16(b, static_cast<std::uint16_t>(rec.kind));
    lb_put_le32(b + 2, static_cast<std::uint32_t>(rec.length));
    out->append(reinterpret_cast<const char*>(b), 6);
    for (int i = 0; i < rec.desc->nfields; ++i) {
        const LbField& f = rec.desc->fields[i];
        const LbValue& v = rec.values[i];
        auto range_error = [&](const char* what) {
            *error = std::string("field ") + f.name + ": " + what;
            out->resize(start);
            return false;
        };
        switch (f.coding) {
        case LB_BYTE:
            if (v.num < 0 || v.num > 255) return range_error("value outside 0..255");
            out->push_back(static_cast<char>(v.num));
            break;
        case LB_INT16:
        case LB_WORD:
            if (v.num < -32768 || v.num > 65535) return range_error("value outside -32768..65535");
            lb_put_le16(b, static_cast<std::uint32_t>(v.num));
            out->append(reinterpret_cast<const char*>(b), 2);
            break;
        case LB_INT32:
            if (v.num < INT32_MIN || v.num > UINT32_MAX)
                return range_error("value outside 32 bits");
            lb_put_le32(b, static_cast<std::uint32_t>(v.num));
            out->append(reinterpret_cast<const char*>(b), 4);
            break;
        case LB_TEXT:
            if (v.bytes.size() > f.width) return range_error("text longer than the field");
            lb_put_le16(b, static_cast<std::uint32_t>(v.bytes.size()));
            out->append(reinterpret_cast<const char*>(b), 2);
            out->append(v.bytes);
            break;
        default:
            if (v.bytes.size() != f.width) return range_error("raw bytes of the wrong width");
            out->append(v.bytes);
            break;
        }
    }
    return true;
}

const LbValue* lb_scan_value(const LbScanRecord& rec, const char* name) {
    const int i = lb_fieldno(rec.desc, name);
    return i < 0 ? nullptr : &rec.values[i];
}
