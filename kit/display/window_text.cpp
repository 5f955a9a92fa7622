// Text output into windows: runs with tabs and word wrap, positioned and formatted strings,
// fills, attributes and clearing.
#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "kit/display/kit.h"
#include "kit/display/window.h"
#include "kit/display/window_impl.h"
#include "kit/platform/display.h"

using namespace wn_detail;

namespace {

// Why a run stopped.
enum class RunEnd { text_ended, line_break, line_full };

// Screen form of a cell operation (callers may pass the memory form).
int screen_op(int op) {
    // The memory forms 8 to 14 become 0 to 6, since put_run adds the kind of the screen itself: 10
    // becomes 2.
    return (op >= 8 && op <= 14) ? op - 8 : op;
}

// Writes at most one line from the cursor and returns the text still to be written, or null once
// it is used up. A result equal to text means that nothing was consumed. The line is collected
// first, so that word wrap can shorten it before it reaches the screen.
const char* run(Window* w, std::uint8_t attr, int count, int op, const char* text, RunEnd* why) {
    *why = RunEnd::text_ended;
    if (!text) return nullptr;
    if (wn_normalise(w)) {
        *why = RunEnd::line_full;
        return *text ? text : nullptr;
    }
    op = screen_op(op);
    const Canvas c = canvas_of(w);
    const int row = w->cur_row, start = w->cur_col;
    const int avail = c.width - start;
    if (avail <= 0) {
        *why = RunEnd::line_full;
        return *text ? text : nullptr;
    }
    std::string line;
    std::vector<int> from; // index in text of the character that produced each cell
    line.reserve(static_cast<std::size_t>(avail));
    const char* p = text;
    // A negative count sets no limit; the text then ends at its terminating zero.
    auto within_count = [&] { return count < 0 || p - text < count; };
    bool ended = false, broke = false;
    while (static_cast<int>(line.size()) < avail) {
        if (!within_count()) break;
        const char ch = *p;
        if (ch == '\0') {
            ended = true;
            break;
        }
        if (ch == '\n') {
            ++p;
            broke = true;
            break;
        }
        if (ch == '\t' && kit_tab_width > 0) {
            const int at = start + static_cast<int>(line.size());
            // Tab stops count from canvas column 0, not from the start of the run. With a tab
            // width of 8, a tab at column 10 goes on to 16 and gives 6 blanks, fewer if the line
            // ends first.
            const int next = (at / kit_tab_width + 1) * kit_tab_width;
            const int n = std::min(next - at, avail - static_cast<int>(line.size()));
            line.append(static_cast<std::size_t>(n), ' ');
            // Blanks of one tab share its index. The vector must stay as long as the line, because
            // wrapping looks up text positions by cell.
            from.insert(from.end(), static_cast<std::size_t>(n), static_cast<int>(p - text));
            ++p;
            continue;
        }
        line.push_back(ch);
        from.push_back(static_cast<int>(p - text));
        ++p;
    }
    bool full = false;
    // The line is exactly full and text remains, so the next character decides how it ends.
    if (!ended && !broke && static_cast<int>(line.size()) == avail && within_count()) {
        if (*p == '\0') {
            ended = true;
        } else if (*p == '\n') {
            // A newline right after a full line is taken along here; left for the next run, it
            // would produce an empty line.
            ++p;
            broke = true;
        } else if (*p == ' ' && (w->flags & WN_WRAP)) {
            // Blanks at the break are swallowed so that the next line starts with a word.
            while (*p == ' ')
                ++p;
            if (*p == '\n') ++p;
            broke = true;
        } else if ((w->flags & WN_WRAP) && line.back() != ' ') {
            // The line filled in the middle of a word.
            const std::size_t blank = line.rfind(' ');
            // Goes back to the last blank, which stays on this line. For "hello world" in 10
            // columns, the blank is cell 5, "hello " is written and the rest starts at "world".
            if (blank != std::string::npos) {
                p = text + from[blank] + 1;
                line.resize(blank + 1);
            } else if (start != 0) {
                // A word that began in mid-line and has no blank before it moves to the next line
                // whole, so this run consumes nothing. At column 0 it is split at the edge
                // instead, because a fresh line would give no more room.
                p = text;
                line.clear();
            }
            broke = true;
        } else if (w->flags & WN_WRAP) {
            broke = true;
        } else {
            full = true;
        }
    }
    // If just a final newline was left, the text counts as ended, although the cursor still moves
    // to the next line.
    if (!ended && *p == '\0') ended = true;

    const int written = static_cast<int>(line.size());
    put_run(c.scr, c.row0 + row, c.col0 + start, line.data(), written, op, xlat(w, attr));
    if ((w->flags & WN_BLANK_EOL) && written < avail) {
        const std::uint8_t blank = ' ';
        // After the end of the text the rest of the line takes the window's own attribute; while
        // more text follows, it takes that of the run.
        const std::uint8_t a = xlat(w, ended ? w->text_attr : attr);
        put_run(c.scr, c.row0 + row, c.col0 + start + written, &blank, avail - written,
                op == 5 ? 6 : 3, a);
    }
    if (w->flags & WN_ADVANCE) {
        if (broke) {
            // The row may now lie one below the canvas, and the column below may equal its width;
            // wn_normalise is called to settle either case.
            w->cur_row = static_cast<std::int16_t>(row + 1);
            w->cur_col = 0;
        } else {
            w->cur_col = static_cast<std::int16_t>(start + written);
        }
        wn_normalise(w);
        if ((w->flags & WN_FOLLOW) && (w->flags & WN_VSCREEN)) wn_follow(w);
    }
    // Reports up to the right edge, not just the written cells, because the rest of the line may
    // have been blanked.
    touched(w, row, start, row, start + avail - 1);
    if (w->flags & WN_HWCURSOR) wn_cursor(w, w->cur_row, w->cur_col);
    *why = ended ? RunEnd::text_ended : (full ? RunEnd::line_full : RunEnd::line_break);
    return ended ? nullptr : p;
}

// Length of the line that starts at p, as centring and right alignment count it.
int line_length(const char* p, int width) {
    int n = 0;
    while (p[n] && p[n] != '\n')
        ++n;
    // The cap at the window width keeps the column worked out for centring or right alignment from
    // going negative.
    return std::min(n, width);
}

} // namespace

namespace wn_detail {

const char* puts_core(Window* w, std::uint8_t attr, int count, int op, const char* text) {
    RunEnd why;
    return run(w, attr, count, op, text, &why);
}

// Writes line by line through run, placing the cursor for each one. The scroll allowance is
// counted in a local copy: 0 stops at the bottom, a positive value permits that many scrolled
// lines, a negative one has no limit.
void putsat_core(Window* w, int row, int col, std::uint8_t attr, int op, const char* text) {
    if (!text) return;
    const std::int16_t keep_row = w->cur_row, keep_col = w->cur_col;
    int allow = w->scroll_allow;
    const char* p = text;
    int r = std::max(row, 0); // a row above the window is its first row
    bool first = true;
    bool stuck = false; // the last line took nothing: start the next one at column 0
    while (p && *p) {
        const Canvas c = canvas_of(w);
        if (c.height <= 0 || c.width <= 0) break;
        if (r >= c.height) {
            if (allow == 0) break;
            if (allow > 0) --allow;
            wn_scroll(w, 1, 3);
            r = c.height - 1;
        }
        int cc = first ? col : 0;
        // Column -1 centres and -2 aligns right, worked out anew for each line: in 20 columns, a
        // line of 6 starts at 7 or 14.
        if ((col == -1 || col == -2) && !stuck) {
            const int len = line_length(p, c.width);
            cc = col == -1 ? (c.width - len) / 2 : c.width - len;
        }
        first = false;
        w->cur_row = static_cast<std::int16_t>(r);
        w->cur_col = static_cast<std::int16_t>(std::max(cc, 0));
        RunEnd why;
        const char* rest = run(w, attr, -1, op, p, &why);
        if (!rest) break;
        // Nothing was consumed even from column 0, so another pass would do the same; without this
        // exit the loop could go on without end.
        if (rest == p && cc == 0) break; // not even one character fits
        stuck = rest == p;
        if (why == RunEnd::line_full) {
            // A window without wrap cuts the line: the rest of it is dropped.
            while (*rest && *rest != '\n')
                ++rest;
            if (*rest == '\n') ++rest;
        }
        p = rest;
        ++r;
    }
    // run moves the cursor only with WN_ADVANCE, but this loop placed it for each line, so without
    // that flag the caller's position is put back.
    if (!(w->flags & WN_ADVANCE)) {
        w->cur_row = keep_row;
        w->cur_col = keep_col;
    }
}

} // namespace wn_detail

namespace {

// Passes on for the lines display exactly the part of the text this call consumed: a caller
// writing run by run hands back what the call returned and so outputs every character once,
// and a buffer reused for the next message is never mistaken for a continuation. Text the
// window refused (the cursor below it) is passed on when a later call writes it.
void pass_puts_text(const char* text, int count, const char* rest) {
    // A rest pointer marks how far the window got; null means all of it, bounded by count if one
    // was given. If the window took nothing, the length is 0 and nothing is passed on.
    const std::size_t len =
        rest ? static_cast<std::size_t>(rest - text)
             : (count < 0 ? std::strlen(text) : strnlen(text, static_cast<std::size_t>(count)));
    if (len) plat::display_text(std::string_view(text, len));
}

} // namespace

const char* wn_puts(Window* w, std::uint8_t attr, int count, int op, const char* text) {
    const char* rest = puts_core(w, attr, count, op, text);
    // Comes after the output because only the returned pointer tells how much was consumed.
    // wn_putsat differs: it passes its whole text on beforehand, including parts the window may
    // cut off.
    if (w == &wn0 && text) pass_puts_text(text, count, rest);
    flush_if_shown(w);
    return rest;
}

void wn_putsat(Window* w, int row, int col, std::uint8_t attr, int op, const char* text) {
    if (w == &wn0 && text && *text) plat::display_text(text);
    putsat_core(w, row, col, attr, op, text);
    flush_if_shown(w);
}

int wn_printf(Window* w, const char* format, ...) {
    va_list args;
    va_start(args, format);
    const int result = wn_vprintf(w, format, args);
    va_end(args);
    return result;
}

// Formats twice, first to measure and then into a block of the right size. The first pass uses up
// args, so the second needs its own copy. Returns 0, with nothing written, if formatting or
// allocation fails.
int wn_vprintf(Window* w, const char* format, va_list args) {
    va_list again;
    va_copy(again, args);
    const int n = std::vsnprintf(nullptr, 0, format, args);
    if (n < 0) {
        va_end(again);
        return 0;
    }
    auto* buf = static_cast<char*>(mem_get(static_cast<std::size_t>(n) + 1));
    if (!buf) {
        va_end(again);
        return 0;
    }
    std::vsnprintf(buf, static_cast<std::size_t>(n) + 1, format, again);
    va_end(again);
    if (w == &wn0 && n > 0) plat::display_text(std::string_view(buf, static_cast<std::size_t>(n)));
    const std::int16_t allow = w->scroll_allow;
    // Lets the text scroll the window without limit for this one call; the window's own allowance
    // is put back afterwards.
    w->scroll_allow = -1;
    putsat_core(w, w->cur_row, w->cur_col, w->text_attr, 2, buf);
    w->scroll_allow = allow;
    flush_if_shown(w);
    mem_free(buf);
    return 1;
}

namespace {

bool fill_op(int op) {
    // Form 0 is shut out because it reads two bytes per cell, while the fill source holds one.
    return op >= 2 && op <= 6;
}

void fill_cells(Window* w, int row, int col, int ch, int op, int count, std::uint8_t attr,
                bool down) {
    op = screen_op(op);
    if (!fill_op(op)) return;
    const Canvas c = canvas_of(w);
    if (row < 0 || col < 0 || row >= c.height || col >= c.width) return;
    // Minus three fills to the end of the canvas, and -1 to the end of the row or column; going
    // down, -2 acts like -1. From row 2, column 5 of a 10 by 20 canvas, -3 gives 8 * 20 - 5 = 155
    // cells across or 15 * 10 - 2 = 148 down.
    if (count == -3)
        count = down ? (c.width - col) * c.height - row : (c.height - row) * c.width - col;
    else if (count == -1 || (down && count == -2))
        count = down ? c.height - row : c.width - col;
    if (count <= 0) return;
    const std::uint8_t a = xlat(w, attr);
    // Some forms take one character per cell from the source, so it must cover a full row; going
    // down, cells are written one at a time.
    const int longest = down ? 1 : c.width;
    const std::string source(static_cast<std::size_t>(longest), static_cast<char>(ch));
    // A fill that reaches the edge goes on at the start of the next row or column, and a count too
    // large for the canvas stops at its end.
    while (count > 0 && row < c.height && col < c.width) {
        if (down) {
            const int n = std::min(count, c.height - row);
            for (int i = 0; i < n; ++i)
                put_run(c.scr, c.row0 + row + i, c.col0 + col, source.data(), 1, op, a);
            touched(w, row, col, row + n - 1, col);
            count -= n;
            row = 0;
            ++col;
        } else {
            const int n = std::min(count, c.width - col);
            put_run(c.scr, c.row0 + row, c.col0 + col, source.data(), n, op, a);
            touched(w, row, col, row, col + n - 1);
            count -= n;
            col = 0;
            ++row;
        }
    }
}

} // namespace

void wn_fill(Window* w, int row, int col, int ch, int op, int count, std::uint8_t attr) {
    fill_cells(w, row, col, ch, op, count, attr, false);
}

void wn_fillv(Window* w, int row, int col, int ch, int op, int count, std::uint8_t attr) {
    fill_cells(w, row, col, ch, op, count, attr, true);
}

void wn_attr(Window* w, std::uint8_t attr, int count) {
    // Starts at the cursor without moving it, and accepts the same negative counts as wn_fill.
    wn_fill(w, w->cur_row, w->cur_col, ' ', 4, count, attr);
}

// Clears the whole canvas, which for a virtual-screen window includes the parts scrolled out of
// view; the origin stays as it was.
void wn_clr(Window* w) {
    const Canvas c = canvas_of(w);
    const std::uint8_t blank = ' ';
    const std::uint8_t a = xlat(w, w->text_attr);
    for (int r = 0; r < c.height; ++r)
        put_run(c.scr, c.row0 + r, c.col0, &blank, c.width, 3, a);
    if (c.height > 0 && c.width > 0) touched(w, 0, 0, c.height - 1, c.width - 1);
    w->cur_row = w->cur_col = 0;
}
