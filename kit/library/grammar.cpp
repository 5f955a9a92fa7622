/*
 * Keeps one constant table per edition of the records that follow an item header and finds the row
 * for an item kind; the rows are views of constant arrays, so a returned reference stays valid for
 * the whole run.
 */
#include "kit/library/grammar.h"

#include <algorithm>

namespace {

constexpr LbKind field_required[] = {LB_K_FIELD, LB_K_FIELD_VALUE};
constexpr LbKind memo_required[] = {LB_K_FIELD};
constexpr LbKind text_required[] = {LB_K_TEXT};
constexpr LbKind region_required[] = {LB_K_SCROLL_REGION};
// A field's optional records: its choice list, range, toggle and documentation, in the
// order the 3.05 saver writes them; a memory-file field has a choice list and documentation.
constexpr LbKind field_optional[] = {LB_K_CHOICE_LIST, LB_K_RANGE, LB_K_TOGGLE, LB_K_ITEM_DOC};
constexpr LbKind memo_optional[] = {LB_K_CHOICE_LIST, LB_K_ITEM_DOC};

// The saver order is left empty in these rows, which makes the checker skip its remark about the
// order of optional records.
constexpr LbItemGrammar ed205[] = {
    {LB_ITEM_FIELD, field_required, field_optional, {}, true},
    {LB_ITEM_TEXT, text_required, {}, {}, true},
    {LB_ITEM_REGION, region_required, {}, {}, true},
    {LB_ITEM_MEMO, memo_required, memo_optional, {}, true},
};

// The group row is there so that such an item can be reported; without it the lookup would return
// the row for unlisted kinds, which passes.
constexpr LbItemGrammar ed305[] = {
    {LB_ITEM_FIELD, field_required, field_optional, field_optional, true},
    {LB_ITEM_TEXT, text_required, {}, {}, true},
    {LB_ITEM_REGION, region_required, {}, {}, true},
    {LB_ITEM_GROUP, {}, {}, {}, false},
    {LB_ITEM_MEMO, memo_required, memo_optional, memo_optional, true},
};

} // namespace

const LbItemGrammar& lb_item_grammar(int edition, int item_kind) {
    // stored is true here, so an unlisted kind counts as an item without records, not as an error.
    static constexpr LbItemGrammar none = {0, {}, {}, {}, true};
    const std::span<const LbItemGrammar> table = edition == LB_ED305
                                                     ? std::span<const LbItemGrammar>(ed305)
                                                     : std::span<const LbItemGrammar>(ed205);
    for (const LbItemGrammar& g : table)
        if (g.item_kind == item_kind) return g;
    return none;
}

bool lb_item_optional(const LbItemGrammar& g, int kind) {
    return std::find(g.optional.begin(), g.optional.end(), kind) != g.optional.end();
}
