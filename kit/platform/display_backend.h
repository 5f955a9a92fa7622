// Inside the display: the state the dispatcher keeps and the operations each backend
// provides. Only the display modules include this header.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "kit/platform/display.h"
#include "kit/platform/keys.h"

namespace plat::detail {

struct DisplayState {
    bool open = false;
    Backend backend = Backend::lines;
    DisplayInfo info;
    std::vector<std::uint8_t> cells; // rows * cols * 2
    int cursor_row = 0, cursor_col = 0;
    int shape_start = 6, shape_end = 7;
};

DisplayState& display_state();
// Gives the buffer rows x cols blank cells (space, attribute 07h), keeping the storage when
// the size is unchanged so that pointers into it stay valid.
void display_reset_cells(int rows, int cols);

struct BackendOps {
    // Sets up the backend; may change the size in the state. False with *error on failure.
    bool (*open)(DisplayState& s, std::string* error);
    void (*close)();
    void (*flush)(const DisplayState& s);
    void (*tone)(int duration_cs, int freq_hz); // beeps come as (-1, -1)
    int (*getkey)(const DisplayState& s);
    bool (*peekkey)(const DisplayState& s, int* code);
    void (*text)(std::string_view text);
};

extern const BackendOps lines_ops;
extern const BackendOps headless_ops;

// Makes a backend available to display_open. The lines and headless backends are always
// there; the terminal backend is registered by the programs that link it
// (terminal_backend_install), so that the others need no terminal library.
void display_register_backend(Backend backend, const BackendOps* ops);

// Keys from a file descriptor through the decoder (terminal and lines backends).
struct KeyInput {
    int fd = 0;
    KeyDecoder decoder;
    bool ended = false;    // end of input seen
    bool has_held = false; // a key taken from the decoder by a peek, not yet read
    int held = 0;
    void (*on_interrupt)() = nullptr; // called when a signal interrupts the wait
    // Read end of a non-blocking pipe that a signal handler writes to (-1: none): a wait
    // wakes on it and calls on_interrupt, even when the signal came before the wait began.
    int wake_fd = -1;
};
// Empties a non-blocking wake pipe.
void drain_wake_pipe(int fd);
// Sets the decoder's Esc delay from ESCDELAY (milliseconds, default 25).
void key_input_setup(KeyInput& in, int fd);
// Waits up to `timeout_ms` (-1 = for ever; a pending Esc may always take its delay to
// resolve) for a key and takes it; false when none came or the input has ended. Refused
// characters ring `refuse` once each.
bool key_input_wait(KeyInput& in, int timeout_ms, int* code, void (*refuse)());
// display_getkey / display_peekkey over a KeyInput.
int key_input_getkey(KeyInput& in, void (*refuse)());
bool key_input_peekkey(KeyInput& in, int* code, void (*refuse)());
// The end of input while a program waits for a key: restores the display, says so on
// stderr and ends the process with status 1 (waiting for ever would hang it).
[[noreturn]] void key_input_ended();
// Milliseconds on a steady clock.
std::int64_t steady_ms();

} // namespace plat::detail
