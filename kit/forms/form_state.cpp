// The forms layer's global state in one place, the item-kind registry and its reset. The
// tables with shipped contents (data-form keys, field types, the application's key table)
// live beside their code and are put back from here; the picture table from a copy kept here.
#include <algorithm>
#include <cstring>
#include <vector>

#include "kit/forms/field.h"
#include "kit/forms/form.h"

Form* fm_list = nullptr;
KitNode* fm_pictures = nullptr;
char kit_yes_key = 'y';
char kit_no_key = 'n';
bool kit_force_cursor = false;
std::int16_t kit_last_val_err = 0;
void (*fm_release_library)(Form* form) = nullptr;
const char* (*fm_val_text)(int val_err) = nullptr;
int (*fm_kit_err_msg)(int tw_err) = nullptr;
void (*fm_list_release)(ListObj* list) = nullptr;
KeyHandler fm_choice_run = nullptr;
void (*fm_before_key)(Form* form) = nullptr;

char kit_decimal_point = '.';
char kit_separator = ',';
char kit_mask_char = 0;
char kit_check_char = static_cast<char>(0xFB);
char kit_extra_text[16] = "";

namespace {

constexpr int MAX_KINDS = 16;
// Registrations, like the start-up hook slots, stay as the layers made them across resets.
const ItemOps* kinds[MAX_KINDS] = {};

// The picture table as shipped, its free slots free. The table is constant-initialized, so
// this copy, made during dynamic initialization, is taken before any code can bind into it.
const std::vector<PictureEntry> shipped_pictures = [] {
    std::vector<PictureEntry> v;
    for (const PictureEntry* e = fld_pictures;; ++e) {
        v.push_back(*e);
        if (e->ch == KEY_END) break;
    }
    return v;
}();

} // namespace

int fm_set_ops(const ItemOps* ops) {
    if (!ops) return 0;
    for (auto& k : kinds)
        if (k && k->tag[0] == ops->tag[0] && k->tag[1] == ops->tag[1]) {
            k = ops;
            return 1;
        }
    for (auto& k : kinds)
        if (!k) {
            k = ops;
            return 1;
        }
    return 0;
}

const ItemOps* fm_ops(const void* item) {
    if (!item) return nullptr;
    for (const ItemOps* k : kinds)
        if (k && fm_tag_is(item, k->tag)) return k;
    return nullptr;
}

ItemHead* item_head(void* item) {
    if (fm_tag_is(item, "DF") || fm_tag_is(item, "ED") || fm_tag_is(item, "MN"))
        return static_cast<ItemHead*>(item);
    return nullptr;
}

// Hooks that other layers fill from their install calls (fm_release_library, fm_list_release,
// fm_choice_run, fm_before_key) are registrations: like the start-up slots they outlive a reset.
void forms_reset_state() {
    fm_list = nullptr;
    kl_free(fm_pictures);
    fm_pictures = nullptr;
    kit_yes_key = 'y';
    kit_no_key = 'n';
    kit_force_cursor = false;
    kit_last_val_err = 0;
    fm_val_text = nullptr;
    fm_kit_err_msg = nullptr;
    kit_decimal_point = '.';
    kit_separator = ',';
    kit_mask_char = 0;
    kit_check_char = static_cast<char>(0xFB);
    kit_extra_text[0] = '\0';
    key_app_reset();
    std::copy(shipped_pictures.begin(), shipped_pictures.end(), fld_pictures);
    fld_keys_reset();
    fld_types_reset();
    kit_keytables[KT_APP] = kit_app_keys;
    kit_keytables[KT_DATA] = df_keys;
}
