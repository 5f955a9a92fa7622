// Preparing, building, drawing, removing and freeing forms.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "kit/core/error_codes.h"
#include "kit/forms/field.h"
#include "kit/forms/form.h"

namespace {

// The forms of a chain, first to last, each once (a ring stops where it started).
std::vector<Form*> chain_of(Form* form) {
    // Walks back through prev_form to the head, then forward through next_form. Both walks stop at
    // a form already collected, so a ring such as A, B, A gives A and B once each.
    std::vector<Form*> seen;
    Form* first = form;
    seen.push_back(form);
    for (Form* p = form->prev_form; p && std::find(seen.begin(), seen.end(), p) == seen.end();
         p = p->prev_form) {
        seen.push_back(p);
        first = p;
    }
    std::vector<Form*> chain;
    for (Form* f = first; f && std::find(chain.begin(), chain.end(), f) == chain.end();
         f = f->next_form)
        chain.push_back(f);
    // Links need not be mutual. If the form's prev_form is B but B's next_form leads to C, the
    // forward walk yields B and C only, and the form itself is added here.
    if (std::find(chain.begin(), chain.end(), form) == chain.end()) chain.push_back(form);
    return chain;
}

// The list is circular with its head as end mark, so an empty list calls nothing. The step to the
// next node happens after fn returns, so fn must not remove the node it is given.
template <class F> void each_item(Form* form, F fn) {
    for (KitNode* node = form->items->next; node != form->items; node = node->next)
        fn(node->data);
}

void draw_background(Form* form) {
    Window* w = form->window;
    // Items of a region are placed relative to its top and left inside the window; other kinds
    // count from 0, 0.
    const int r0 = form->kind == FM_KIND_REGION ? form->top : 0;
    const int c0 = form->kind == FM_KIND_REGION ? form->left : 0;
    for (KitNode* node = form->background->next; node != form->background; node = node->next) {
        void* item = node->data;
        if (fm_tag_is(item, "TX")) {
            auto* t = static_cast<TextItem*>(item);
            std::string text(t->text);
            // Pads only: a 3-character text with length 5 gets two blanks, while a text longer
            // than its length is written whole.
            if (static_cast<int>(text.size()) < t->length)
                text.resize(static_cast<std::size_t>(t->length), ' ');
            wn_putsat(w, r0 + t->row, c0 + t->col, t->attr, 2, text.c_str());
        } else if (fm_tag_is(item, "BO")) {
            auto* b = static_cast<BoxItem*>(item);
            wn_box(w, r0 + b->row, c0 + b->col, b->height, b->width, b->border, b->attr);
        } else if (fm_tag_is(item, "LI")) {
            auto* l = static_cast<LineItem*>(item);
            wn_line(w, r0 + l->row, c0 + l->col, l->length, l->border, l->attr, l->line_flags);
        } else if (fm_tag_is(item, "FL")) {
            auto* f = static_cast<FillItem*>(item);
            for (int r = 0; r < f->height; ++r)
                wn_fill(w, r0 + f->row + r, c0 + f->col, f->ch, f->op, f->width, f->attr);
        }
    }
}

// Recurses into nested regions, which carry names of their own and have no ItemHead. Clearing each
// pointer after freeing leaves nothing stale behind.
void release_routine_names(Form* form) {
    mem_free(form->name_pool);
    form->name_pool = nullptr;
    mem_free(form->routine_names);
    form->routine_names = nullptr;
    each_item(form, [](void* item) {
        if (ItemHead* h = item_head(item)) {
            mem_free(h->routine_names);
            h->routine_names = nullptr;
        } else if (fm_tag_is(item, "FR")) {
            release_routine_names(static_cast<Form*>(item));
        }
    });
}

// Other forms must not keep pointing at a form that is freed.
void forget_links_to(Form* gone) {
    for (Form* f = fm_list; f; f = f->next_in_list) {
        if (f->prev_form == gone) f->prev_form = nullptr;
        if (f->next_form == gone) f->next_form = nullptr;
        if (f->parent == gone) f->parent = nullptr;
        if (f->sub == gone) f->sub = nullptr;
    }
}

} // namespace

void fm_item_check(Form* form) {
    if (form->check & FM_CK_DONE) return;
    // The bits start out set and each unready item clears the one it concerns, so a form without
    // items passes. FM_CK_DONE makes later calls return at once with the result kept.
    form->check |= FM_CK_LINKED | FM_CK_VARS | FM_CK_CHOICES | FM_CK_DONE;
    auto choice_ready = [form](void* item) {
        if (!fm_tag_is(item, "DF")) return;
        auto* f = static_cast<DataField*>(item);
        if (f->head.choice && !(f->head.readiness & IT_RD_MEMFILE)) form->check &= ~FM_CK_CHOICES;
    };
    each_item(form, [&](void* item) {
        if (fm_tag_is(item, "DF")) {
            if (!(static_cast<DataField*>(item)->head.readiness & IT_RD_BOUND))
                form->check &= ~FM_CK_VARS;
            choice_ready(item);
        } else if (fm_tag_is(item, "MN")) {
            auto* m = static_cast<MenuItem*>(item);
            if (m->target_name && *m->target_name && !(m->head.readiness & IT_RD_OBJECT))
                form->check &= ~FM_CK_LINKED;
        } else if (fm_tag_is(item, "FR")) {
            auto* region = static_cast<Form*>(item);
            if (!(region->check & FM_CK_LINKED)) form->check &= ~FM_CK_VARS;
            // A region's fields count toward the outer form: choice_ready captures form, so one
            // missing memory file inside a region clears the outer form's bit.
            each_item(region, choice_ready);
        }
    });
}

int fm_build(Form* form) {
    if (!form) return 0;
    // Drops an earlier build first, as the new block would otherwise overwrite its pointers.
    fm_unbuild(form);
    int count = 0;
    std::size_t buffers = 0;
    int scratch = form->scratch_size;
    each_item(form, [&](void* item) {
        ++count;
        if (!fm_tag_is(item, "DF")) return;
        auto* f = static_cast<DataField*>(item);
        // Must come before the sizes are added up, because the second pass lays out the buffers
        // with the same widths.
        fld_fit_width(f);
        buffers += static_cast<std::size_t>(f->head.width) + 1;
        if (f->toggle) {
            const FieldType* t = fld_type(f->head.type);
            const int vs = t ? t->value_size : 0, lt = t ? t->longest : 0;
            // Room for two strings side by side, each at least the field's width plus its
            // terminator. With width 10, value size 4 and longest 12 this is max(4, 11) + max(12,
            // 11) = 23 bytes.
            scratch = std::max(scratch,
                               std::max(vs, f->head.width + 1) + std::max(lt, f->head.width + 1));
        }
    });
    // One block holds the pointers, then the edit buffers. Three items, two of them data fields of
    // widths 10 and 5, need three pointers plus 11 + 6 bytes. An empty form still gets one slot,
    // so active is non-null once built, which fm_up relies on.
    const std::size_t pointers = sizeof(void*) * static_cast<std::size_t>(std::max(count, 1));
    auto* block = static_cast<unsigned char*>(mem_get(pointers + buffers));
    if (!block) return 0;
    form->active = reinterpret_cast<void**>(block);
    form->count = static_cast<std::int16_t>(count);
    char* text = reinterpret_cast<char*>(block + pointers);
    int i = 0;
    bool ok = true;
    each_item(form, [&](void* item) {
        // Slots follow list order, so an index into active is the item's place in cursor order.
        form->active[i++] = item;
        if (fm_tag_is(item, "DF")) {
            auto* f = static_cast<DataField*>(item);
            f->text = text;
            std::memset(text, ' ', static_cast<std::size_t>(f->head.width));
            text[f->head.width] = '\0';
            text += f->head.width + 1;
        } else if (const ItemOps* ops = fm_ops(item); ops && ops->build) {
            // After one failure the remaining items are still entered in active but no longer
            // built. The fm_unbuild below then visits every item, so an unbuild operation must
            // accept one whose build never ran.
            if (ok && !ops->build(form, item)) ok = false;
            if (fm_tag_is(item, "FR"))
                scratch = std::max<int>(scratch, static_cast<Form*>(item)->scratch_size);
        }
    });
    form->scratch_size = static_cast<std::int16_t>(scratch);
    // Allocated last, when the largest need of the fields, the regions and the preset size is
    // known. Menus get none.
    if (ok && form->kind != FM_KIND_MENU && scratch > 0) {
        form->scratch = static_cast<char*>(mem_get(static_cast<std::size_t>(scratch)));
        if (!form->scratch) ok = false;
    }
    if (!ok) {
        fm_unbuild(form);
        return 0;
    }
    return 1;
}

void fm_unbuild(Form* form) {
    if (!form) return;
    // The text pointers lead into the active block, so they are cleared along with it. fm_build
    // calls this on forms not built yet, too.
    each_item(form, [form](void* item) {
        if (fm_tag_is(item, "DF"))
            static_cast<DataField*>(item)->text = nullptr;
        else if (const ItemOps* ops = fm_ops(item); ops && ops->unbuild)
            ops->unbuild(form, item);
    });
    mem_free(form->active);
    form->active = nullptr;
    mem_free(form->scratch);
    form->scratch = nullptr;
}

void fm_draw(Form* form) {
    Window* w = form->window;
    const bool vscreen = (w->flags & WN_VSCREEN) && w->vscreen;
    // The flag is off while the items draw and restored afterwards, so a window that had it gets a
    // single refresh at the end.
    const std::uint32_t report = w->flags & WN_SHADOWBUF;
    w->flags &= ~static_cast<std::uint32_t>(WN_SHADOWBUF);
    // A virtual screen keeps its background between calls, so it is drawn there once. Otherwise it
    // is drawn each time, before the active items so that they end up on top.
    if (!vscreen || !(form->flags & FM_BG_DRAWN)) {
        draw_background(form);
        if (vscreen) form->flags |= FM_BG_DRAWN;
    }
    for (int i = 0; form->active && i < form->count; ++i) {
        void* item = form->active[i];
        if (const ItemOps* ops = fm_ops(item); ops && ops->draw) ops->draw(form, item);
    }
    w->flags |= report;
    if (report) wn_refresh(w, 0, 0, -1, -1);
}

int fm_up(Form* form) {
    if (!form) return 0;
    int result = 1;
    // A library form passes these tests once, on its first successful preparation. A failure
    // leaves FM_PREPARED off, so the next call tests again.
    if ((form->flags & FM_FROM_LIBRARY) && !(form->flags & FM_PREPARED)) {
        if (!(form->check & FM_CK_BOUND)) {
            TW_ERR = TWE_UNBOUND_ROUTINES;
            result = 0;
        } else {
            if (!(form->check & FM_CK_VARS)) fm_item_check(form);
            if (!(form->check & FM_CK_VARS)) {
                TW_ERR = TWE_UNBOUND_VARS;
                result = 0;
            } else {
                if (!(form->check & FM_CK_CHOICES)) fm_item_check(form);
                if (!(form->check & FM_CK_CHOICES)) {
                    TW_ERR = TWE_NO_CHOICE_FILE;
                    result = 0;
                }
            }
        }
        if (result) {
            Form* next = fm_find(form->next_name);
            Form* prev = fm_find(form->prev_name);
            // If neither name is found, links already set stay. If one is found, both are
            // replaced, and the missing neighbour becomes null. The neighbours are linked back so
            // that chain_of can walk both ways.
            if (next || prev) {
                form->next_form = next;
                form->prev_form = prev;
                if (next) next->prev_form = form;
                if (prev) prev->next_form = form;
            }
            release_routine_names(form);
            form->flags |= FM_PREPARED;
        }
    }
    if (result && !(form->flags & FM_DISPLAYED)) {
        // A prepared form keeps its build while it is down and is built only when active is null.
        // Other forms are built anew at each display, which blanks their edit buffers.
        if ((!(form->flags & FM_PREPARED) || !form->active) && !fm_build(form)) result = 0;
        if (result) {
            Window* w = form->window;
            // With a virtual screen the contents are drawn before the window appears; without one
            // the window must be up before anything can be drawn in it.
            if ((w->flags & WN_VSCREEN) && w->vscreen) {
                fm_draw(form);
                if (!w->display(w)) result = 0;
            } else if (!w->display(w)) {
                result = 0;
            } else {
                fm_draw(form);
            }
        }
        if (result) form->flags |= FM_DISPLAYED;
    }
    kit_report("fm_up");
    return result;
}

void fm_dn(Form* form) {
    if (!form) return;
    // Takes down every displayed form of the chain, not just the one passed.
    for (Form* f : chain_of(form)) {
        if (!(f->flags & FM_DISPLAYED)) continue;
        Window* w = f->window;
        const bool parent_closing =
            f->parent && (f->parent->status == FM_EXIT || f->parent->status == FM_QUIT);
        // Such a menu is marked down by hand, without calling remove: either its window is not up,
        // or its parent is exiting or quitting and MN_RESTORE is off.
        if (f->kind == FM_KIND_MENU &&
            (!(w->flags & WN_UP) || (!(f->flags & MN_RESTORE) && parent_closing))) {
            mem_free(w->saved);
            w->saved = nullptr;
            if (w->flags & WN_VSCREEN)
                w->flags &= ~static_cast<std::uint32_t>(WN_VSHOWN);
            else
                w->cur_row = w->cur_col = 0;
            w->flags &= ~static_cast<std::uint32_t>(WN_UP);
        } else {
            w->remove(w);
        }
        // Matches the build rule in fm_up: unprepared forms lose their build, prepared ones keep
        // it, and only their regions' displayed flags are cleared.
        if (!(f->flags & FM_PREPARED)) {
            fm_unbuild(f);
        } else {
            each_item(f, [](void* item) {
                if (fm_tag_is(item, "FR")) static_cast<Form*>(item)->flags &= ~FM_DISPLAYED;
            });
        }
        f->flags &= ~FM_DISPLAYED;
    }
}

void fm_free(Form* form) {
    if (!form) return;
    const bool region = form->kind == FM_KIND_REGION;
    if (!region) {
        // Leaves the list before the recursive frees below, so their forget_links_to never walks a
        // form being torn down.
        for (Form** p = &fm_list; *p; p = &(*p)->next_in_list)
            if (*p == form) {
                *p = form->next_in_list;
                break;
            }
        forget_links_to(form);
    }
    if (form->flags & FM_FROM_LIBRARY) {
        // A prepared form already gave its names back in fm_up.
        if (!(form->flags & FM_PREPARED)) release_routine_names(form);
        if (form->check & FM_CK_ON_DEMAND) {
            // Looked up just before each is freed: a form reached twice is freed once.
            Form* next = fm_find(form->next_name);
            // The comparison keeps a form that names itself as its neighbour from being freed
            // twice.
            if (next && next != form) fm_free(next);
            Form* prev = fm_find(form->prev_name);
            if (prev && prev != form) fm_free(prev);
        }
        if (fm_release_library) fm_release_library(form);
        mem_free(form->text_pool);
        form->text_pool = nullptr;
    }
    form->flags &= ~FM_PREPARED;
    // Has to run while the items still exist, since it visits each of them.
    fm_unbuild(form);
    while (form->items->next != form->items) {
        KitNode* node = form->items->next;
        // Release comes before kl_remove, which frees the node and the item with it.
        if (const ItemOps* ops = fm_ops(node->data); ops && ops->release)
            ops->release(form, node->data);
        kl_remove(node);
    }
    form->current = -1;
    form->count = 0;
    while (form->background->next != form->background)
        kl_remove(form->background->next);
    if (!region) {
        Window* w = form->window;
        // A window still up is removed before its virtual screen and buffers are freed.
        if (w->flags & WN_UP) w->remove(w);
        if (form->prompt->flags & WN_UP) form->prompt->remove(form->prompt);
        if ((w->flags & WN_VSCREEN) && w->vscreen) vs_free(w->vscreen);
        w->vscreen = nullptr;
        wn_free(w);
        wn_free(form->prompt);
    }
    // The list heads and both window records live in this block, so nothing may use them
    // afterwards.
    mem_free(form);
}
