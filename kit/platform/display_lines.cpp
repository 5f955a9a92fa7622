// The lines display: what a command-line tool writes into the full-screen window goes to
// standard output as plain text. The video buffer still exists, in memory only.
#include <unistd.h>

#include <cstdio>

#include "kit/platform/display_backend.h"

namespace plat {

namespace {

detail::KeyInput& input() {
    static detail::KeyInput in;
    return in;
}

bool open_lines(detail::DisplayState&, std::string*) {
    detail::key_input_setup(input(), STDIN_FILENO);
    return true;
}

void close_lines() {
    std::fflush(stdout);
}

void flush_lines(const detail::DisplayState&) {}

// No escape sequences on standard output: a bell goes to a terminal on stderr, if any.
void tone_lines(int, int) {
    if (isatty(STDERR_FILENO)) {
        std::fputc('\a', stderr);
        std::fflush(stderr);
    }
}

void refuse_lines() {
    tone_lines(-1, -1);
}

// Standard input is not in raw mode here: the line discipline turns Enter into LF.
int enter_as_cr(int code) {
    return code == '\n' ? key::ENTER : code;
}

int getkey_lines(const detail::DisplayState&) {
    std::fflush(stdout); // a prompt written so far is seen before the program waits
    return enter_as_cr(detail::key_input_getkey(input(), refuse_lines));
}

bool peekkey_lines(const detail::DisplayState&, int* code) {
    if (!detail::key_input_peekkey(input(), code, refuse_lines)) return false;
    *code = enter_as_cr(*code);
    return true;
}

// The text goes out as given, through the same stream as the program's own printf, and is
// flushed at each line end so that it interleaves with stderr and other writers in order.
void text_lines(std::string_view text) {
    if (text.empty()) return;
    std::fwrite(text.data(), 1, text.size(), stdout);
    if (text.find('\n') != std::string_view::npos) std::fflush(stdout);
}

} // namespace

namespace detail {
const BackendOps lines_ops = {open_lines,   close_lines,   flush_lines, tone_lines,
                              getkey_lines, peekkey_lines, text_lines};
} // namespace detail

} // namespace plat
