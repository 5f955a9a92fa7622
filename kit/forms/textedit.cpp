// Editing a text field's lines over its embedded memory file and its window's cursor.
#include "kit/forms/textedit.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "kit/display/video.h"
#include "kit/display/window.h"

namespace ted {

namespace {

// Edits the lines of a text field in place. An editing call takes the absolute line and column as
// window origin plus cursor, copies the line into a string, changes it, writes it back with store
// and redraws it with draw_line. Words move down through wrap and up through join, which rest on
// insert_line and delete_line; typing, backspace and reflow are built on these. The calls share
// the row table, the count of used lines and the window's origin and cursor, so an absolute
// position has to be read before the origin changes.
int lines_of(const TextField* tf) {
    return tf->lines;
}
int width_of(const TextField* tf) {
    return tf->line_width;
}
const Window& win(const TextField* tf) {
    return tf->ed.window;
}
Window& win(TextField* tf) {
    return tf->ed.window;
}
int win_height(const TextField* tf) {
    return std::max(win(tf).bottom - win(tf).top + 1, 1);
}
int win_width(const TextField* tf) {
    return std::max(win(tf).right - win(tf).left + 1, 1);
}
MemRow* row(const TextField* tf, int line) {
    return tf->mf.rows[line];
}

// Keeps both counters equal and between 1 and the field's line count, so even an empty field has
// one line in use.
void set_used(TextField* tf, int n) {
    n = std::clamp(n, 1, lines_of(tf));
    tf->mf.sel_count = tf->mf.row_count = static_cast<std::int16_t>(n);
}

// Text beyond the line width is cut off without a sign to the caller. The terminator goes to index
// n, which can equal the width, so a row's text area needs one byte more than the width.
void store(TextField* tf, int line, const std::string& text) {
    MemRow* r = row(tf, line);
    const std::size_t n = std::min(text.size(), static_cast<std::size_t>(width_of(tf)));
    std::memcpy(r->text, text.data(), n);
    r->text[n] = '\0';
    r->length = static_cast<std::int16_t>(n);
    // The longest length only grows here; shortening a line does not lower it.
    tf->mf.longest = std::max<std::int16_t>(tf->mf.longest, r->length);
}

void rtrim(std::string& s) {
    while (!s.empty() && s.back() == ' ')
        s.pop_back();
}

// The text of every line and the lines in use, so that an operation that fails half-way
// (a wrap that runs out of lines) can put everything back.
struct Saved {
    std::vector<std::string> text;
    int used = 0;
    explicit Saved(const TextField* tf) : used(ted::used(tf)) {
        for (int i = 0; i < lines_of(tf); ++i)
            text.push_back(line_text(tf, i));
    }
    // Texts go back by line index, not by row pointer, so this works even after insert_line has
    // changed the order of the pointers.
    void restore(TextField* tf) const {
        for (int i = 0; i < lines_of(tf); ++i)
            store(tf, i, text[static_cast<std::size_t>(i)]);
        set_used(tf, used);
        draw_all(tf);
    }
};

// Redraws the whole window when the origin moved since `before`.
struct OriginWatch {
    TextField* tf;
    int row, col;
    explicit OriginWatch(TextField* t) : tf(t), row(win(t).org_row), col(win(t).org_col) {}
    // The redraw happens when the scope ends, after the cursor and origin have their final values;
    // a function that returns early is covered too.
    ~OriginWatch() {
        if (win(tf).org_row != row || win(tf).org_col != col) draw_all(tf);
    }
};

// The origin nearest to `origin` that keeps `pos` inside `visible` cells: whatever a limit
// or a step larger than the window says, the cursor stays inside the window.
int keep_visible(int origin, int pos, int visible) {
    return std::clamp(origin, std::max(pos - visible + 1, 0), std::max(pos, 0));
}

// One axis of "the origin follows the cursor".
int follow(int pos, int origin, int visible, int step, int limit) {
    if (pos < origin)
        origin = std::max(0, std::min(pos, origin - step));
    else if (pos >= origin + visible)
        origin = std::max(0, std::min(limit - visible, std::max(origin + step, pos - visible + 1)));
    return keep_visible(origin, pos, visible);
}

// Converts an absolute position to a window position, so the origin must already have its final
// value. The row is not bounded here; the column is held at the window's last one.
void set_cursor_rel(TextField* tf, int line, int col) {
    Window& w = win(tf);
    w.cur_row = static_cast<std::int16_t>(line - w.org_row);
    w.cur_col = static_cast<std::int16_t>(std::min(col - w.org_col, win_width(tf) - 1));
}

// Moves the cursor to the next line for typing: one window row down, or the origin down by
// one on the last window row; the column becomes `col` with origin column 0. On the field's
// last line the cursor stays.
void next_line_at(TextField* tf, int col) {
    Window& w = win(tf);
    const int line = cur_line(tf);
    if (line >= lines_of(tf) - 1) return;
    if (w.cur_row < win_height(tf) - 1)
        ++w.cur_row;
    else
        ++w.org_row;
    w.org_col = 0;
    // Line line + 1 has to count as used, which takes a count of line + 2.
    set_used(tf, std::max(used(tf), line + 2));
    place(tf, line + 1, col);
}

} // namespace

void beep() {
    snd_tone(snd_error_tone.duration, snd_error_tone.freq);
}

int used(const TextField* tf) {
    return std::max<int>(tf->mf.sel_count, 1);
}
int line_len(const TextField* tf, int line) {
    return row(tf, line)->length;
}
// The length field decides how much is copied, not the terminator.
std::string line_text(const TextField* tf, int line) {
    const MemRow* r = row(tf, line);
    return std::string(r->text, static_cast<std::size_t>(r->length));
}
int cur_line(const TextField* tf) {
    return win(tf).org_row + win(tf).cur_row;
}
int cur_col(const TextField* tf) {
    return win(tf).org_col + win(tf).cur_col;
}

// Resets text, counters, origin and cursor but draws nothing; the caller has to redraw.
void clear(TextField* tf) {
    for (int i = 0; i < lines_of(tf); ++i)
        store(tf, i, std::string());
    // This must follow the loop, because store keeps the larger of the old and new lengths.
    tf->mf.longest = 0;
    set_used(tf, 1);
    Window& w = win(tf);
    w.org_row = w.org_col = w.cur_row = w.cur_col = 0;
}

// ---- Drawing ---------------------------------------------------------------------------------

void draw_line(TextField* tf, int line, int from) {
    Window& w = win(tf);
    const int height = win_height(tf), width = win_width(tf);
    if (line < w.org_row || line >= w.org_row + height || line >= lines_of(tf)) return;
    from = std::max(from, static_cast<int>(w.org_col));
    const int end = w.org_col + width;
    if (from >= end) return;
    std::string seg;
    // A line past the used count is drawn blank, whatever its row holds.
    if (line < used(tf)) {
        const std::string text = line_text(tf, line);
        if (from < static_cast<int>(text.size()))
            seg = text.substr(static_cast<std::size_t>(from), static_cast<std::size_t>(end - from));
    }
    // Padding to the window edge overwrites what a longer earlier text left on the screen.
    seg.resize(static_cast<std::size_t>(end - from), ' ');
    const int r = line - w.org_row, c = from - w.org_col;
    // The cursor is put back after the output because editing reads its position from these
    // fields.
    const std::int16_t keep_row = w.cur_row, keep_col = w.cur_col;
    wn_putsat(&w, r, c, w.text_attr, 2, seg.c_str());
    w.cur_row = keep_row;
    w.cur_col = keep_col;
    Window* host = tf->host;
    // When the window draws into its host's virtual screen, the host is refreshed too, for just
    // the cells written here.
    if (host && (host->flags & WN_VSCREEN) && host->vscreen && host->vscreen == w.target)
        wn_refresh(host, w.top + r, w.left + c, w.top + r, w.left + width - 1);
}

void draw_all(TextField* tf) {
    const int height = win_height(tf);
    for (int r = 0; r < height; ++r) {
        const int line = win(tf).org_row + r;
        if (line < lines_of(tf)) {
            draw_line(tf, line, 0);
        } else {
            // Rows below the last line (a window taller than the field) stay blank.
            Window& w = win(tf);
            const std::string blank(static_cast<std::size_t>(win_width(tf)), ' ');
            const std::int16_t keep_row = w.cur_row, keep_col = w.cur_col;
            wn_putsat(&w, r, 0, w.text_attr, 2, blank.c_str());
            w.cur_row = keep_row;
            w.cur_col = keep_col;
        }
    }
}

// ---- Cursor ----------------------------------------------------------------------------------

void place(TextField* tf, int line, int col) {
    OriginWatch watch(tf);
    Window& w = win(tf);
    line = std::clamp(line, 0, lines_of(tf) - 1);
    col = std::clamp(col, 0, width_of(tf) - 1);
    // The limit is at least line + 1, so the origin can follow the cursor to a line past the used
    // ones.
    w.org_row = static_cast<std::int16_t>(
        follow(line, w.org_row, win_height(tf), w.vstep, std::max(used(tf), line + 1)));
    w.org_col =
        static_cast<std::int16_t>(follow(col, w.org_col, win_width(tf), w.hstep, width_of(tf)));
    set_cursor_rel(tf, line, col);
}

void home(TextField* tf) {
    OriginWatch watch(tf);
    win(tf).org_col = win(tf).cur_col = 0;
}

// The cursor goes just behind the last character, or onto the last column when the line is full.
void end(TextField* tf) {
    place(tf, cur_line(tf), std::min(line_len(tf, cur_line(tf)), width_of(tf) - 1));
}

void left(TextField* tf) {
    OriginWatch watch(tf);
    Window& w = win(tf);
    if (w.cur_col > 0) {
        --w.cur_col;
    } else if (w.org_col > 0) {
        // The column left of the window edge is the target. With origin 10 and step 4 the origin
        // becomes 6 and the window column 3, which is column 9.
        const int edge = w.org_col;
        const int origin = std::max(0, edge - std::max<int>(w.hstep, 1));
        w.org_col = static_cast<std::int16_t>(keep_visible(origin, edge - 1, win_width(tf)));
        w.cur_col = static_cast<std::int16_t>(edge - 1 - w.org_col);
    }
}

void right(TextField* tf) {
    OriginWatch watch(tf);
    Window& w = win(tf);
    const int col = cur_col(tf);
    if (col >= width_of(tf) - 1) return; // the column stays below the line width
    if (w.cur_col < win_width(tf) - 1) {
        ++w.cur_col;
        return;
    }
    // The origin stops where the line's last column meets the window's right edge. With width 60,
    // a 20-column window, origin 0 and step 8, the origin becomes 8 and the window column 12,
    // which is column 20.
    const int limit = std::max(width_of(tf) - win_width(tf), 0);
    const int origin = std::min(w.org_col + std::max<int>(w.hstep, 1), limit);
    if (origin <= w.org_col) return;
    const int edge = w.org_col + win_width(tf);
    w.org_col = static_cast<std::int16_t>(keep_visible(origin, edge, win_width(tf)));
    w.cur_col = static_cast<std::int16_t>(edge - w.org_col);
}

// In "ab cd" column 0 leads to column 3. With no further word on the line the search goes on at
// the start of the next used line, skipping its leading blanks; on the last used line it ends
// behind the text.
void word_right(TextField* tf) {
    int line = cur_line(tf), col = cur_col(tf);
    std::string s = line_text(tf, line);
    const int len = static_cast<int>(s.size());
    while (col < len && s[static_cast<std::size_t>(col)] != ' ')
        ++col;
    if (col >= len) {
        if (line + 1 < used(tf)) {
            ++line;
            col = 0;
            s = line_text(tf, line);
        } else {
            col = len;
        }
    }
    while (col < static_cast<int>(s.size()) && s[static_cast<std::size_t>(col)] == ' ')
        ++col;
    place(tf, line, col);
}

// In "ab cd" column 5 leads to 3 and column 3 to 0. With nothing but blanks to the left it
// continues from the end of the previous line, and an empty previous line stops it there.
void word_left(TextField* tf) {
    int line = cur_line(tf), col = cur_col(tf);
    std::string s = line_text(tf, line);
    // The cursor can stand beyond the text, where indexing the string would be out of range.
    col = std::min(col, static_cast<int>(s.size()));
    while (col > 0 && s[static_cast<std::size_t>(col - 1)] == ' ')
        --col;
    if (col == 0 && line > 0) {
        --line;
        s = line_text(tf, line);
        col = static_cast<int>(s.size());
    }
    while (col > 0 && s[static_cast<std::size_t>(col - 1)] != ' ')
        --col;
    place(tf, line, col);
}

void up(TextField* tf) {
    if (cur_line(tf) > 0) place(tf, cur_line(tf) - 1, cur_col(tf));
}

void down(TextField* tf) {
    if (cur_line(tf) + 1 < used(tf)) place(tf, cur_line(tf) + 1, cur_col(tf));
}

void page_down(TextField* tf) {
    OriginWatch watch(tf);
    Window& w = win(tf);
    const int height = win_height(tf), page = std::max(height - 1, 1);
    const int col = cur_col(tf);
    // The outer max keeps the origin from moving backwards when it already lies past the last full
    // page.
    w.org_row = static_cast<std::int16_t>(
        std::max<int>(w.org_row, std::min(w.org_row + page, std::max(used(tf) - height, 0))));
    const int line = std::min(w.org_row + w.cur_row, used(tf) - 1);
    set_cursor_rel(tf, line, col);
}

// The cursor keeps its window row where it can, so at the top of the field a page up leaves it
// where it is.
void page_up(TextField* tf) {
    OriginWatch watch(tf);
    Window& w = win(tf);
    const int page = std::max(win_height(tf) - 1, 1);
    const int col = cur_col(tf);
    w.org_row = static_cast<std::int16_t>(std::max(w.org_row - page, 0));
    set_cursor_rel(tf, std::min(w.org_row + w.cur_row, used(tf) - 1), col);
}

void first_line(TextField* tf) {
    OriginWatch watch(tf);
    Window& w = win(tf);
    w.org_row = w.org_col = w.cur_row = w.cur_col = 0;
}

// The inner block ends before end runs, so the new origin is drawn first and end then works from
// the final line.
void last_line(TextField* tf) {
    {
        OriginWatch watch(tf);
        Window& w = win(tf);
        const int last = used(tf) - 1;
        w.org_row = static_cast<std::int16_t>(std::max(used(tf) - win_height(tf), 0));
        w.cur_row = static_cast<std::int16_t>(last - w.org_row);
    }
    end(tf);
}

// ---- Building blocks -------------------------------------------------------------------------

bool insert_line(TextField* tf, int at) {
    const int n = lines_of(tf), in_use = used(tf);
    if (in_use >= n || at < 0 || at >= n) return false;
    MemRow** rows = tf->mf.rows;
    // The last slot is out of use: its text area becomes the new empty line.
    MemRow* spare = rows[n - 1];
    std::memmove(rows + at + 1, rows + at, static_cast<std::size_t>(n - 1 - at) * sizeof(MemRow*));
    rows[at] = spare;
    spare->text[0] = '\0';
    spare->length = 0;
    // Inserting past the used lines also brings the lines in between into use.
    set_used(tf, std::max(in_use, at) + 1);
    for (int i = at; i < used(tf); ++i)
        draw_line(tf, i, 0);
    return true;
}

// The removed row goes to the end of the table as an empty spare, ready for insert_line. There is
// no range check, so `at` must be an existing line. Deleting the sole used line leaves one empty
// line.
void delete_line(TextField* tf, int at) {
    const int n = lines_of(tf), in_use = used(tf);
    MemRow** rows = tf->mf.rows;
    MemRow* gone = rows[at];
    std::memmove(rows + at, rows + at + 1, static_cast<std::size_t>(n - 1 - at) * sizeof(MemRow*));
    rows[n - 1] = gone;
    gone->text[0] = '\0';
    gone->length = 0;
    set_used(tf, in_use - 1);
    // The line that left use is redrawn too, so it shows blank.
    for (int i = at; i < in_use; ++i)
        draw_line(tf, i, 0);
}

// Frees at least n columns of `text` by moving its last words to the start of the next line.
// `text` may be one longer than the row holds and comes back shortened; `cut` receives the column
// where the moved part began. A failure can come after lines were already inserted, so callers
// keep a Saved to undo it. The caller draws `line` itself.
bool wrap(TextField* tf, int line, int n, std::string& text, int* cut) {
    const int rw = width_of(tf);
    if (line + 1 >= lines_of(tf) || n > rw) {
        beep();
        return false;
    }
    // An empty line in use separates paragraphs: the moved text gets a line of its own.
    if (line + 1 < used(tf) && line_len(tf, line + 1) == 0 && !insert_line(tf, line + 1)) {
        beep();
        return false;
    }
    const int c = static_cast<int>(text.size());
    // The backward search starts inside the line, however much has to move.
    const int start = std::min(c - n, c - 1);
    int blank = -1;
    for (int i = start; i >= 1; --i)
        if (text[static_cast<std::size_t>(i)] == ' ') {
            blank = i;
            break;
        }
    std::string moved;
    int keep = 0, from = 0;
    if (blank > 0) {
        moved = text.substr(static_cast<std::size_t>(blank + 1));
        keep = blank;
        // The blank itself belongs to neither part, hence the cut one column behind it.
        from = blank + 1;
    } else if (n == 1 && c > 0) {
        moved = text.substr(static_cast<std::size_t>(c - 1));
        keep = from = c - 1;
    } else {
        // With more than one column to free and no usable blank, the whole text moves to a new
        // line and this one is left empty for the caller to fill.
        if (!insert_line(tf, line + 1)) {
            beep();
            return false;
        }
        moved = text;
        keep = from = 0;
    }
    if (!moved.empty()) {
        std::string next = line_text(tf, line + 1);
        const std::size_t need = next.empty() ? moved.size() : next.size() + moved.size() + 1;
        // The next line has to make room first, which can ripple down several lines. At width 10,
        // moving "big" before "cat ran by" needs 14 columns, so the inner call frees 4: "ran by"
        // goes further down and the line becomes "big cat".
        if (need > static_cast<std::size_t>(rw)) {
            int inner_cut = 0;
            if (!wrap(tf, line + 1, static_cast<int>(moved.size()) + 1, next, &inner_cut))
                return false;
            // The inner call has shortened the stored line, so the copy is read again.
            next = line_text(tf, line + 1);
        }
        store(tf, line + 1, next.empty() ? moved : moved + " " + next);
    }
    text.resize(static_cast<std::size_t>(keep));
    rtrim(text);
    store(tf, line, text);
    set_used(tf, std::max(used(tf), line + 2));
    draw_line(tf, line + 1, 0);
    *cut = from;
    return true;
}

// Pulls as many whole words as fit from the next line to the end of this one, separated by a
// blank. True can mean that just part of the next line moved; callers compare the used count to
// tell. An empty next line is simply removed.
bool join(TextField* tf, int line) {
    const int rw = width_of(tf);
    if (line + 1 >= used(tf)) return false;
    std::string a = line_text(tf, line);
    const std::string b = line_text(tf, line + 1);
    const int c = static_cast<int>(a.size()), m = static_cast<int>(b.size());
    if (m > 0) {
        // A line with text needs room for the separating blank and at least one more character.
        if (c > 0 ? c + 1 >= rw : c >= rw) return false;
        const int room = c > 0 ? rw - (c + 1) : rw;
        std::string moved, rest;
        bool all = m <= room;
        if (all) {
            moved = b;
        } else {
            int cut = -1;
            // A blank at index `room` is good enough, since the characters before it just fit. At
            // width 10, "abc" leaves room 6, so from "de ghi jkl" the cut is 6 and the line
            // becomes "abc de ghi".
            for (int i = std::min(room, m - 1); i >= 0; --i)
                if (b[static_cast<std::size_t>(i)] == ' ') {
                    cut = i;
                    break;
                }
            if (cut < 0) return false;
            moved = b.substr(0, static_cast<std::size_t>(cut));
            rtrim(moved);
            // Nothing but blanks before the cut means that no word would move, so this counts as a
            // failure.
            if (moved.empty()) return false;
            rest = b.substr(static_cast<std::size_t>(cut + 1));
        }
        store(tf, line, c > 0 ? a + " " + moved : moved);
        if (all)
            delete_line(tf, line + 1);
        else
            store(tf, line + 1, rest);
    } else {
        delete_line(tf, line + 1);
    }
    draw_line(tf, line, 0);
    draw_line(tf, line + 1, 0);
    return true;
}

// ---- Editing ---------------------------------------------------------------------------------

bool type(TextField* tf, int ch, bool insert) {
    if (!ch_isprint(ch)) {
        beep();
        return false;
    }
    OriginWatch watch(tf);
    const int rw = width_of(tf);
    const int line = cur_line(tf), f = cur_col(tf);
    const bool wrapping = !(tf->ed.head.options & TF_NO_WRAP);
    std::string text = line_text(tf, line);
    const int len = static_cast<int>(text.size());
    bool changed = false;
    int wrap_col = 0;

    if (wrapping && ch == ' ' && f >= len) {
        // A blank at the end of the line only moves the cursor.
    } else if (insert) {
        const Saved saved(tf);
        // The cursor may stand beyond the text; the gap is filled so that the character lands in
        // its column.
        if (f > len) text.append(static_cast<std::size_t>(f - len), ' ');
        // The line may be one longer than its text area until the wrap has cut it.
        text.insert(static_cast<std::size_t>(f), 1, static_cast<char>(ch));
        if (static_cast<int>(text.size()) > rw || rw - f == 1) {
            int cut = 0;
            if (!wrap(tf, line, 1, text, &cut)) {
                // The typed character goes out again and the line keeps no trailing blanks.
                saved.restore(tf);
                std::string before = line_text(tf, line);
                const std::size_t had = before.size();
                rtrim(before);
                // True is returned below even though the character was refused, because the
                // trimmed blanks have changed the text.
                if (before.size() == had) return false;
                store(tf, line, before);
                draw_line(tf, line, 0);
                return true;
            }
            draw_line(tf, line, 0);
            set_used(tf, std::max(used(tf), line + 1));
            // The typed character went down with its word, so the cursor follows. At width 10,
            // typing x behind "say hello" has f 9 and cut 4, so the cursor goes to column 6, just
            // behind "hellox".
            if (f >= cut) {
                next_line_at(tf, f - cut + 1);
                return true;
            }
        } else {
            store(tf, line, text);
            draw_line(tf, line, f);
        }
        changed = true;
    } else {
        // The text has to reach index f before that character is replaced.
        if (f >= len) text.append(static_cast<std::size_t>(f - len + 1), ' ');
        text[static_cast<std::size_t>(f)] = static_cast<char>(ch);
        store(tf, line, text);
        draw_line(tf, line, f);
        changed = true;
        if (wrapping && ch != ' ' && rw - f == 1) {
            // Taken after the store above, so that undoing a failed wrap keeps the typed
            // character.
            const Saved saved(tf);
            int cut = 0;
            if (!wrap(tf, line, 1, text, &cut)) {
                saved.restore(tf);
                return true; // the character stays in the last column
            }
            draw_line(tf, line, 0);
            // The column behind the typed character on the next line. It stays 0 when nothing was
            // wrapped, and the cursor then goes to the line start.
            wrap_col = f - cut + 1;
        }
    }

    // Cursor advance.
    set_used(tf, std::max(used(tf), line + 1));
    Window& w = win(tf);
    if (f < rw - 1) {
        if (w.cur_col < win_width(tf) - 1) {
            ++w.cur_col;
        } else {
            // At the window's right edge the origin moves by the step, bounded by the line width
            // but never backwards, and column f + 1 is kept in view.
            const int limit = std::max(rw - win_width(tf), 0);
            const int origin =
                std::min(w.org_col + std::max<int>(w.hstep, 1), std::max<int>(limit, w.org_col));
            w.org_col = static_cast<std::int16_t>(keep_visible(origin, f + 1, win_width(tf)));
            set_cursor_rel(tf, line, f + 1);
        }
    } else {
        next_line_at(tf, wrap_col);
    }
    return changed;
}

// Beyond the text there is nothing to delete, and this returns false without a beep.
bool del(TextField* tf) {
    const int line = cur_line(tf), col = cur_col(tf);
    std::string text = line_text(tf, line);
    if (col >= static_cast<int>(text.size())) return false;
    text.erase(static_cast<std::size_t>(col), 1);
    // No line ends in blanks: deleting the last character takes the blanks before it too.
    if (col == static_cast<int>(text.size())) rtrim(text);
    store(tf, line, text);
    draw_line(tf, line, col);
    return true;
}

// Beyond the end of the text this moves the cursor left and returns false, since del finds no
// character there.
bool backspace(TextField* tf) {
    const int line = cur_line(tf), col = cur_col(tf);
    if (col > 0) {
        left(tf);
        return del(tf);
    }
    if (line == 0) {
        beep();
        return false;
    }
    // Read before the join lengthens the line; the cursor ends up where the two texts meet.
    const int end_col = line_len(tf, line - 1);
    if (!join(tf, line - 1)) {
        beep();
        return false;
    }
    place(tf, line - 1, end_col);
    return true;
}

bool del_to_end(TextField* tf) {
    const int line = cur_line(tf), col = cur_col(tf);
    std::string text = line_text(tf, line);
    if (col >= static_cast<int>(text.size())) {
        beep();
        return false;
    }
    text.resize(static_cast<std::size_t>(col));
    rtrim(text);
    store(tf, line, text);
    draw_line(tf, line, 0);
    return true;
}

// Takes the rest of the word and the blanks behind it: in "one two three" column 4 leaves "one
// three". Starting on a blank removes just the blanks up to the next word.
bool del_word(TextField* tf) {
    const int line = cur_line(tf), col = cur_col(tf);
    std::string text = line_text(tf, line);
    const int len = static_cast<int>(text.size());
    if (col >= len) {
        beep();
        return false;
    }
    int end_col = col;
    while (end_col < len && text[static_cast<std::size_t>(end_col)] != ' ')
        ++end_col;
    while (end_col < len && text[static_cast<std::size_t>(end_col)] == ' ')
        ++end_col;
    text.erase(static_cast<std::size_t>(col), static_cast<std::size_t>(end_col - col));
    if (col == static_cast<int>(text.size())) rtrim(text);
    store(tf, line, text);
    draw_line(tf, line, 0);
    return true;
}

bool del_line(TextField* tf) {
    OriginWatch watch(tf);
    const int line = cur_line(tf);
    delete_line(tf, line);
    // The last used line was removed, so the cursor steps up: within the window if it can,
    // otherwise by moving the origin. The column is kept.
    if (line >= used(tf)) {
        Window& w = win(tf);
        if (w.cur_row > 0)
            --w.cur_row;
        else if (w.org_row > 0)
            --w.org_row;
    }
    return true;
}

// The current line moves down and the cursor stays on the new empty one. Fields of a single line
// refuse this.
bool insert_empty(TextField* tf) {
    if (lines_of(tf) <= 1 || !insert_line(tf, cur_line(tf))) {
        beep();
        return false;
    }
    return true;
}

bool split(TextField* tf) {
    const int line = cur_line(tf), col = cur_col(tf);
    // The line is inserted before the text is touched, so a refusal leaves the text as it was.
    if (line + 1 >= lines_of(tf) || !insert_line(tf, line + 1)) {
        beep();
        return false;
    }
    std::string text = line_text(tf, line);
    const int len = static_cast<int>(text.size());
    store(tf, line + 1, col < len ? text.substr(static_cast<std::size_t>(col)) : std::string());
    text.resize(static_cast<std::size_t>(std::min(col, len)));
    rtrim(text);
    store(tf, line, text);
    draw_line(tf, line, 0);
    draw_line(tf, line + 1, 0);
    {
        OriginWatch watch(tf);
        win(tf).org_col = 0;
        win(tf).cur_col = 0;
    }
    // The insertion has made the next line count as used, which down requires.
    down(tf);
    return true;
}

// Empty lines bound the paragraph. Work starts at its first line, even when the cursor is further
// down.
bool reflow(TextField* tf) {
    const int line = cur_line(tf), col = cur_col(tf);
    if (used(tf) == 1 || line_len(tf, line) == 0) {
        beep();
        return false;
    }
    int current = line;
    while (current > 0 && line_len(tf, current - 1) > 0)
        --current;
    bool changed = false;
    while (current + 1 < used(tf) && line_len(tf, current + 1) > 0) {
        const int before = used(tf);
        // The join runs before the flags are combined, so that an earlier success cannot skip it.
        const bool joined = join(tf, current);
        changed = changed || joined;
        // Words that did not fit stay on the next line, which goes on from there.
        if (!joined || used(tf) == before) ++current;
    }
    // The joins may have removed the cursor's line, in which case it goes to the end of the last
    // used one.
    if (line >= used(tf))
        place(tf, used(tf) - 1, line_len(tf, used(tf) - 1));
    else
        place(tf, line, col);
    return changed;
}

bool join_next(TextField* tf) {
    const int line = cur_line(tf);
    // Taken before the join, so the cursor lands at the seam and not at the new line end.
    const int end_col = line_len(tf, line);
    if (!join(tf, line)) {
        beep();
        return false;
    }
    place(tf, line, end_col);
    return true;
}

} // namespace ted
