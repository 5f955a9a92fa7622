// The display dispatcher: the video buffer, cursor and shape, and the backend chosen at open.
#include "kit/platform/display.h"

#include <cerrno> // program_invocation_short_name
#include <cstdlib>
#include <cstring>

#include "kit/platform/display_backend.h"

namespace plat {

namespace detail {

// The state is built on the first call, so code that runs before display_open, even a static
// initialiser, already finds a buffer filled with blanks in attribute 07h. Every later call
// returns the same object, which the functions below all share.
DisplayState& display_state() {
    static DisplayState state = [] {
        DisplayState s;
        s.cells.resize(static_cast<std::size_t>(s.info.rows) * s.info.cols * 2);
        for (std::size_t i = 0; i < s.cells.size(); i += 2) {
            s.cells[i] = ' ';
            s.cells[i + 1] = 0x07;
        }
        return s;
    }();
    return state;
}

// Each cell takes two bytes, character then attribute, so 25 rows of 80 columns need 4000 bytes.
// The whole content is overwritten, and a resize that grows the buffer may move it, so a pointer
// taken earlier from display_buffer must be fetched again.
void display_reset_cells(int rows, int cols) {
    DisplayState& s = display_state();
    s.info.rows = rows;
    s.info.cols = cols;
    s.cells.resize(static_cast<std::size_t>(rows) * cols * 2);
    for (std::size_t i = 0; i < s.cells.size(); i += 2) {
        s.cells[i] = ' ';
        s.cells[i + 1] = 0x07;
    }
}

} // namespace detail

namespace {

using detail::display_state;
using detail::DisplayState;

// The backends by name; a backend whose operations are null is not linked into the program.
struct BackendEntry {
    Backend backend;
    const char* name;
    const detail::BackendOps* ops;
};
// The terminal row starts without operations and gets them through display_register_backend, while
// the other two are bound here. entry_of falls back to index 1, so the order of the rows matters.
BackendEntry g_backends[] = {
    {Backend::terminal, "terminal", nullptr},
    {Backend::lines, "lines", &detail::lines_ops},
    {Backend::headless, "headless", &detail::headless_ops},
};

BackendEntry& entry_of(Backend b) {
    for (BackendEntry& e : g_backends)
        if (e.backend == b) return e;
    return g_backends[1]; // not reached: every Backend has its row
}

// Follows the backend stored in the state, so display_open must check the entry for null and store
// its choice before it calls this.
const detail::BackendOps& ops() {
    return *entry_of(display_state().backend).ops;
}

// Each line of a message for the user starts with the program's name, as the shell's do.
std::string for_user(const std::string& message) {
    const std::string name = std::string(program_invocation_short_name) + ": ";
    std::string out = name;
    for (char c : message) {
        out += c;
        // The name goes in after each line break as well: "a\nb" becomes "prog: a\nprog: b".
        if (c == '\n') out += name;
    }
    return out;
}

// An unset or empty variable counts as success and leaves *out at the caller's choice. Only a name
// that matches no row exactly, case included, fails.
bool env_backend(Backend* out, std::string* error) {
    const char* v = std::getenv("TW_DISPLAY");
    if (!v || !*v) return true;
    for (const BackendEntry& e : g_backends) {
        if (std::strcmp(v, e.name) == 0) {
            *out = e.backend;
            return true;
        }
    }
    if (error)
        *error = for_user(std::string("TW_DISPLAY=") + v +
                          " is not a display (use terminal, lines or headless)");
    return false;
}

bool env_mono() {
    const char* v = std::getenv("TW_MONO");
    return v && std::strcmp(v, "1") == 0;
}

// The BIOS cursor shape the kit starts with: underline in both modes.
void default_shape(DisplayState& s) {
    s.shape_start = s.info.mono ? 0x0B : 0x06;
    s.shape_end = s.info.mono ? 0x0C : 0x07;
}

} // namespace

// Has to run before display_open asks for this backend, because a null entry makes the open fail.
void detail::display_register_backend(Backend backend, const detail::BackendOps* ops) {
    entry_of(backend).ops = ops;
}

bool display_open(Backend preferred, std::string* error) {
    DisplayState& s = display_state();
    // A second open succeeds without looking at `preferred`; changing the backend takes a
    // display_close first.
    if (s.open) return true;
    Backend backend = preferred;
    // The environment wins over the caller's preference.
    if (!env_backend(&backend, error)) return false;
    if (!entry_of(backend).ops) {
        if (error)
            *error = for_user(std::string("this program has no ") + entry_of(backend).name +
                              " display (TW_DISPLAY=" + entry_of(backend).name + ")");
        return false;
    }
    s.backend = backend;
    // Must come before default_shape, which picks the cursor lines by this flag.
    s.info.mono = env_mono();
    detail::display_reset_cells(25, 80);
    s.cursor_row = 0;
    s.cursor_col = 0;
    default_shape(s);
    std::string why;
    if (!ops().open(s, &why)) {
        if (error) *error = for_user(why);
        return false;
    }
    // Set only once the backend has opened, so a failed open can be tried again and a
    // display_flush made during it does nothing.
    s.open = true;
    return true;
}

void display_close() {
    DisplayState& s = display_state();
    if (!s.open) return;
    // Cleared before the backend closes, so a nested display_close returns at once.
    s.open = false;
    ops().close();
}

bool display_is_open() {
    return display_state().open;
}
Backend display_backend() {
    return display_state().backend;
}
DisplayInfo display_info() {
    return display_state().info;
}

// The cell at row r, column c starts at byte (r * cols + c) * 2: with 80 columns, row 1 begins at
// byte 160. Changes are handed to the backend by display_flush.
std::uint8_t* display_buffer() {
    return display_state().cells.data();
}

void display_flush() {
    DisplayState& s = display_state();
    if (s.open) ops().flush(s);
}

// Only records the position; display_flush passes it on with the rest of the state.
void display_set_cursor(int row, int col) {
    DisplayState& s = display_state();
    s.cursor_row = row;
    s.cursor_col = col;
}

void display_get_cursor(int* row, int* col) {
    const DisplayState& s = display_state();
    if (row) *row = s.cursor_row;
    if (col) *col = s.cursor_col;
}

void display_set_cursor_shape(int start_line, int end_line) {
    DisplayState& s = display_state();
    s.shape_start = start_line;
    s.shape_end = end_line;
}

void display_get_cursor_shape(int* start_line, int* end_line) {
    const DisplayState& s = display_state();
    if (start_line) *start_line = s.shape_start;
    if (end_line) *end_line = s.shape_end;
}

// Shares the backend's tone operation, which therefore has to accept -1 for both duration and
// frequency.
void display_beep() {
    if (display_state().open) ops().tone(-1, -1);
}

void display_tone(int duration_cs, int freq_hz) {
    if (display_state().open) ops().tone(duration_cs, freq_hz);
}

int display_getkey() {
    DisplayState& s = display_state();
    return ops().getkey(s);
}

// The local lets callers pass null to ask only whether a key is there; *code stays untouched when
// none is.
bool display_peekkey(int* code) {
    DisplayState& s = display_state();
    int c = 0;
    if (!ops().peekkey(s, &c)) return false;
    if (code) *code = c;
    return true;
}

void display_text(std::string_view text) {
    if (display_state().open) ops().text(text);
}

} // namespace plat
