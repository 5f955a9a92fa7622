// The menu key table (kit table 6): item movement, closing pull-downs, Esc, Enter with the
// item action protocol, letter selection.
#include <algorithm>
#include <cstring>
#include <iterator>

#include "kit/core/hooks.h"
#include "kit/display/video.h"
#include "kit/forms/menu.h"
#include "kit/platform/keys.h"

namespace {

namespace key = plat::key;

void error_tone() {
    snd_tone(snd_error_tone.duration, snd_error_tone.freq);
}

void close_menu(Form* m) {
    fm_cmd(m, FM_EXIT);
}

MenuItem* current_item(Form* menu) {
    void* item = fm_current(menu);
    return fm_tag_is(item, "MN") ? static_cast<MenuItem*>(item) : nullptr;
}

// Redraws every item of a menu whose check marks may have changed, the current one as the bar.
void redraw_items(Form* menu) {
    for (int i = 0; i < menu->count; ++i) {
        if (!fm_tag_is(menu->active[i], "MN")) continue;
        auto* it = static_cast<MenuItem*>(menu->active[i]);
        std::uint8_t attr = (it->head.options & IT_SKIP) ? it->head.skip_attr : it->head.attr;
        if (i == menu->current) attr = it->head.active_attr;
        mn_draw_item(menu, it, attr);
    }
}

// Left and Right: pull-downs close upwards, then the menu reached moves by one item.
int sideways(Form* menu, int command) {
    Form* m = menu;
    while ((m->flags & MN_PULLDOWN) && m->parent) {
        close_menu(m);
        m = m->parent;
    }
    fm_cmd(m, command);
    return 1;
}

int k_first(Form* m) {
    fm_cmd(m, FM_FIRST);
    return 1;
}
int k_last(Form* m) {
    fm_cmd(m, FM_LAST);
    return 1;
}
int k_left(Form* m) {
    return sideways(m, FM_PREV);
}
int k_right(Form* m) {
    return sideways(m, FM_NEXT);
}
int k_up(Form* m) {
    fm_move_vertical(m, -1);
    return 1;
}
int k_down(Form* m) {
    fm_move_vertical(m, +1);
    return 1;
}

int k_esc(Form* menu) {
    // A pull-down without a parent form has no other way out: Esc closes it too.
    if (menu->parent || (menu->flags & (MN_ESC_CLOSES | MN_PULLDOWN))) close_menu(menu);
    for (Form* m = menu; m->flags & MN_PULLDOWN;) {
        Form* p = m->parent;
        if (!p) break;
        if (!((p->flags & MN_PULLDOWN) || (!p->parent && (p->flags & MN_ESC_CLOSES)))) break;
        close_menu(p);
        m = p;
    }
    return 1;
}

int k_enter(Form* menu) {
    MenuItem* item = current_item(menu);
    FormHook action = item ? item->action : nullptr;
    // An item without an action that has a sub-menu opens it.
    if (!action && item && item->sub) action = mn_menucall;
    if (!action) {
        error_tone();
        return 1;
    }
    const int result = action(menu);
    if (result == MN_FAIL) return 0;
    cur_set(vid_screen.rows, 0);
    Form* m = menu;
    if (result == MN_CLOSE_INNER) {
        for (; m && m->parent; m = m->parent)
            close_menu(m);
    } else if (result == MN_CLOSE_ALL) {
        for (; m; m = m->parent)
            close_menu(m);
    } else if (result > 0) {
        for (int n = 0; n < result && m && m->parent; ++n, m = m->parent)
            close_menu(m);
    }
    return 1;
}

int item_letter(const MenuItem* it) {
    if (!it->text || it->letter < 0 || it->letter >= static_cast<int>(std::strlen(it->text)))
        return -1;
    return ch_lower(static_cast<unsigned char>(it->text[it->letter]));
}

int k_letter(Form* menu) {
    const int code = kb_last_key;
    if (code <= 0 || !(menu->flags & MN_LETTERS) || menu->count <= 0) {
        error_tone();
        return 1;
    }
    const int want = ch_lower(code);
    const int count = menu->count;
    const int start = menu->current;
    // From the item after the current one; with wrap-around the current one comes last.
    const int span = (menu->flags & FM_WRAP) ? count : count - 1 - start;
    for (int n = 1; n <= span; ++n) {
        const int i = (start + n) % count;
        if (!fm_tag_is(menu->active[i], "MN")) continue;
        auto* it = static_cast<MenuItem*>(menu->active[i]);
        if ((it->head.options & IT_SKIP) || item_letter(it) != want) continue;
        // The current item itself is chosen where it is (a move by 0 would go on to the next).
        if (i == start) return (menu->flags & MN_LETTER_MOVES) ? 1 : k_enter(menu);
        fm_cmd(menu, i);
        if (!(menu->flags & MN_LETTER_MOVES)) it->head.options |= IT_PENDING_ENTER;
        return 1;
    }
    error_tone();
    return 1;
}

const KeyEntry MENU_KEYS[] = {
    {key::CTRL_HOME, k_first}, {key::CTRL_END, k_last}, {key::LEFT, k_left}, {key::RIGHT, k_right},
    {key::UP, k_up},           {key::DOWN, k_down},     {key::ESC, k_esc},   {key::ENTER, k_enter},
    {KEY_DEFAULT, k_letter},   {KEY_FREE, nullptr},     {KEY_FREE, nullptr}, {KEY_END, nullptr},
};

} // namespace

KeyEntry menu_key_table[std::size(MENU_KEYS)];

namespace {
void copy_shipped() {
    std::copy(std::begin(MENU_KEYS), std::end(MENU_KEYS), menu_key_table);
}
const int menu_keys_ready = (copy_shipped(), 0);
} // namespace

void mn_before_key(Form* form) {
    if (form->kind == FM_KIND_MENU && (form->flags & FM_CHANGED)) redraw_items(form);
}

void mn_keys_reset() {
    copy_shipped();
    kit_keytables[KT_MENU] = menu_key_table;
}

void mn_install() {
    if (!kit_keytables[KT_MENU]) kit_keytables[KT_MENU] = menu_key_table;
    kit_on_reset(mn_keys_reset);
    static const struct {
        KeyHandler handler;
        const char* name;
    } names[] = {{k_first, "first item"},
                 {k_last, "last item"},
                 {k_left, "close pull-downs, previous item"},
                 {k_right, "close pull-downs, next item"},
                 {k_up, "previous or nearest item above"},
                 {k_down, "next or nearest item below"},
                 {k_esc, "close menus"},
                 {k_enter, "choose the item"},
                 {k_letter, "letter selection"}};
    for (const auto& n : names)
        key_name_handler(n.handler, n.name);
    fm_set_ops(&mn_ops);
}
