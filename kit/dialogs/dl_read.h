// Reading the records of a library object as the loader needs them: the records before the
// items, each item with the records its kind has (by the edition's item-record grammar of the
// library layer) and its child items, and the trailer. Every count and rectangle is checked
// here, before anything is built from it; a fault gives the library status LB_E_BADREC.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "kit/library/library.h"

// One decoded record in the edition's in-memory layout; fields by descriptor name.
struct DlRec {
    std::int16_t kind = 0; // 0: not read
    const LbDesc* desc = nullptr;
    std::vector<std::uint8_t> data;

    std::int32_t num(std::string_view field) const;
    std::string_view text(std::string_view field) const;
};

struct DlItem {
    DlRec header;            // item header (-9)
    std::vector<DlRec> recs; // the kind's required records, then its optional ones
    std::vector<DlItem> children;

    int kind() const { return header.num("item_kind"); }
    const DlRec* find(int kind) const; // the first record of `kind`, or null
};

struct DlObject {
    int edition = LB_ED205;
    DlRec opening, geometry, form, message;
    std::vector<DlItem> items;
    DlRec trailer;
};

constexpr int DL_MAX_DEPTH = 8;    // nesting of child items
constexpr int DL_MAX_EXTENT = 255; // rows or columns of any window, item or region

// The length a field toggle record gives its field: first word + second word + 1.
std::int32_t dl_toggle_width(const DlRec& toggle);

// Reads one record of `kind`. 1, or 0 with the library status.
int dl_read_rec(LbHandle* lib, int edition, int kind, DlRec* rec, std::int16_t* status);
// The opening, geometry, form and message window records, then the two optional
// documentation records skipped. Checks the geometry.
int dl_read_head(LbHandle* lib, DlObject* obj, std::int16_t* status);
// One item with its children; every item read decrements *counter. `depth` counts from 0.
int dl_read_item(LbHandle* lib, int edition, int depth, std::int16_t* counter, DlItem* item,
                 std::int16_t* status);
