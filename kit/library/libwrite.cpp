/*
 * Builds the bytes of a library from a spec in passes that depend on each other: objects are bound
 * to entries, elements get offsets, missing values are derived from those offsets, and everything
 * is encoded, sorted and joined. Offsets are fixed before the missing values are filled in, so
 * filling them must not change the stored size of a record. The final join accepts only pieces
 * that follow one another from offset 0 without overlap or hole.
 */
#include "kit/library/libwrite.h"

#include <algorithm>
#include <utility>

#include "kit/library/library.h"

namespace {

bool fail(std::string* error, std::string text) {
    *error = std::move(text);
    return false;
}

// A record counts by its fields, not its stated length, so bytes between the two have to be
// supplied as a separate gap.
std::int64_t size_of(const LbElement& e) {
    return e.is_gap ? static_cast<std::int64_t>(e.bytes.size()) : lb_scan_decoded_size(e.rec);
}

} // namespace

LbElement lb_element(int edition, int kind) {
    LbElement e;
    e.rec = lb_scan_blank(edition, kind);
    return e;
}

// The element has no offset yet and its length is not marked as given, so lb_write_library decides
// both.
bool lb_element_of(const void* rec, const LbDesc* desc, LbElement* out) {
    *out = LbElement{};
    out->rec.kind = desc->kind;
    out->rec.desc = desc;
    return lb_values_of(rec, desc, &out->rec.values);
}

LbLibrarySpec lb_spec_new(int major, int minor) {
    const int ed = lb_edition_of(major, minor);
    LbLibrarySpec spec;
    spec.header = lb_element(ed, LB_K_HEADER);
    // The version values are not marked as given, yet they stand, because lb_write_library does
    // not compute them.
    spec.header.rec.values[LB_H_MAJOR].num = major;
    spec.header.rec.values[LB_H_MINOR].num = minor;
    spec.attrs = {lb_element(ed, LB_K_ATTR_TABLE), lb_element(ed, LB_K_ATTR_TABLE),
                  lb_element(ed, LB_K_ATTR_SLOTS)};
    return spec;
}

void lb_spec_add(LbLibrarySpec* spec, const std::string& name, std::vector<LbElement> records) {
    spec->entries.push_back(lb_element(LB_ED205, LB_K_ENTRY));
    LbObjectSpec obj;
    // Binding to the entry just added means the search for the next undeleted entry is not used
    // for this object.
    obj.entry = static_cast<int>(spec->entries.size()) - 1;
    obj.name = name;
    obj.records = std::move(records);
    spec->objects.push_back(std::move(obj));
}

// Takes the spec by value because offsets, lengths and computed values are written into it. On
// failure the output may be untouched or partly filled, so use it only after true.
bool lb_write_library(LbLibrarySpec spec, std::string* bytes, std::string* error) {
    LbElement& header = spec.header;
    // A raw header passes unchecked, and none of its values are computed later.
    if (header.rec.desc && header.rec.kind != LB_K_HEADER)
        return fail(error, "header: the header must be of kind -1");
    auto& entries = spec.entries;

    // Each object's entry.
    std::size_t next_live = 0;
    for (std::size_t i = 0; i < spec.objects.size(); ++i) {
        LbObjectSpec& o = spec.objects[i];
        // With entries 0 and 2 deleted, two objects without an entry get 1 and 3. Objects that
        // name their entry do not advance this search.
        if (o.entry < 0) {
            while (next_live < entries.size() && entries[next_live].rec.desc &&
                   (entries[next_live].rec.values[LB_DE_FLAGS].num & LB_ENTRY_DELETED))
                ++next_live;
            o.entry = static_cast<int>(next_live++);
        }
        // The layout pass indexes the entry's values and descriptor directly, so a raw entry or
        // another kind must be stopped here.
        if (o.entry >= static_cast<int>(entries.size()) || !entries[o.entry].rec.desc ||
            entries[o.entry].rec.kind != LB_K_ENTRY)
            return fail(error, "object " + std::to_string(i) + ": no directory entry " +
                                   std::to_string(o.entry));
    }

    // Place every element without an offset after the one before it.
    std::int64_t cursor = 0;
    // A given offset also moves the cursor: after an element ending at 70, one given offset 100
    // and taking 20 bytes puts the next at 120.
    auto place = [&](LbElement& e) {
        if (e.offset < 0) e.offset = cursor;
        e.rec.offset = e.offset;
        cursor = e.offset + size_of(e);
    };
    place(header);
    for (LbElement& e : entries)
        place(e);
    for (LbElement& e : spec.attrs)
        place(e);
    for (LbObjectSpec& o : spec.objects)
        for (LbElement& e : o.records)
            place(e);
    for (LbElement& e : spec.gaps)
        place(e);

    // Values left out are computed from the layout.
    for (const LbObjectSpec& o : spec.objects) {
        LbElement& e = entries[o.entry];
        std::vector<LbValue>& v = e.rec.values;
        const std::int64_t first = o.records.empty() ? 0 : o.records.front().offset;
        // The length spans from the first record's start to the last one's end, including anything
        // between: records from 500 to a last one at 560 of 40 bytes give 100. An object without
        // records gets offset and length 0.
        const std::int64_t end =
            o.records.empty() ? 0 : o.records.back().offset + size_of(o.records.back());
        const std::size_t width = e.rec.desc->fields[LB_DE_NAME].width;
        if (!e.has(LB_DE_OFFSET)) v[LB_DE_OFFSET].num = first;
        if (!e.has(LB_DE_LENGTH)) v[LB_DE_LENGTH].num = end - first;
        if (!e.has(LB_DE_NAME)) {
            // The field has a fixed width, so a longer name is cut and a shorter one padded with
            // NULs; the name length below is capped to match.
            v[LB_DE_NAME].bytes = o.name.substr(0, width);
            v[LB_DE_NAME].bytes.resize(width, '\0');
        }
        if (!e.has(LB_DE_NAMELEN))
            v[LB_DE_NAMELEN].num = static_cast<std::int64_t>(std::min(o.name.size(), width));
    }
    if (header.rec.desc) {
        std::vector<LbValue>& h = header.rec.values;
        int live = 0;
        // Counted only now because the live test reads the offsets and lengths filled in above.
        for (const LbElement& e : entries)
            if (lb_scan_entry_live(e.rec)) ++live;
        if (!header.has(LB_H_SIGNATURE)) h[LB_H_SIGNATURE].num = LB_SIGNATURE;
        if (!header.has(LB_H_LIVE)) h[LB_H_LIVE].num = live;
        if (!header.has(LB_H_ENTRIES))
            h[LB_H_ENTRIES].num = static_cast<std::int64_t>(entries.size());
        if (!header.has(LB_H_ATTRS))
            h[LB_H_ATTRS].num =
                spec.attrs.empty()
                    ? LB_DIR_OFFSET + LB_ENTRY_LENGTH * static_cast<std::int64_t>(entries.size())
                    : spec.attrs.front().offset;
    }

    // Encode, then check that the elements cover the file exactly once.
    struct Piece {
        std::int64_t offset;
        std::string bytes;
    };
    std::vector<Piece> pieces;
    auto encode = [&](LbElement& e, const std::string& where) {
        if (e.is_gap) {
            pieces.push_back({e.offset, e.bytes});
            return true;
        }
        // A given length is kept even if the fields take another size, and a raw record carries
        // its own framing in its bytes.
        if (e.rec.desc && !e.length_given) e.rec.length = lb_scan_decoded_size(e.rec);
        std::string out;
        if (!lb_scan_encode(e.rec, &out, error)) {
            *error = where + ": " + *error;
            return false;
        }
        pieces.push_back({e.offset, std::move(out)});
        return true;
    };
    if (!encode(header, "header")) return false;
    for (std::size_t i = 0; i < entries.size(); ++i)
        if (!encode(entries[i], "directory entry " + std::to_string(i))) return false;
    for (std::size_t i = 0; i < spec.attrs.size(); ++i)
        if (!encode(spec.attrs[i], "attribute record " + std::to_string(i))) return false;
    for (std::size_t i = 0; i < spec.objects.size(); ++i)
        for (std::size_t k = 0; k < spec.objects[i].records.size(); ++k)
            if (!encode(spec.objects[i].records[k],
                        "object " + std::to_string(i) + " record " + std::to_string(k)))
                return false;
    for (LbElement& g : spec.gaps)
        encode(g, "gap");
    // Given offsets can put elements in any order. Stability matters for empty gaps: one placed
    // before a record at the same offset must stay before it, or it would count as overlapping.
    std::stable_sort(pieces.begin(), pieces.end(),
                     [](const Piece& a, const Piece& b) { return a.offset < b.offset; });
    bytes->clear();
    for (const Piece& p : pieces) {
        // The end of the bytes so far is the only offset the next piece may have; the first must
        // therefore start at 0.
        const auto at = static_cast<std::int64_t>(bytes->size());
        if (p.offset < at)
            return fail(error, "the element at offset " + std::to_string(p.offset) +
                                   " overlaps the bytes before it (which end at " +
                                   std::to_string(at) + ")");
        // If the bytes end at 150 and the next piece starts at 160, the message names 150-159.
        if (p.offset > at)
            return fail(error, "bytes " + std::to_string(at) + "-" + std::to_string(p.offset - 1) +
                                   " are not described");
        bytes->append(p.bytes);
    }
    return true;
}
