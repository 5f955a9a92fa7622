// The list of open dialog libraries, dl_open and dl_close, and the dialogs layer's start-up,
// closing and reset hooks.
#include <cstring>
#include <new>

#include "kit/core/error.h"
#include "kit/core/hooks.h"
#include "kit/core/memory.h"
#include "kit/dialogs/dialogs.h"
#include "kit/display/video.h"
#include "kit/display/window.h"
#include "kit/forms/field.h"
#include "kit/library/byteorder.h"

KitNode* dl_libraries = nullptr;
int dl_longest_text = 0;

namespace {

DlNode* node_data(KitNode* n) {
    return static_cast<DlNode*>(n->data);
}

KitNode* list_node_of(const char* path) {
    if (!dl_libraries || !path) return nullptr;
    for (KitNode* n = dl_libraries->next; n != dl_libraries; n = n->next)
        if (node_data(n)->path == path) return n;
    return nullptr;
}

void remove_node(KitNode* n) {
    node_data(n)->~DlNode();
    kl_remove(n);
}

// Gives back one reference; the node goes when none is left.
void unref(KitNode* n) {
    if (--node_data(n)->use <= 0) remove_node(n);
}

KitNode* list_node_holding(const DlNode* node) {
    if (!dl_libraries || !node) return nullptr;
    for (KitNode* n = dl_libraries->next; n != dl_libraries; n = n->next)
        if (node_data(n) == node) return n;
    return nullptr;
}

bool holds_loaded(const MenuItem* it) {
    return (it->head.readiness & IT_RD_LOADED) && it->sub && (it->sub->check & FM_CK_ON_DEMAND);
}

// A menu being freed: of the items holding one form loaded on demand, all but the last give
// up their hold, so the form engine frees the form only with its last holder.
void release_holds(Form* menu) {
    for (KitNode* n = menu->items->next; n != menu->items; n = n->next) {
        if (!fm_tag_is(n->data, "MN")) continue;
        auto* it = static_cast<MenuItem*>(n->data);
        if (!holds_loaded(it) || it->sub->shared <= 0) continue;
        --it->sub->shared;
        it->head.readiness &= static_cast<std::uint8_t>(~IT_RD_LOADED);
    }
}

// A loaded form being freed (by its last holder, or directly): no menu item keeps it.
void unlink_from_items(Form* gone) {
    for (Form* f = fm_list; f; f = f->next_in_list)
        for (KitNode* n = f->items->next; n != f->items; n = n->next) {
            if (!fm_tag_is(n->data, "MN")) continue;
            auto* it = static_cast<MenuItem*>(n->data);
            if (it->sub != gone) continue;
            it->sub = nullptr;
            it->head.readiness &= static_cast<std::uint8_t>(~(IT_RD_OBJECT | IT_RD_LOADED));
        }
}

// A loaded object gives its reference back when the form engine frees it.
// The loader's own message window goes with it too.
void release_object(Form* form) {
    release_holds(form);
    unlink_from_items(form);
    if (form->message && form->message != &wn_message) {
        wn_free(form->message);
        form->message = &wn_message;
    }
    if (KitNode* n = list_node_holding(static_cast<DlNode*>(form->library))) unref(n);
    form->library = nullptr;
}

int dialogs_startup() {
    lb_order_classify();
    if (!dl_libraries && !(dl_libraries = kl_new())) return 0;
    dl_longest_text = fld_longest_text();
    return 1;
}

// Closes every handle of every open dialog library (each releases its lock) and empties the
// list. The handles stay allocated: they belong to the code that opened them.
void dialogs_close() {
    if (!dl_libraries) return;
    for (KitNode* n = dl_libraries->next; n != dl_libraries; n = n->next)
        for (LbHandle* lib : node_data(n)->handles) {
            std::int16_t status;
            lb_close(lib, &status);
        }
}

void dialogs_reset() {
    if (dl_libraries) {
        while (dl_libraries->next != dl_libraries)
            remove_node(dl_libraries->next);
        kl_free(dl_libraries);
    }
    dl_libraries = nullptr;
    dl_longest_text = 0;
    fm_release_library = release_object;
}

bool mono_mode(int mode) {
    return mode == 0 || mode == 2 || mode == 7;
}

} // namespace

DlNode* dl_node_of(const char* path) {
    KitNode* n = list_node_of(path);
    return n ? node_data(n) : nullptr;
}

void dialogs_install() {
    kit_set_startup(KIT_HOOK_LIBRARY, dialogs_startup);
    kit_on_close(dialogs_close);
    kit_on_reset(dialogs_reset);
    fm_release_library = release_object;
}

LbHandle* dl_open(const char* path) {
    std::int16_t status = LB_OK;
    LbHandle* lib = lb_handle_new(path);
    bool opened = false;
    if (!lib) {
        TW_ERR = TWE_NOMEM;
        kit_report("dl_open");
        return nullptr;
    }
    KitNode* n = list_node_of(lib->path);
    bool ok = dl_libraries != nullptr || (dl_libraries = kl_new()) != nullptr;
    if (!ok) status = LB_OK; // out of memory: TW_ERR is 1 already
    ok = ok && lb_open(LB_READ, &status, lib);
    opened = ok;
    if (ok && n) {
        DlNode* node = node_data(n);
        node->handles.push_back(lib);
        ++node->use;
    } else if (ok) {
        std::uint8_t block[LB_ATTRS_SIZE];
        ok = lb_attrs(&status, lib, block) != 0;
        KitNode* added = ok ? kl_insert(dl_libraries, sizeof(DlNode)) : nullptr;
        if (ok && !added) {
            status = LB_OK;
            ok = false;
        }
        if (ok) {
            DlNode* node = new (added->data) DlNode();
            node->use = 1;
            node->path = lib->path;
            node->handles.push_back(lib);
            const int half = mono_mode(vid_mode()) ? 0 : DL_ATTR_TABLE;
            std::memcpy(node->attrs, block + half, DL_ATTR_TABLE);
        }
    }
    if (ok) return lib;
    if (status != LB_OK) TW_ERR = static_cast<std::int16_t>(lb_errmap(status));
    if (opened) {
        std::int16_t ignored;
        lb_close(lib, &ignored); // a step after lb_open failed: its stream is closed too
    }
    lb_handle_free(lib);
    kit_report("dl_open");
    return nullptr;
}

int dl_close(LbHandle* lib) {
    if (!lib) return 0;
    std::int16_t status = LB_OK;
    int result = 1;
    if (!lb_close(lib, &status)) {
        TW_ERR = status; // the library status itself, untranslated
        result = 0;
    }
    if (KitNode* n = list_node_of(lib->path)) {
        auto& handles = node_data(n)->handles;
        for (auto it = handles.begin(); it != handles.end(); ++it)
            if (*it == lib) {
                handles.erase(it);
                break;
            }
        unref(n);
    }
    lb_handle_free(lib);
    kit_report("dl_close");
    return result;
}
