// The item-record grammar of each edition: which records follow an item header of each item
// kind, as the edition's loader reads them. First the required records, in order; then the
// optional records, accepted in any order and any number until a record of another kind
// comes. 3.05 also has the order its saver writes the optional records in (each at most
// once), which a library need not keep. Item kinds the table does not list have no records
// of their own.
#pragma once

#include <cstdint>
#include <span>

#include "kit/library/records.h"

struct LbItemGrammar {
    std::int16_t item_kind;              // LbItemKind
    std::span<const LbKind> required;    // in this order
    std::span<const LbKind> optional;    // any order, any number
    std::span<const LbKind> saver_order; // the order the saver writes them; empty: none
    bool stored;                         // false: the edition never stores items of this kind
};

// The grammar of `item_kind` in `edition`; one without records for kinds the table lacks.
const LbItemGrammar& lb_item_grammar(int edition, int item_kind);
// Whether `kind` is among the grammar's optional records.
bool lb_item_optional(const LbItemGrammar& g, int kind);
