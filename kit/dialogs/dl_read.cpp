#include "kit/dialogs/dl_read.h"

#include <algorithm>

#include "kit/library/grammar.h"

std::int32_t DlRec::num(std::string_view field) const {
    return data.empty() ? 0 : lb_get(data.data(), desc, lb_fieldno(desc, field));
}

std::string_view DlRec::text(std::string_view field) const {
    return data.empty() ? std::string_view()
                        : lb_gettext(data.data(), desc, lb_fieldno(desc, field));
}

const DlRec* DlItem::find(int kind) const {
    for (const DlRec& r : recs)
        if (r.kind == kind) return &r;
    return nullptr;
}

std::int32_t dl_toggle_width(const DlRec& toggle) {
    return toggle.num("f1") + toggle.num("f2") + 1;
}

namespace {

int bad(std::int16_t* status) {
    *status = LB_E_BADREC;
    return 0;
}

bool extent_ok(std::int64_t height, std::int64_t width) {
    return height >= 1 && width >= 1 && height <= DL_MAX_EXTENT && width <= DL_MAX_EXTENT;
}

bool rect_ok(const DlRec& r, const char* top, const char* left, const char* bottom,
             const char* right) {
    return extent_ok(std::int64_t{r.num(bottom)} - r.num(top) + 1,
                     std::int64_t{r.num(right)} - r.num(left) + 1);
}

// Form options that make the loader use the geometry's virtual size and the message window.
constexpr std::int32_t OPT_VSCREEN = 0x0200, OPT_MESSAGE = 0x2000;
// A virtual screen's cells (two bytes each) within 64 KiB.
constexpr std::int64_t VSCREEN_MAX_CELLS = 32767;

bool head_ok(const DlObject& o) {
    if (!rect_ok(o.geometry, "top_row", "left_col", "bottom_row", "right_col")) return false;
    const std::int32_t options = o.form.num("object_options");
    if (options & OPT_VSCREEN) {
        const std::int64_t rows = o.geometry.num("virtual_rows"),
                           cols = o.geometry.num("virtual_cols");
        if (rows < 0 || cols < 0 || rows * cols > VSCREEN_MAX_CELLS) return false;
    }
    return !(options & OPT_MESSAGE) || extent_ok(o.message.num("height"), o.message.num("width"));
}

// Largest memory file of a memory-file field: its rows of width + 1 bytes within 64 KiB, as
// the kit's records are.
constexpr std::int32_t MEMO_MAX_BYTES = 65535;

// The checks of the values an item is built from.
bool item_ok(const DlItem& it) {
    const int kind = it.kind();
    const bool has_rect = kind == LB_ITEM_LINE || kind == LB_ITEM_BOX || kind == LB_ITEM_REGION ||
                          kind == LB_ITEM_MEMO;
    if (has_rect && !rect_ok(it.header, "top_row", "left_col", "bottom_row", "right_col"))
        return false;
    if (const DlRec* sr = it.find(LB_K_SCROLL_REGION))
        if (!extent_ok(sr->num("height"), sr->num("width"))) return false;
    for (const DlRec& r : it.recs) {
        if (r.kind == LB_K_CHOICE_LIST && !extent_ok(r.num("height"), r.num("width"))) return false;
        if (r.kind == LB_K_TOGGLE && !extent_ok(1, dl_toggle_width(r))) return false;
    }
    if (kind == LB_ITEM_MEMO) {
        const DlRec* f = it.find(LB_K_FIELD);
        const std::int64_t rows = f ? f->num("g4") + std::int64_t{1} : 0;
        const std::int64_t width = f ? f->num("g5") : 0;
        if (rows < 1 || width < 1 || rows * (width + 1) > MEMO_MAX_BYTES) return false;
    }
    // Child items only where the format has them: scroll regions, and kinds the loader
    // does not build (which load only their children).
    const bool may_have_children = kind == LB_ITEM_REGION || kind < LB_ITEM_FIELD ||
                                   kind > LB_ITEM_MEMO || kind == LB_ITEM_GROUP;
    return it.header.num("child_count") == 0 || may_have_children;
}

} // namespace

int dl_read_rec(LbHandle* lib, int edition, int kind, DlRec* rec, std::int16_t* status) {
    const LbDesc* desc = lb_desc(edition, kind);
    if (!desc) return bad(status);
    rec->kind = static_cast<std::int16_t>(kind);
    rec->desc = desc;
    rec->data.assign(desc->mem_size, 0);
    return lb_read(rec->data.data(), desc, lib, status);
}

int dl_read_head(LbHandle* lib, DlObject* obj, std::int16_t* status) {
    const int ed = obj->edition;
    if (!dl_read_rec(lib, ed, LB_K_OPENING, &obj->opening, status) ||
        !dl_read_rec(lib, ed, LB_K_GEOMETRY, &obj->geometry, status) ||
        !dl_read_rec(lib, ed, LB_K_FORM, &obj->form, status) ||
        !dl_read_rec(lib, ed, LB_K_MESSAGE_WINDOW, &obj->message, status))
        return 0;
    if (!head_ok(*obj)) return bad(status);
    for (const int skippable : {LB_K_FORM_DOC, LB_K_FORM_DOC_TEXT}) {
        std::int32_t length;
        std::int16_t kind;
        if (!lb_peek(lib, status, &length, &kind)) return 0;
        if (kind == skippable && !lb_skip(lib, status, &length, &kind)) return 0;
    }
    return 1;
}

int dl_read_item(LbHandle* lib, int edition, int depth, std::int16_t* counter, DlItem* item,
                 std::int16_t* status) {
    if (depth >= DL_MAX_DEPTH) return bad(status);
    if (!dl_read_rec(lib, edition, LB_K_ITEM, &item->header, status)) return 0;
    const LbItemGrammar& g = lb_item_grammar(edition, item->kind());
    for (const LbKind kind : g.required) {
        item->recs.emplace_back();
        if (!dl_read_rec(lib, edition, kind, &item->recs.back(), status)) return 0;
    }
    for (;;) {
        std::int32_t length;
        std::int16_t kind;
        if (!lb_peek(lib, status, &length, &kind)) {
            if (*status != LB_E_EOF) return 0;
            *status = LB_OK; // the end of the file behind an item's records is no error
            break;
        }
        if (!lb_item_optional(g, kind)) break;
        item->recs.emplace_back();
        if (!dl_read_rec(lib, edition, kind, &item->recs.back(), status)) return 0;
    }
    if (!item_ok(*item)) return bad(status);
    --*counter;
    // Every child is counted among the form's items: more children than items left is a
    // fault, which also bounds the children read.
    const std::int32_t children = item->header.num("child_count");
    if (children < 0 || children > *counter) return bad(status);
    item->children.resize(static_cast<std::size_t>(children));
    for (DlItem& child : item->children)
        if (!dl_read_item(lib, edition, depth + 1, counter, &child, status)) return 0;
    return 1;
}
