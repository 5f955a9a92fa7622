// List windows over a memory-file section: definition, drawing, the bar, the run loop.
#include "kit/forms/list.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "kit/display/kit.h"
#include "kit/display/video.h"
#include "kit/forms/list_keys.h"
#include "kit/memfile/memfile.h"

namespace {

// Runs a scrolling pick list over one section of a memory file. ls_def builds the list and its
// window, ls_run selects the section and loops over keys, and ls_free releases both. The bar's
// place is shared state: org_row plus cur_row is its index in the section. Key handlers reached
// through list_key change these fields or the status, and ls_run then compares them with the old
// values and repaints. The ls_detail functions read whichever section is selected, so the
// selection must be made before they are called.
constexpr std::int16_t LS_RUNNING = 32000, LS_CHOSEN = 32001, LS_CANCELLED = 32002;
constexpr std::uint8_t LS_BAR_ATTR = 16;
constexpr int MSG_TOP = 11, MSG_BOTTOM = 12;

bool markers(const ListObj* list) {
    const MemFile* mf = ls_memfile(list);
    return mf && (mf->flags & MF_LIST_MARKERS);
}

int height(const ListObj* list) {
    return list->win.bottom - list->win.top + 1; // the window is kept in inner coordinates
}

int width(const ListObj* list) {
    return list->win.right - list->win.left + 1;
}

// The text a window row shows for index i of the section: a row, a marker row or nothing.
std::string row_text(const ListObj* list, int i) {
    MemFile* mf = ls_memfile(list);
    std::string text;
    if (markers(list) && i == -1) {
        text = kit_msg(MSG_TOP);
    } else if (markers(list) && i == ls_detail::row_count(list)) {
        text = kit_msg(MSG_BOTTOM);
    } else if (i >= 0 && i < ls_detail::row_count(list)) {
        const char* row = mf_row(static_cast<std::int16_t>(i), mf);
        const int from = list->win.org_col;
        // A row no longer than the column offset stays empty here and is padded with blanks below,
        // so the pointer never runs past the text.
        if (row && static_cast<int>(std::strlen(row)) > from) text = row + from;
    }
    // Exactly the window's width: a row neither wraps nor leaves old cells behind.
    text.resize(static_cast<std::size_t>(std::max(width(list), 0)), ' ');
    for (char& c : text)
        if (c == '\n' || c == '\t' || c == '\0') c = ' ';
    return text;
}

// Both draws and removes the bar: ls_run passes bar_attr for the first and text_attr for the
// second.
void paint_bar(ListObj* list, int window_row, std::uint8_t attr) {
    if (window_row < 0 || window_row >= height(list)) return;
    wn_fill(&list->win, window_row, 0, ' ', 4, list->width, attr);
}

// Saves and restores the memory file's selected section around a run.
class SectionKeeper {
  public:
    explicit SectionKeeper(MemFile* mf) : mf_(mf) {
        // Keeps its own copy of the name, so the restore does not depend on the memory file's
        // pointer; had_ tells "nothing selected" from an empty name.
        if (mf_ && mf_->keyword) saved_ = mf_->keyword, had_ = true;
    }
    ~SectionKeeper() {
        if (mf_) mf_kwdset(had_ ? saved_.c_str() : nullptr, mf_);
    }
    SectionKeeper(const SectionKeeper&) = delete;
    SectionKeeper& operator=(const SectionKeeper&) = delete;

  private:
    MemFile* mf_;
    std::string saved_;
    bool had_ = false;
};

} // namespace

MemFile* ls_memfile(const ListObj* list) {
    return static_cast<MemFile*>(list->win.data);
}

bool ls_section_size(ListObj* list, int* rows, int* longest) {
    MemFile* mf = ls_memfile(list);
    if (!mf) return false;
    SectionKeeper keep(mf);
    if (!mf_kwdset(list->section, mf)) return false;
    *rows = mf->sel_count;
    *longest = mf->sel_longest;
    return true;
}

// Reads up to `length` characters, so `text` must have that many; a negative length counts as 0.
// Case matters: "AB  " with length 4 finds a row "AB" but not "ab".
int ls_find_row(ListObj* list, const char* text, int length) {
    MemFile* mf = ls_memfile(list);
    if (!mf || !text) return -1;
    SectionKeeper keep(mf);
    if (!mf_kwdset(list->section, mf)) return -1;
    std::string want(text, static_cast<std::size_t>(std::max(length, 0)));
    // For an all-blank text find_last_not_of gives npos, and npos + 1 wraps to 0, so everything is
    // erased. A blank search text therefore finds nothing, even if the section has a blank row.
    want.erase(want.find_last_not_of(' ') + 1);
    if (want.empty()) return -1;
    for (int i = 0; i < mf->sel_count; ++i) {
        const char* row = mf_row(static_cast<std::int16_t>(i), mf);
        if (!row) continue;
        std::string r(row);
        r.erase(r.find_last_not_of(' ') + 1);
        if (r == want) return i;
    }
    return -1;
}

namespace ls_detail {

int row_count(const ListObj* list) {
    const MemFile* mf = ls_memfile(list);
    return mf ? mf->sel_count : 0;
}

int first_index(const ListObj* list) {
    return markers(list) ? -1 : 0;
}

// For an empty section this is -1 without markers and 0 with them, where index 0 is the bottom
// marker.
int last_index(const ListObj* list) {
    return markers(list) ? row_count(list) : row_count(list) - 1;
}

// With 10 rows and a height of 4 the last page starts at 6 without markers (rows 6 to 9) and at 7
// with them (7 to 10). A section shorter than the window gives the first index.
int last_origin(const ListObj* list) {
    return std::max(first_index(list), last_index(list) - height(list) + 1);
}

void draw(ListObj* list) {
    Window* w = &list->win;
    // cur_row is the bar's position, so it has to come through the drawing calls unchanged.
    const std::int16_t row = w->cur_row, col = w->cur_col;
    for (int r = 0; r < height(list); ++r)
        wn_putsat(w, r, 0, w->text_attr, 2, row_text(list, w->org_row + r).c_str());
    w->cur_row = row;
    w->cur_col = col;
}

// Changes org_row and cur_row but paints nothing; ls_run sees the difference and repaints.
void move_to(ListObj* list, int row) {
    const int count = row_count(list);
    if (count <= 0) return;
    row = std::clamp(row, 0, count - 1);
    Window* w = &list->win;
    const int h = height(list);
    const int step = std::max<int>(w->vstep, 1);
    // The marker row beside the first or last row comes into view with it.
    const int need_top = row == 0 ? first_index(list) : row;
    const int need_bottom = row == count - 1 ? last_index(list) : row;
    int origin = w->org_row;
    if (need_top < origin) origin = std::min(origin - step, need_top);
    // Example without markers: 20 rows, height 5, vstep 3, origin 0 and row 5 give max(0 + 3, 5 -
    // 5 + 1) = 3, so the bar lands on window row 2.
    if (need_bottom > origin + h - 1) origin = std::max(origin + step, need_bottom - h + 1);
    // A window too low for the row and its marker keeps the row.
    origin = std::clamp(origin, row - std::max(h, 1) + 1, row);
    origin = std::clamp(origin, first_index(list), last_origin(list));
    w->org_row = static_cast<std::int16_t>(origin);
    w->cur_row = static_cast<std::int16_t>(row - origin);
}

} // namespace ls_detail

ListObj* ls_def(int row, int col, int height, int width, MemFile* mf, const char* section,
                const std::uint8_t* border) {
    auto* list = static_cast<ListObj*>(mem_get(sizeof(ListObj)));
    if (!list) return nullptr;
    list->tag[0] = 'C';
    list->tag[1] = 'L';
    list->window = &list->win;
    wn_copy(&list->win, &wn_choice);
    // The template's save-under and sub-records stay the template's.
    list->win.saved = nullptr;
    list->win.image = nullptr;
    list->win.sbar = nullptr;
    list->win.shadow = nullptr;
    // A copied WN_UP would make ls_run skip wn_up and ls_free take down a window that was never
    // put up.
    list->win.flags &= ~static_cast<std::uint32_t>(WN_UP | WN_VSHOWN | WN_ALLOCATED);
    list->win.data = mf;
    list->win.org_row = static_cast<std::int16_t>(mf && (mf->flags & MF_LIST_MARKERS) ? -1 : 0);
    list->win.org_col = 0;
    // The border and section pointers are stored as they are, so what they point at must outlive
    // the list.
    list->win.border = border;
    list->section = section;
    wn_mov(&list->win, row, col, height, width);
    wn_inner(&list->win);
    list->width = static_cast<std::int16_t>(list->win.right - list->win.left + 1);
    list->bar_attr = LS_BAR_ATTR;
    list->status = LS_RUNNING;
    return list;
}

void ls_free(ListObj* list) {
    if (!list) return;
    if (list->win.flags & WN_UP) wn_dn(&list->win);
    wn_free(&list->win);
    mem_free(list);
}

int ls_run(int start_row, ListObj* list) {
    MemFile* mf = ls_memfile(list);
    if (!mf) return 0;
    // Lives until ls_run returns, as drawing and key handlers read the selected section
    // throughout; every return path then restores the former selection.
    SectionKeeper keep(mf);
    if (!mf_kwdset(list->section, mf)) return 0;
    int cursor_row = 0, cursor_col = 0;
    cur_get(&cursor_row, &cursor_col);
    cur_set(vid_screen.rows, 0);

    Window* w = &list->win;
    wn_inner(w);
    const int count = ls_detail::row_count(list);
    const int h = height(list);
    start_row = std::clamp(start_row, 0, std::max(count - 1, 0));
    if (start_row < w->org_row || start_row > w->org_row + h - 1) {
        // With 20 rows, no markers and height 5, start row 3 gives origin 0, row 17 gives 15 and
        // row 10 gives 10. A start row already in view keeps the old origin.
        int origin = start_row;
        if (start_row < h)
            origin = ls_detail::first_index(list);
        else if (start_row > ls_detail::last_index(list) - h)
            origin = ls_detail::last_origin(list);
        // The top marker may push the start row off the first page: then the page starts at
        // the first real row.
        origin = std::clamp(origin, start_row - std::max(h, 1) + 1, start_row);
        w->org_row = static_cast<std::int16_t>(origin);
    }
    // Needed even when the start row was in view: the origin may stem from a run over a longer
    // section.
    w->org_row = static_cast<std::int16_t>(
        std::clamp<int>(w->org_row, ls_detail::first_index(list), ls_detail::last_origin(list)));
    w->cur_row = static_cast<std::int16_t>(start_row - w->org_row);
    w->cur_col = 0;
    list->status = LS_RUNNING;
    list->chosen = static_cast<std::int16_t>(start_row);

    if (list->title) w->title = list->title;
    // A window the caller had already put up stays up after the run.
    const bool was_up = w->flags & WN_UP;
    if (!was_up && !wn_up(w)) {
        cur_set(cursor_row, cursor_col);
        return 0;
    }
    ls_detail::draw(list);
    bool bar_drawn = false;
    int result = 0;
    for (;;) {
        // Tested before the next key is read, so the pass that set the status has already
        // repainted and updated chosen.
        if (list->status == LS_CHOSEN || list->status == LS_CANCELLED) {
            paint_bar(list, w->cur_row, w->text_attr);
            if (list->status != LS_CHOSEN) list->chosen = static_cast<std::int16_t>(start_row);
            result = list->status;
            break;
        }
        if (!bar_drawn && count > 0) {
            paint_bar(list, w->cur_row, list->bar_attr);
            bar_drawn = true;
        }
        if (kit_force_cursor) wn_cursor(w, w->cur_row, 0); // the kit shows the cursor everywhere
        const int key = kb_getkey();
        list->status = LS_RUNNING;
        const std::int16_t old_origin = w->org_row, old_row = w->cur_row;
        // A result of -1, for a key no entry took, goes on like 1; only 0 ends the run.
        if (list_key(list, key) == 0) {
            result = 0;
            break;
        }
        w->org_col = 0;
        w->cur_col = 0;
        // A scroll redraws every row in text_attr, which also wipes the old bar; a move within the
        // page repaints just the row the bar left.
        if (w->org_row != old_origin) {
            ls_detail::draw(list);
            bar_drawn = false;
        } else if (w->cur_row != old_row) {
            paint_bar(list, old_row, w->text_attr);
            bar_drawn = false;
        }
        list->chosen = static_cast<std::int16_t>(w->org_row + w->cur_row);
    }
    if (!was_up) wn_dn(w);
    cur_set(cursor_row, cursor_col);
    return result;
}
