// The terminal display: ncursesw full screen. The kit's cells are drawn at flush, changed
// cells only; code page 437 becomes Unicode; PC attributes become colour pairs. Keys are read
// from standard input by the kit's own decoder, with the sequences terminfo reports.
#include <fcntl.h>
#include <langinfo.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <clocale>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "kit/platform/cp437.h"
#include "kit/platform/display_backend.h"
#include "kit/platform/terminal/terminal.h"

#define NCURSES_NOMACROS
#include <curses.h>
#include <term.h>

namespace plat {

namespace {

constexpr int MIN_ROWS = 25, MIN_COLS = 80;
constexpr int FATAL_SIGNALS[] = {SIGINT, SIGTERM, SIGHUP, SIGSEGV, SIGABRT};
constexpr int SIGNAL_COUNT = sizeof FATAL_SIGNALS / sizeof FATAL_SIGNALS[0];

enum class Palette { mono, colors8, colors16 };

struct Terminal {
    SCREEN* screen = nullptr;
    bool utf8 = false;
    Palette palette = Palette::mono;
    short pair_ready[256] = {};      // colour pair per (fg, bg) combination, 0 = not made yet
    std::vector<std::uint8_t> shown; // the cells as last drawn
    bool shown_valid = false;
    int cursor_visibility = -1;      // as last given to curs_set
    int cursor_style = -1;           // as last sent with the Ss capability
    const char* set_style = nullptr; // Ss: cursor style, or null
    detail::KeyInput input;
    int term_rows = 0, term_cols = 0; // the terminal's size as last seen
    bool too_small = false;           // the notice is shown instead of the screen
};

// How the program runs without the full screen, added to a refusal ("" = no line mode).
std::string& line_mode_hint() {
    static std::string hint;
    return hint;
}

Terminal& term() {
    static Terminal t;
    return t;
}

// ---- Restoring the terminal on every way out -------------------------------------------
// Prepared at open so that a signal handler needs only write(2) and tcsetattr.
struct Restore {
    bool armed = false;
    termios saved{};
    char bytes[256] = {};
    std::size_t length = 0;
    char style_reset[32] = {}; // Se, sent only once the cursor style was changed
    volatile std::sig_atomic_t style_changed = 0;
    struct sigaction previous[SIGNAL_COUNT] = {};
    bool installed[SIGNAL_COUNT] = {};
    struct sigaction previous_winch = {};
    bool winch_installed = false;
};

// Set when the terminal window was resized: the screen is painted afresh (its size stays
// the one of start-up, which the kit's screen record holds), or a notice is shown while the
// terminal is smaller than that.
volatile std::sig_atomic_t resized = 0;
int wake_pipe[2] = {-1, -1}; // written on SIGWINCH, so that a key wait wakes up

void on_winch(int) {
    resized = 1;
    const int saved = errno;
    ssize_t ignored = write(wake_pipe[1], "w", 1); // non-blocking: a full pipe wakes anyway
    (void)ignored;
    errno = saved;
}

Restore& restore() {
    static Restore r;
    return r;
}

// Appends a terminfo string without its padding marks ("$<5>").
void append_cap(Restore& r, const char* cap) {
    if (!cap || cap == reinterpret_cast<const char*>(-1)) return;
    for (const char* p = cap; *p; ++p) {
        if (p[0] == '$' && p[1] == '<') {
            const char* close = std::strchr(p, '>');
            if (close) {
                p = close;
                continue;
            }
        }
        if (r.length + 1 < sizeof r.bytes) r.bytes[r.length++] = *p;
    }
}

const char* cap(const char* name) {
    char* s = tigetstr(name);
    if (!s || s == reinterpret_cast<char*>(-1)) return nullptr;
    return s;
}

void on_fatal_signal(int sig) {
    Restore& r = restore();
    if (r.armed) {
        r.armed = false;
        ssize_t ignored = write(STDOUT_FILENO, r.bytes, r.length);
        if (r.style_changed)
            ignored = write(STDOUT_FILENO, r.style_reset, std::strlen(r.style_reset));
        (void)ignored;
        tcsetattr(STDIN_FILENO, TCSANOW, &r.saved);
    }
    for (int i = 0; i < SIGNAL_COUNT; ++i) {
        if (FATAL_SIGNALS[i] == sig && r.installed[i]) {
            sigaction(sig, &r.previous[i], nullptr);
            r.installed[i] = false;
        }
    }
    raise(sig);
}

void install_signals() {
    Restore& r = restore();
    for (int i = 0; i < SIGNAL_COUNT; ++i) {
        struct sigaction old {};
        sigaction(FATAL_SIGNALS[i], nullptr, &old);
        if (old.sa_handler == SIG_IGN) continue; // e.g. SIGHUP under nohup: leave it ignored
        struct sigaction act {};
        act.sa_handler = on_fatal_signal;
        sigemptyset(&act.sa_mask);
        act.sa_flags = SA_NODEFER;
        if (sigaction(FATAL_SIGNALS[i], &act, &r.previous[i]) == 0) r.installed[i] = true;
    }
    struct sigaction act {};
    act.sa_handler = on_winch;
    sigemptyset(&act.sa_mask);
    act.sa_flags = 0; // no restart: a key wait wakes up to repaint
    r.winch_installed = sigaction(SIGWINCH, &act, &r.previous_winch) == 0;
}

void remove_signals() {
    Restore& r = restore();
    for (int i = 0; i < SIGNAL_COUNT; ++i) {
        if (r.installed[i]) sigaction(FATAL_SIGNALS[i], &r.previous[i], nullptr);
        r.installed[i] = false;
    }
    if (r.winch_installed) sigaction(SIGWINCH, &r.previous_winch, nullptr);
    r.winch_installed = false;
}

void close_at_exit() {
    display_close();
}

// ---- Glyphs and colours ----------------------------------------------------------------
// Without a UTF-8 locale: frames in ASCII, blocks as '#', the rest as '?'.
char ascii_glyph(std::uint8_t c) {
    if (c >= 0x20 && c < 0x7F) return static_cast<char>(c);
    switch (c) {
    case 0x00:
    case 0xFF:
        return ' ';
    case 0x18:
    case 0x1E:
        return '^';
    case 0x19:
    case 0x1F:
        return 'v';
    case 0x1A:
    case 0x10:
        return '>';
    case 0x1B:
    case 0x11:
        return '<';
    case 0xC4:
    case 0xCD:
        return '-';
    case 0xB3:
    case 0xBA:
        return '|';
    case 0xB0:
    case 0xB1:
    case 0xB2:
    case 0xDB:
    case 0xDC:
    case 0xDD:
    case 0xDE:
    case 0xDF:
    case 0xFE:
        return '#';
    case 0xFB:
        return '*';
    case 0xF9:
    case 0xFA:
        return '.';
    default:
        break;
    }
    if (c >= 0xB4 && c <= 0xDA) return '+'; // corners, tees and crossings
    return '?';
}

// PC colour bits are blue 1, green 2, red 4; curses has red 1, green 2, blue 4.
short curses_colour(int pc) {
    return static_cast<short>(((pc & 1) << 2) | (pc & 2) | ((pc & 4) >> 2) | (pc & 8));
}

// One pair per (foreground, background) of the palette's n colours. Pair 0 is the
// terminal's default, made white on black at open, so n * n combinations fit in n * n pairs.
short pair_for(int fg, int bg) {
    Terminal& t = term();
    const int n = t.palette == Palette::colors16 ? 16 : 8;
    const int index = fg * n + bg, white_on_black = 7 * n;
    if (index == white_on_black) return 0;
    if (t.pair_ready[index] == 0) {
        const short pair = static_cast<short>(index < white_on_black ? index + 1 : index);
        init_pair(pair, curses_colour(fg), curses_colour(bg));
        t.pair_ready[index] = pair;
    }
    return t.pair_ready[index];
}

// The curses attributes and colour pair of a PC attribute byte.
void attributes(std::uint8_t a, attr_t* attrs, short* pair) {
    const int fg = a & 0x0F, bg = (a >> 4) & 0x07;
    const bool blink = a & 0x80;
    *attrs = A_NORMAL;
    *pair = 0;
    switch (term().palette) {
    case Palette::mono: // what a monochrome adapter shows
        if ((a & 0x77) == 0x70)
            *attrs |= A_REVERSE;
        else if ((a & 0x77) == 0x01)
            *attrs |= A_UNDERLINE;
        if (a & 0x08) *attrs |= A_BOLD;
        if (blink) *attrs |= A_BLINK;
        break;
    case Palette::colors8:
        *pair = pair_for(fg & 7, bg);
        if (fg & 8) *attrs |= A_BOLD;
        if (blink) *attrs |= A_BLINK;
        break;
    case Palette::colors16: // bit 7 gives a bright background
        *pair = pair_for(fg, bg | (blink ? 8 : 0));
        break;
    }
}

void draw_cell(int row, int col, std::uint8_t ch, std::uint8_t a) {
    attr_t attrs;
    short pair;
    attributes(a, &attrs, &pair);
    if (term().palette == Palette::mono && (a & 0x77) == 0) ch = ' '; // invisible
    if (term().utf8) {
        wchar_t text[2] = {static_cast<wchar_t>(ch == 0 ? U' ' : CP437_TO_UNICODE[ch]), 0};
        cchar_t cell;
        setcchar(&cell, text, attrs, pair, nullptr);
        mvwadd_wch(stdscr, row, col, &cell);
    } else {
        mvwaddch(stdscr, row, col,
                 static_cast<chtype>(static_cast<unsigned char>(ascii_glyph(ch))) | attrs |
                     COLOR_PAIR(pair));
    }
}

// ---- Cursor ----------------------------------------------------------------------------
// Places the cursor, sends the screen update, then the cursor's style.
void show_cursor(const detail::DisplayState& s) {
    Terminal& t = term();
    const bool on_screen = s.cursor_row >= 0 && s.cursor_row < s.info.rows && s.cursor_col >= 0 &&
                           s.cursor_col < s.info.cols;
    // Scan line bit 5 switches the cursor off; a tall cursor is a block.
    const bool off = !on_screen || (s.shape_start & 0x20);
    const int height = s.shape_end - s.shape_start + 1;
    const bool block = height >= (s.info.mono ? 7 : 4);
    const int visibility = off ? 0 : (block ? 2 : 1);
    if (visibility != t.cursor_visibility) {
        curs_set(visibility);
        t.cursor_visibility = visibility;
    }
    if (on_screen) wmove(stdscr, s.cursor_row, s.cursor_col);
    wrefresh(stdscr);
    // The style goes out after the update, straight to the terminal: curses has no call
    // for it and has written everything before it by now.
    if (t.set_style && !off) {
        const int style = block ? 2 : 4; // steady block / steady underline
        if (style != t.cursor_style) {
            if (const char* seq = tparm(t.set_style, style, 0, 0, 0, 0, 0, 0, 0, 0)) {
                std::fputs(seq, stdout);
                std::fflush(stdout);
                restore().style_changed = 1;
            }
            t.cursor_style = style;
        }
    }
}

// ---- Backend operations ----------------------------------------------------------------
void follow_resize();
void key_wait_interrupted();

// A refusal of the full screen, with the way to the program's line mode (on a line of its
// own) if it has one.
std::string refusal(const std::string& why) {
    if (line_mode_hint().empty()) return why;
    return why + "\nfor the line mode run: " + line_mode_hint();
}

// "1 row" / "2 columns and 1 row": what the terminal lacks of rows x cols.
std::string missing_cells(int rows, int cols) {
    auto count = [](int n, const char* one, const char* many) {
        return std::to_string(n) + " " + (n == 1 ? one : many);
    };
    std::string out;
    if (cols < MIN_COLS) out = count(MIN_COLS - cols, "column", "columns");
    if (rows < MIN_ROWS) {
        if (!out.empty()) out += " and ";
        out += count(MIN_ROWS - rows, "row", "rows");
    }
    return out;
}

void load_terminfo_keys(KeyDecoder& d) {
    for (const TerminfoKey& k : terminfo_keys()) {
        if (const char* s = cap(k.name)) {
            if (s[0] == 0x1B) d.add_sequence(s, k.code); // single bytes stay plain keys
        }
    }
}

std::string unknown_terminal_message() {
    const char* name = std::getenv("TERM");
    return name && *name ? std::string("unknown terminal type '") + name + "' (see TERM)"
                         : std::string("TERM is not set: the terminal type is unknown");
}

std::string too_small_message(int rows, int cols) {
    return "the window is " + std::to_string(cols) + " x " + std::to_string(rows) + ", " +
           missing_cells(rows, cols) + " missing: enlarge it to at least 80 x 25";
}

bool terminal_size(int* rows, int* cols);

// Looks the terminal up before the full screen is entered, so that a refusal leaves the
// screen as it was: a terminal that cannot place the cursor (it would show the screen as a
// stream of text; the text is the kit's own message for it) or one that is too small.
bool terminal_usable(std::string* why) {
    int status = 0;
    if (setupterm(nullptr, STDOUT_FILENO, &status) != OK) {
        *why = unknown_terminal_message();
        return false;
    }
    const bool can_place = cap("cup") != nullptr;
    int rows = tigetnum("lines"), cols = tigetnum("cols");
    terminal_size(&rows, &cols); // the window's own size, where the terminal tells it
    del_curterm(cur_term);
    cur_term = nullptr;
    if (!can_place) {
        const char* name = std::getenv("TERM");
        *why = std::string("Unable to use a dumb terminal (TERM=") + (name ? name : "") +
               " cannot place the cursor)";
        return false;
    }
    if (rows > 0 && cols > 0 && (rows < MIN_ROWS || cols < MIN_COLS)) {
        *why = too_small_message(rows, cols); // an unknown size is left to curses
        return false;
    }
    return true;
}

bool open_terminal(detail::DisplayState& s, std::string* error) {
    Terminal& t = term();
    if (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO)) {
        *error = refusal("the full-screen display needs a terminal on standard input and output");
        return false;
    }
    if (std::string why; !terminal_usable(&why)) {
        *error = refusal(why);
        return false;
    }
    std::setlocale(LC_ALL, "");
    std::setlocale(LC_NUMERIC, "C"); // only the character set matters; numbers print as always
    t.utf8 = std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0;
    Restore& r = restore();
    tcgetattr(STDIN_FILENO, &r.saved);
    r.armed = false;
    if (wake_pipe[0] < 0 && pipe2(wake_pipe, O_NONBLOCK | O_CLOEXEC) != 0)
        wake_pipe[0] = wake_pipe[1] = -1; // then a resize is seen at the next key or flush
    // Before newterm, so that curses leaves these signals to us instead of handling them
    // with an exit of its own: the process must end by the signal it received.
    install_signals();
    t.screen = newterm(nullptr, stdout, stdin);
    if (!t.screen) {
        remove_signals();
        *error = refusal(unknown_terminal_message());
        return false;
    }
    // Curses may take its size from LINES and COLUMNS: a last check, giving the terminal back.
    auto refuse = [&](const std::string& why) {
        endwin();
        delscreen(t.screen);
        t.screen = nullptr;
        tcsetattr(STDIN_FILENO, TCSANOW, &r.saved);
        remove_signals();
        *error = refusal(why);
        return false;
    };
    int rows = 0, cols = 0;
    getmaxyx(stdscr, rows, cols);
    if (rows < MIN_ROWS || cols < MIN_COLS) return refuse(too_small_message(rows, cols));
    raw();
    noecho();
    nonl();
    intrflush(stdscr, FALSE);
    keypad(stdscr, TRUE); // keypad transmit mode, so the keys send what terminfo says
    scrollok(stdscr, FALSE);
    typeahead(-1); // keys are read here, not by curses: never hold back an update

    t.palette = Palette::mono;
    std::memset(t.pair_ready, 0, sizeof t.pair_ready);
    if (!s.info.mono && has_colors() && start_color() == OK) {
        if (COLORS >= 16 && COLOR_PAIRS >= 256)
            t.palette = Palette::colors16;
        else if (COLORS >= 8 && COLOR_PAIRS >= 64)
            t.palette = Palette::colors8;
        if (t.palette != Palette::mono) assume_default_colors(COLOR_WHITE, COLOR_BLACK);
    }
    t.set_style = cap("Ss");
    t.cursor_style = -1;
    t.cursor_visibility = -1;

    detail::display_reset_cells(rows, cols);
    t.shown.assign(s.cells.size(), 0);
    t.shown_valid = false;
    t.term_rows = rows;
    t.term_cols = cols;
    t.too_small = false;
    resized = 0;

    detail::key_input_setup(t.input, STDIN_FILENO);
    t.input.on_interrupt = key_wait_interrupted;
    t.input.wake_fd = wake_pipe[0];
    load_terminfo_keys(t.input.decoder);

    r.length = 0;
    append_cap(r, cap("sgr0"));
    append_cap(r, cap("cnorm"));
    append_cap(r, cap("rmkx"));
    append_cap(r, cap("rmcup"));
    r.style_changed = 0;
    r.style_reset[0] = '\0';
    if (const char* se = cap("Se"); se && std::strlen(se) < sizeof r.style_reset)
        std::strcpy(r.style_reset, se);
    r.armed = true;
    static bool at_exit = false;
    if (!at_exit) at_exit = std::atexit(close_at_exit) == 0;
    return true;
}

void close_terminal() {
    Terminal& t = term();
    if (!t.screen) return;
    restore().armed = false;
    curs_set(1);
    endwin();
    if (restore().style_changed && restore().style_reset[0]) { // the terminal's own style
        std::fputs(restore().style_reset, stdout);
        std::fflush(stdout);
    }
    delscreen(t.screen);
    t.screen = nullptr;
    tcsetattr(STDIN_FILENO, TCSANOW, &restore().saved);
    remove_signals();
}

void flush_terminal(const detail::DisplayState& s) {
    Terminal& t = term();
    if (!t.screen) return;
    if (resized) follow_resize(); // draws everything, or the notice
    if (t.too_small) return;      // the buffer is drawn once the terminal is large enough
    const int rows = s.info.rows, cols = s.info.cols;
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < cols; ++c) {
            const std::size_t i = (static_cast<std::size_t>(r) * cols + c) * 2;
            if (t.shown_valid && s.cells[i] == t.shown[i] && s.cells[i + 1] == t.shown[i + 1])
                continue;
            draw_cell(r, c, s.cells[i], s.cells[i + 1]);
            t.shown[i] = s.cells[i];
            t.shown[i + 1] = s.cells[i + 1];
        }
    }
    t.shown_valid = true;
    show_cursor(s); // and the update
}

// The terminal's size now; false when it cannot be asked.
bool terminal_size(int* rows, int* cols) {
    winsize ws{};
    if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &ws) != 0 || ws.ws_row == 0 || ws.ws_col == 0)
        return false;
    *rows = ws.ws_row;
    *cols = ws.ws_col;
    return true;
}

// After SIGWINCH: curses learns the new size; the whole screen is drawn again from the
// buffer, or, while the terminal is smaller than the kit's screen, one line says so (the
// kit's screen keeps its size, so drawing it would scroll the terminal and break it up).
void follow_resize() {
    Terminal& t = term();
    if (!resized || !t.screen) return;
    resized = 0;
    const detail::DisplayState& s = detail::display_state();
    int rows = t.term_rows, cols = t.term_cols;
    terminal_size(&rows, &cols);
    t.term_rows = rows;
    t.term_cols = cols;
    resizeterm(rows, cols);
    t.too_small = rows < s.info.rows || cols < s.info.cols;
    t.shown_valid = false;
    werase(stdscr);
    clearok(curscr, TRUE);
    if (!t.too_small) {
        flush_terminal(s);
        return;
    }
    const std::string notice = "Terminal too small: " + std::to_string(s.info.cols) + " x " +
                               std::to_string(s.info.rows) + " needed";
    wattrset(stdscr, A_NORMAL);
    mvwaddnstr(stdscr, 0, 0, notice.c_str(), cols);
    curs_set(0);
    t.cursor_visibility = 0;
    wrefresh(stdscr);
}

// While the terminal is too small no key is taken: what is typed meanwhile waits in the
// terminal's input and is read once the screen is shown again. Besides the wake pipe, the
// size is asked now and then, so that a lost signal cannot leave the notice up for good.
void wait_while_too_small() {
    Terminal& t = term();
    while (t.screen && t.too_small) {
        pollfd wake{wake_pipe[0], POLLIN, 0};
        if (poll(&wake, wake_pipe[0] >= 0 ? 1 : 0, 200) > 0) detail::drain_wake_pipe(wake_pipe[0]);
        int rows = 0, cols = 0;
        if (terminal_size(&rows, &cols) && (rows != t.term_rows || cols != t.term_cols))
            resized = 1;
        follow_resize();
    }
}

// Called when a key wait is interrupted by a signal.
void key_wait_interrupted() {
    follow_resize();
    wait_while_too_small();
}

void tone_terminal(int, int) {
    if (term().screen) beep();
}

void refuse_terminal() {
    tone_terminal(-1, -1);
}

int getkey_terminal(const detail::DisplayState& s) {
    flush_terminal(s);
    wait_while_too_small();
    return detail::key_input_getkey(term().input, refuse_terminal);
}

// While the terminal is too small no key waits (the program goes on; its keys are kept).
bool peekkey_terminal(const detail::DisplayState&, int* code) {
    follow_resize();
    if (term().too_small) return false;
    return detail::key_input_peekkey(term().input, code, refuse_terminal);
}

void text_terminal(std::string_view) {}

const detail::BackendOps TERMINAL_OPS = {open_terminal, close_terminal,  flush_terminal,
                                         tone_terminal, getkey_terminal, peekkey_terminal,
                                         text_terminal};

} // namespace

void terminal_backend_install(const char* line_mode) {
    line_mode_hint() = line_mode ? line_mode : "";
    detail::display_register_backend(Backend::terminal, &TERMINAL_OPS);
}

} // namespace plat
