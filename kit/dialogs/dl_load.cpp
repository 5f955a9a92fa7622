// Loading forms and menus from a dialog library: _lfmget, _lobjget, dl_fmget, dl_mnget and
// _findfm, with the lock each takes and the check and readiness bits the form engine needs.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "kit/core/error.h"
#include "kit/core/memory.h"
#include "kit/dialogs/dialogs.h"
#include "kit/dialogs/dl_build.h"
#include "kit/dialogs/dl_read.h"
#include "kit/display/video.h"
#include "kit/display/window.h"

namespace {

// Form options.
constexpr std::int32_t OPT_HBAR = 0x0001;
constexpr std::int32_t OPT_VBAR = 0x0002;
constexpr std::int32_t OPT_VSCREEN = 0x0200;
constexpr std::int32_t OPT_MARKED_TEXT = 0x0800;
constexpr std::int32_t OPT_MESSAGE = 0x2000;
// The engine's own state bits, never taken from a stored flag word.
constexpr std::uint32_t ENGINE_STATE = FM_PREPARED | FM_FROM_LIBRARY | FM_DISPLAYED | FM_CHANGED |
                                       FM_REPLACE | FM_CHECKED | FM_INSERT | FM_ATTENTION |
                                       FM_BG_DRAWN | FM_NONE_ENTERED;

// The text pool's room for the library path: 81 bytes, or the whole path when it is longer.
std::size_t path_room(const LbHandle* lib) {
    return std::max<std::size_t>(81, std::strlen(lib->path) + 1);
}

// The load going on: _lobjget finds it through the object it builds.
DlLoad* current = nullptr;

struct Lock {
    LbHandle* lib;
    bool taken = false;
    // Takes the lock when the library is not read-only and the handle does not hold it.
    bool take(std::int16_t* status) {
        if ((lib->access & (LB_READ_ONLY | LB_HOLDS_LOCK)) || !lb_locking) return true;
        if (!lb_lock(lib, status)) return false;
        taken = true;
        return true;
    }
    // Releases a lock this call took; false when that fails.
    bool release(std::int16_t* status) {
        if (!taken) return true;
        taken = false;
        return lb_unlock(lib, status) != 0;
    }
};

DlNode* node_of(LbHandle* lib) {
    return lib ? dl_node_of(lib->path) : nullptr;
}

// Everything a failed load built goes; TW_ERR stays as it was.
void discard(Form* obj) {
    if (!obj) return;
    const std::int16_t keep = TW_ERR;
    obj->flags |= FM_FROM_LIBRARY; // the pools, names and the node reference go with it
    fm_free(obj);
    TW_ERR = keep;
}

// Steps 4-9: the object from the records before its items.
Form* create(DlLoad* load, const DlObject& o) {
    const DlRec& g = o.geometry;
    const DlRec& f = o.form;
    const std::int32_t options = f.num("object_options");
    const bool vscreen = options & OPT_VSCREEN;
    const std::int32_t opt = load->kind == DL_FORM ? -1 : 0;
    Form* obj = fm_def(
        opt, opt, g.num("top_row"), g.num("left_col"), g.num("bottom_row") - g.num("top_row") + 1,
        g.num("right_col") - g.num("left_col") + 1, static_cast<std::uint8_t>(g.num("text_attr")),
        dl_frame(g.num("border_style")), vscreen ? g.num("virtual_rows") : 0,
        vscreen ? g.num("virtual_cols") : 0);
    if (!obj) return nullptr;
    load->obj = obj;
    Window* w = obj->window;
    if (vscreen) {
        // How the origin of the virtual screen moves to show an item.
        obj->hscroll = static_cast<std::int16_t>(f.num("f10"));
        obj->vscroll = static_cast<std::int16_t>(f.num("f11"));
        if (options & OPT_HBAR) w->flags |= WN_HBAR;
        if (options & OPT_VBAR) w->flags |= WN_VBAR;
    }
    DlNode* node = node_of(load->lib);
    if (node) {
        ++node->use;
        obj->library = node;
        w->attr_map = node->attrs;
    }
    if (vscreen) wn_clr(w);

    const std::int32_t text_size = std::max(f.num("text_pool_size"), 0);
    const std::int32_t name_size = std::max(f.num("routine_pool_size"), 0);
    obj->text_pool =
        static_cast<char*>(mem_get(static_cast<std::size_t>(text_size) + path_room(load->lib)));
    if (!obj->text_pool) return nullptr;
    load->text = {obj->text_pool, static_cast<std::size_t>(text_size), 0};
    if (name_size > 0) {
        obj->name_pool = static_cast<char*>(mem_get(static_cast<std::size_t>(name_size)));
        if (!obj->name_pool) return nullptr;
        load->names = {obj->name_pool, static_cast<std::size_t>(name_size), 0};
    }

    // The engine's own state bits are never taken from a file: a stored "prepared" bit
    // would make fm_free keep the routine names it must release.
    std::uint32_t flags = static_cast<std::uint32_t>(f.num("object_flags")) & ~ENGINE_STATE;
    if (flags & FM_WRAP) flags &= ~FM_LEAVE_AT_END;
    obj->flags = flags | (obj->flags & (MN_PLACE | MN_FIT | MN_VSIZE));
    obj->mark =
        static_cast<std::int16_t>(load->kind == DL_MENU ? f.num("f4") : f.num("formcall_value"));
    obj->check |= FM_CK_BOUND; // until a routine name is kept
    const char *name, *help, *title;
    auto keep = [](DlPool& pool, std::string_view t, bool marked, const char** out) {
        if (pool.put(t, marked, out)) return true;
        TW_ERR = TWE_FORMAT;
        return false;
    };
    if (!keep(load->text, f.text("object_name"), false, &name) ||
        !keep(load->text, f.text("object_text"), options & OPT_MARKED_TEXT, &help) ||
        !keep(load->text, f.text("window_title"), false, &title))
        return nullptr;
    obj->name = name;
    obj->help = help;
    w->title = title;
    w->border_attr = static_cast<std::uint8_t>(g.num("border_attr"));
    w->title_attr = static_cast<std::uint8_t>(g.num("title_attr"));
    w->title_pos = static_cast<std::int16_t>(g.num("title_pos"));

    const int routines = load->kind == DL_FORM ? FM_ROUTINES : 3;
    static const char* const fields[FM_ROUTINES] = {"routine_1", "routine_2", "routine_3",
                                                    "routine_4"};
    bool any = false;
    for (int i = 0; i < routines; ++i)
        any = any || !f.text(fields[i]).empty();
    if (any) {
        obj->routine_names = static_cast<char**>(mem_get(sizeof(char*) * FM_ROUTINES));
        if (!obj->routine_names) return nullptr;
        for (int i = 0; i < routines; ++i) {
            const char* kept;
            if (!keep(load->names, f.text(fields[i]), false, &kept)) return nullptr;
            obj->routine_names[i] = const_cast<char*>(kept);
        }
        obj->check &= static_cast<std::uint8_t>(~FM_CK_BOUND);
    }
    if (load->kind == DL_FORM) {
        const char *next, *prev;
        if (!keep(load->text, f.text("linked_form_1"), false, &next) ||
            !keep(load->text, f.text("linked_form_2"), false, &prev))
            return nullptr;
        obj->next_name = next;
        obj->prev_name = prev;
    }

    if (options & OPT_MESSAGE) {
        const DlRec& m = o.message;
        int row = m.num("row");
        if (row < 0) row += vid_screen.rows;
        if (m.num("height") < 1 || m.num("width") < 1 || row < 0) {
            TW_ERR = TWE_FORMAT;
            return nullptr;
        }
        const char* mtitle;
        if (!keep(load->text, m.text("title"), false, &mtitle)) return nullptr;
        Window* mw =
            wn_def(row, m.num("col"), m.num("height"), m.num("width"),
                   dl_frame(m.num("border_style")), static_cast<std::uint8_t>(m.num("text_attr")));
        if (!mw) return nullptr;
        obj->message = mw;
        mw->attr_map = w->attr_map;
        mw->border_attr = static_cast<std::uint8_t>(m.num("border_attr"));
        mw->title_attr = static_cast<std::uint8_t>(m.num("title_attr"));
        mw->title = mtitle;
        mw->title_pos = static_cast<std::int16_t>(m.num("title_pos"));
    }
    return obj;
}

// Labels are found by item identifier among the object's texts once all are loaded.
void attach_labels(DlLoad* load) {
    for (const DlLoad::Label& l : load->labels)
        for (TextItem* t : load->texts)
            if (t->ident == l.id) {
                l.field->label = t;
                break;
            }
}

// Reads one item with its children and builds it into the load's object. The status is the
// library status of a failed read, 0 when the read succeeded and a build failed.
int load_item(DlLoad* load, std::int16_t* status, std::int16_t* counter) {
    DlItem item;
    if (!dl_read_item(load->lib, load->edition, 0, counter, &item, status)) return 0;
    *status = LB_OK;
    return dl_build_item(load, load->obj, item);
}

void report_item_failure(std::int16_t* status) {
    if (TW_ERR) {
        *status = TW_ERR == TWE_NOMEM ? TWE_NOMEM : TWE_FORMAT;
    } else if (*status != LB_OK) {
        TW_ERR = static_cast<std::int16_t>(lb_errmap(*status));
    }
    if (!TW_ERR) TW_ERR = TWE_FORMAT;
    kit_report("_lobjget");
}

// Walks every data field of the object and of its scroll regions.
template <class F> void each_field(Form* form, F&& fn) {
    for (KitNode* n = form->items->next; n != form->items; n = n->next) {
        if (fm_tag_is(n->data, "DF"))
            fn(form, static_cast<DataField*>(n->data));
        else if (fm_tag_is(n->data, "FR"))
            each_field(static_cast<Form*>(n->data), fn);
    }
}

} // namespace

int _lobjget(Form* obj, LbHandle* lib, std::int16_t* status, std::int16_t* counter) {
    if (!current || current->obj != obj || current->lib != lib) {
        *status = LB_OK;
        TW_ERR = TWE_FORMAT;
        kit_report("_lobjget");
        return 0;
    }
    const std::int16_t before = TW_ERR;
    TW_ERR = 0; // judged by this call's own steps
    if (load_item(current, status, counter)) {
        TW_ERR = before;
        return 1;
    }
    report_item_failure(status);
    return 0;
}

Form* _lfmget(int kind, LbHandle* lib, const char* name) {
    const std::int16_t before = TW_ERR;
    TW_ERR = 0;
    std::int16_t status = LB_OK;
    DlLoad load;
    load.kind = kind;
    load.lib = lib;
    Lock lock{lib};
    Form* obj = nullptr;
    bool ok = lib && lib->stream && lock.take(&status);
    std::uint16_t entry_flags;
    std::int32_t length;
    if (ok) {
        load.edition = lb_edition(lib, &status);
        ok = lb_seekobj(&status, lib, &entry_flags, &length, "", name);
    }
    DlObject head;
    head.edition = load.edition;
    ok = ok && dl_read_head(lib, &head, &status);
    if (ok) {
        status = LB_OK;
        obj = create(&load, head);
        ok = obj != nullptr;
        if (!ok && !load.obj && !TW_ERR) TW_ERR = TWE_NOMEM;
        if (!ok) obj = load.obj;
    }
    if (ok) {
        DlLoad* outer = current;
        current = &load;
        std::int16_t counter = static_cast<std::int16_t>(head.form.num("item_count"));
        while (ok && counter > 0)
            ok = _lobjget(obj, lib, &status, &counter) != 0;
        current = outer;
        if (ok) status = LB_OK;
    }
    DlRec trailer;
    ok = ok && dl_read_rec(lib, load.edition, LB_K_TRAILER, &trailer, &status);
    if (ok) {
        // The library path lives in the room reserved behind the pool (the whole path).
        char* path = obj->text_pool + load.text.size;
        std::memcpy(path, lib->path, std::strlen(lib->path) + 1);
        obj->lib_path = path;
        attach_labels(&load);
        obj->flags |= FM_FROM_LIBRARY; // complete: every item counted was loaded
    }
    std::int16_t unlock_status = LB_OK;
    if (!lock.release(&unlock_status) && ok) {
        ok = false;
        status = unlock_status;
    }
    if (ok) {
        TW_ERR = before;
        return obj;
    }
    if (status != LB_OK && !TW_ERR) TW_ERR = static_cast<std::int16_t>(lb_errmap(status));
    if (!TW_ERR) TW_ERR = TWE_FORMAT;
    discard(obj ? obj : load.obj);
    kit_report("_lfmget");
    return nullptr;
}

Form* dl_fmget(const char* name, void* record, std::size_t record_size, const DlRoutine* routines,
               MemFile* choices, LbHandle* lib, const DlBinding* binding) {
    Form* form = _lfmget(DL_FORM, lib, name);
    if (!form) return nullptr;
    if (record || binding) dl_bind_record(form, record, record_size, binding);
    if (routines) dl_bind_routines(form, routines);
    if (choices) dl_attach_choices(form, choices);
    return form;
}

void dl_attach_choices(Form* form, MemFile* mf) {
    each_field(form, [mf](Form*, DataField* f) {
        if (!f->head.choice) return;
        f->head.choice->window->data = mf;
        f->head.readiness |= IT_RD_MEMFILE;
    });
    form->check |= FM_CK_CHOICES;
}

namespace {

// The walk of dl_mnget over a menu's items; `ancestors` holds the menus being loaded.
Form* menu_get(int mode, LbHandle* lib, const DlFormEntry* forms, const DlRoutine* routines,
               const char* name, std::vector<std::string>* ancestors) {
    const std::int16_t before = TW_ERR;
    TW_ERR = 0;
    std::int16_t status = LB_OK;
    Lock lock{lib};
    Form* menu = nullptr;
    bool ok = lib != nullptr;
    if (ok && std::find(ancestors->begin(), ancestors->end(), name) != ancestors->end()) {
        TW_ERR = TWE_FORMAT; // a menu naming itself or an ancestor
        ok = false;
    }
    if (ok && !lock.take(&status)) {
        TW_ERR = static_cast<std::int16_t>(lb_errmap(status));
        ok = false;
    }
    if (ok) {
        menu = _lfmget(DL_MENU, lib, name);
        ok = menu != nullptr;
    }
    if (ok) {
        menu->check |= FM_CK_VARS | FM_CK_CHOICES;
        if (routines) dl_bind_routines(menu, routines);
        ancestors->push_back(name ? name : "");
        for (KitNode* n = menu->items->next; ok && n != menu->items; n = n->next) {
            if (!fm_tag_is(n->data, "MN")) continue;
            auto* it = static_cast<MenuItem*>(n->data);
            if (!it->target_name || !*it->target_name) continue;
            const bool calls_form = it->item_flags & MN_ITEM_CALLS_FORM;
            Form* sub = nullptr;
            bool found_loaded = false;
            if (forms && calls_form) {
                // A form found already loaded gains one more holder: freeing the items that
                // hold it frees it once, with the last of them.
                found_loaded = fm_find(it->target_name) != nullptr;
                sub = _findfm(it->target_name, forms, lib);
            } else if (mode == DL_TREE && !calls_form) {
                sub = menu_get(DL_TREE, lib, forms, routines, it->target_name, ancestors);
                if (sub) sub->check |= FM_CK_ON_DEMAND;
            } else {
                continue;
            }
            if (!sub) {
                ok = false;
                break;
            }
            it->sub = sub;
            it->head.readiness |= IT_RD_OBJECT | IT_RD_LOADED;
            if (found_loaded && (sub->check & FM_CK_ON_DEMAND) && sub->shared < INT16_MAX)
                ++sub->shared;
        }
        ancestors->pop_back();
        if (ok) {
            if (mode == DL_TREE) menu->check |= FM_CK_TREE;
            if (forms) menu->check |= FM_CK_LINKED;
        }
    }
    std::int16_t unlock_status = LB_OK;
    if (!lock.release(&unlock_status) && ok) {
        TW_ERR = static_cast<std::int16_t>(lb_errmap(unlock_status));
        ok = false;
    }
    if (ok) {
        TW_ERR = before;
        return menu;
    }
    if (!TW_ERR) TW_ERR = TWE_FORMAT;
    discard(menu);
    kit_report("dl_mnget");
    return nullptr;
}

} // namespace

Form* dl_mnget(int mode, LbHandle* lib, const DlFormEntry* forms, const DlRoutine* routines,
               const char* name) {
    std::vector<std::string> ancestors;
    return menu_get(mode, lib, forms, routines, name, &ancestors);
}

namespace {

const DlFormEntry* entry_of(const DlFormEntry* forms, const char* name) {
    for (const DlFormEntry* e = forms; e && e->name; ++e)
        if (std::strcmp(e->name, name) == 0) return e;
    return nullptr;
}

// Forms being loaded by _findfm, for the check of linked forms naming each other.
std::vector<std::string> loading;

} // namespace

Form* _findfm(const char* name, const DlFormEntry* forms, LbHandle* lib) {
    const DlFormEntry* e = name ? entry_of(forms, name) : nullptr;
    if (!e) {
        TW_ERR = TWE_FORM_NOT_FOUND;
        kit_report("_findfm");
        return nullptr;
    }
    if (Form* loaded = fm_find(name)) return loaded;
    if (std::find(loading.begin(), loading.end(), name) != loading.end()) return nullptr;
    Form* form =
        dl_fmget(name, e->record, e->record_size, e->routines, e->choices, lib, e->binding);
    if (!form) {
        kit_report("_findfm");
        return nullptr;
    }
    form->check |= FM_CK_ON_DEMAND;
    loading.push_back(name);
    bool ok = true;
    for (const char* linked : {form->next_name, form->prev_name}) {
        if (!ok || !linked || !*linked) continue;
        // A form already loaded or being loaded is linked, not loaded again.
        if (fm_find(linked) || std::find(loading.begin(), loading.end(), linked) != loading.end())
            continue;
        ok = _findfm(linked, forms, lib) != nullptr;
    }
    loading.pop_back();
    if (!ok) {
        const std::int16_t keep = TW_ERR;
        fm_free(form);
        TW_ERR = keep;
        if (!TW_ERR) TW_ERR = TWE_FORMAT;
        kit_report("_findfm");
        return nullptr;
    }
    return form;
}
