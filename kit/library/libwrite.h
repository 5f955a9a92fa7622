// Writing a whole library: the header, the directory, the attribute block and the objects,
// placed one after another, with the values the layout decides computed from it. Used to
// rebuild a library from its decoded records (twdtool build) and by test fixtures; the
// converters write record by record through lb_write instead, in the order their formats give.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "kit/library/libscan.h"

// One record of the library, or a run of bytes between records (a gap).
struct LbElement {
    LbScanRecord rec;          // its values in descriptor order, or its raw bytes
    std::int64_t offset = -1;  // -1: right after the element before it
    bool length_given = false; // false: the stored length is what the fields take
    std::vector<bool> given;   // fields whose values are given (missing: not given)
    bool is_gap = false;       // a gap: `bytes` as they are
    std::string bytes;         // the bytes of a gap

    bool has(int field) const {
        return field >= 0 && field < static_cast<int>(given.size()) && given[field];
    }
};

struct LbObjectSpec {
    int entry = -1;                 // the directory entry; -1: the next one that is not deleted
    std::string name;               // for an entry that gives no name (code page 437)
    std::vector<LbElement> records; // in stored order
};

// A library to write. Placed in this order: header, entries, attribute records, the objects'
// records, gaps; each element without an offset right after the one placed before it.
// Computed unless given: the header's signature, live count, entry count and attribute-block
// offset (the first attribute record's place), and for each entry of an object its object
// offset, length, name and name length.
struct LbLibrarySpec {
    LbElement header;               // kind -1
    std::vector<LbElement> entries; // kind -3
    std::vector<LbElement> attrs;   // normally two of kind -2 and one of kind -19
    std::vector<LbObjectSpec> objects;
    std::vector<LbElement> gaps;
};

// An element holding a blank record of `kind` (every field 0, empty or zero bytes).
LbElement lb_element(int edition, int kind);
// An element holding the in-memory record `rec` of `desc`; false when a text fills its field
// without a NUL (as lb_write refuses it). No field counts as given, so the layout values (see
// LbLibrarySpec) are still computed; set `given` to keep them.
bool lb_element_of(const void* rec, const LbDesc* desc, LbElement* out);
// The spec of a library of `major`.`minor` with the standard attribute block (blank) and
// one entry per object added with lb_spec_add.
LbLibrarySpec lb_spec_new(int major, int minor);
// Adds an object of these records under its own new entry.
void lb_spec_add(LbLibrarySpec* spec, const std::string& name, std::vector<LbElement> records);

// The bytes of the library. False with a message when an element does not encode, two
// elements overlap, or bytes between them are not described.
bool lb_write_library(LbLibrarySpec spec, std::string* bytes, std::string* error);
