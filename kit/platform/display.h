// The display the kit draws on: a PC-style video buffer (character byte, attribute byte per
// cell, row after row) shown by one of three backends.
//
//  terminal  ncursesw full screen: changed cells only at flush, code page 437 as Unicode,
//            PC attributes as colours, cursor shape, bell. A backend of its own
//            (kit/platform/terminal/terminal.h): present only in the programs that link it
//            and call terminal_backend_install().
//  lines     for command-line tools: text written into the full-screen window reaches
//            standard output as plain lines (display_text), in order, once.
//  headless  memory only: the screen is read back by tests, keys come from a script.
//
// TW_DISPLAY=terminal|lines|headless overrides the program's choice.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace plat {

enum class Backend { terminal, lines, headless };

struct DisplayInfo {
    int rows = 25;
    int cols = 80;
    bool mono = false; // TW_MONO=1: the kit reports video mode 7
};

// Opens the display. `preferred` is the program's choice, overridden by TW_DISPLAY (an
// unknown value, or a backend the program does not have, fails with a message). The
// terminal backend needs a terminal on standard input and output that can place the cursor
// and refuses one smaller than 80 x 25. A failure returns false and fills *error with a
// message for the user that starts with the program's name. The terminal's size at open is
// the buffer's size (lines and headless: 25 x 80); it stays so when the terminal is resized.
// Opening twice returns the open display.
// The terminal is restored by display_close, at exit() and on SIGINT, SIGTERM, SIGHUP,
// SIGSEGV and SIGABRT (restored, then the signal takes its course).
bool display_open(Backend preferred, std::string* error = nullptr);
void display_close(); // restores the terminal; safe to call more than once
bool display_is_open();
Backend display_backend();
DisplayInfo display_info();

// The video buffer: rows * cols * 2 bytes, owned by the display. It stays valid after
// display_close and across a reopen of the same size.
std::uint8_t* display_buffer();
// Makes the visible screen equal the buffer (terminal: changed cells only).
void display_flush();

void display_set_cursor(int row, int col); // outside the screen hides the cursor
void display_get_cursor(int* row, int* col);
void display_set_cursor_shape(int start_line, int end_line); // BIOS scan lines
void display_get_cursor_shape(int* start_line, int* end_line);

void display_beep();                             // BEL
void display_tone(int duration_cs, int freq_hz); // a tone; the terminal rings its bell

// Keys as kit key codes: 1-255 a character, negative BIOS scan codes, 0 the empty key
// that Ctrl-Break leaves (Ctrl-\ on the terminal).
// The terminal and lines backends read standard input through the KeyDecoder; characters
// without a code page 437 form are refused with the bell. When the input ends while a key is
// awaited, the display is closed and the process ends with status 1 (it would hang else).
int display_getkey(); // waits
// The waiting key without removing it; false when none waits (never blocks beyond the
// Esc delay).
bool display_peekkey(int* code);

// Text that a command-line tool writes into the full-screen window (lines backend:
// written to standard output as given, flushed at each line end; headless: kept in the
// text log; terminal: ignored).
void display_text(std::string_view text);

// ---- Headless backend, for tests ----------------------------------------------------
// Opens (or re-opens) a headless display of the given size, closing any other display:
// blank cells (space, attribute 07h), cursor at 0,0, script, tones and text log cleared.
// TW_MONO=1 makes it monochrome, as with display_open.
void headless_open(int rows = 25, int cols = 80);
// Appends keys to the script. A key read from an empty script ends the test run with a
// failure message on stderr and exit status 3; it never hangs.
void headless_push_keys(const std::vector<int>& keys);
// Every column of the row, trailing blanks included, as UTF-8 through the code page 437
// table; a NUL character reads as a blank. "" for a row outside the screen.
std::string headless_row_text(int row);
std::vector<std::string> headless_screen();   // every row
std::uint8_t headless_attr(int row, int col); // 0 outside the screen
std::uint8_t headless_char(int row, int col); // 0 outside the screen
struct ToneRecord {
    int duration_cs;
    int freq_hz;
};
const std::vector<ToneRecord>& headless_tones(); // beeps are recorded as {-1, -1}
std::string headless_text_log();                 // everything passed to display_text

} // namespace plat
