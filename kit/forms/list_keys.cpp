// The list key table (kit table 4): bar movement, paging, choosing, cancelling, letter search.
#include "kit/forms/list_keys.h"

#include <algorithm>
#include <iterator>

#include "kit/core/hooks.h"
#include "kit/display/video.h"
#include "kit/forms/list.h"
#include "kit/memfile/memfile.h"
#include "kit/platform/keys.h"

namespace {

using namespace ls_detail;
namespace key = plat::key;

constexpr std::int16_t LS_CHOSEN = 32001, LS_CANCELLED = 32002;

ListObj* as_list(Form* object) {
    return reinterpret_cast<ListObj*>(object);
}

int height(const ListObj* list) {
    return list->win.bottom - list->win.top + 1;
}

int current(const ListObj* list) {
    return list->win.org_row + list->win.cur_row;
}

void error_tone() {
    snd_tone(snd_error_tone.duration, snd_error_tone.freq);
}

// One row up or down; at an end the bar wraps with LS_WRAP, else the error tone.
int step_bar(ListObj* list, int delta) {
    const int count = row_count(list);
    if (count <= 0) return 1;
    int row = current(list) + delta;
    if (row < 0 || row >= count) {
        if (!(list->options & LS_WRAP)) {
            error_tone();
            return 1;
        }
        row = row < 0 ? count - 1 : 0;
    }
    move_to(list, row);
    return 1;
}

// A page: the origin moves by the window height less one row, the bar keeps its window row
// where the rows allow. At the last (first) page the bar goes to the last (first) row.
int page(ListObj* list, int direction) {
    const int count = row_count(list);
    if (count <= 0) return 1;
    Window* w = &list->win;
    const int by = std::max(height(list) - 1, 1);
    const int last_origin = std::max(first_index(list), last_index(list) - height(list) + 1);
    int origin = std::clamp(w->org_row + direction * by, first_index(list), last_origin);
    if (origin == w->org_row) {
        move_to(list, direction > 0 ? count - 1 : 0);
        return 1;
    }
    const int row = std::clamp(origin + w->cur_row, 0, count - 1);
    // A window of one row cannot show a marker row and the bar together: the bar's row wins.
    origin = std::clamp(origin, row - std::max(height(list), 1) + 1, row);
    w->org_row = static_cast<std::int16_t>(origin);
    w->cur_row = static_cast<std::int16_t>(row - origin);
    return 1;
}

int k_up(Form* o) {
    return step_bar(as_list(o), -1);
}
int k_down(Form* o) {
    return step_bar(as_list(o), +1);
}
int k_pgup(Form* o) {
    return page(as_list(o), -1);
}
int k_pgdn(Form* o) {
    return page(as_list(o), +1);
}
int k_home(Form* o) {
    move_to(as_list(o), 0);
    return 1;
}
int k_end(Form* o) {
    ListObj* list = as_list(o);
    move_to(list, row_count(list) - 1);
    return 1;
}
int k_enter(Form* o) {
    ListObj* list = as_list(o);
    if (row_count(list) <= 0) {
        error_tone(); // nothing to choose
        return 1;
    }
    list->status = LS_CHOSEN;
    return 1;
}
int k_esc(Form* o) {
    as_list(o)->status = LS_CANCELLED;
    return 1;
}

} // namespace

int ls_search_key(ListObj* list, int code) {
    if (!(list->options & LS_SEARCH) || code <= 0 || code > 255) {
        error_tone();
        return 1;
    }
    const int count = row_count(list);
    MemFile* mf = ls_memfile(list);
    const int want = ch_lower(code);
    const int start = current(list);
    // From the row after the bar to the end, then (with wrap) from the first row up to and
    // including the bar's own row.
    const int span = (list->options & LS_WRAP) ? count : count - 1 - start;
    for (int n = 1; n <= span; ++n) {
        const int row = (start + n) % count;
        const char* text = mf_row(static_cast<std::int16_t>(row), mf);
        if (text && text[0] && ch_lower(static_cast<unsigned char>(text[0])) == want) {
            move_to(list, row);
            if (!(list->options & LS_LETTER_MOVES)) list->status = LS_CHOSEN;
            return 1;
        }
    }
    error_tone();
    return 1;
}

namespace {
int k_default(Form* o) {
    return ls_search_key(as_list(o), kb_last_key);
}
} // namespace

int list_key(ListObj* list, int key) {
    Form* as_form = reinterpret_cast<Form*>(list);
    int r = key_run(key, as_form, kit_keytables[KT_APP]);
    if (r == -1)
        r = key_run(key, as_form, kit_keytables[KT_LIST] ? kit_keytables[KT_LIST] : list_key_table);
    return r;
}

namespace {
const KeyEntry LIST_KEYS[] = {
    {key::UP, k_up},          {key::DOWN, k_down}, {key::PGUP, k_pgup},   {key::PGDN, k_pgdn},
    {key::HOME, k_home},      {key::END, k_end},   {key::ENTER, k_enter}, {key::ESC, k_esc},
    {KEY_DEFAULT, k_default}, {KEY_FREE, nullptr}, {KEY_FREE, nullptr},   {KEY_END, nullptr},
};
void copy_shipped() {
    std::copy(std::begin(LIST_KEYS), std::end(LIST_KEYS), list_key_table);
}
} // namespace

KeyEntry list_key_table[std::size(LIST_KEYS)];

namespace {
const int list_keys_ready = (copy_shipped(), 0);
}

void ls_keys_reset() {
    copy_shipped();
    kit_keytables[KT_LIST] = list_key_table;
}

void ls_install() {
    if (!kit_keytables[KT_LIST]) kit_keytables[KT_LIST] = list_key_table;
    kit_on_reset(ls_keys_reset);
    static const struct {
        KeyHandler handler;
        const char* name;
    } names[] = {{k_up, "bar up"},      {k_down, "bar down"},  {k_pgup, "page up"},
                 {k_pgdn, "page down"}, {k_home, "first row"}, {k_end, "last row"},
                 {k_enter, "choose"},   {k_esc, "cancel"},     {k_default, "letter search"}};
    for (const auto& n : names)
        key_name_handler(n.handler, n.name);
}
