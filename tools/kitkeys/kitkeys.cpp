// kitkeys: shows the kit key code and name of every key pressed, so that a user can check
// that the terminal delivers the keys the tools need. Two Esc presses in a row end it.
#include <cstdio>
#include <cstring>

#include "kit/display/kit.h"
#include "kit/display/video.h"
#include "kit/display/window.h"
#include "kit/platform/cp437.h"
#include "kit/platform/keys.h"
#include "kit/platform/terminal/terminal.h"

#ifndef TWKIT_VERSION
#define TWKIT_VERSION "0.0.0"
#endif

namespace {

constexpr std::uint8_t TEXT_ATTR = 1; // logical attributes of the kit's default map
constexpr std::uint8_t FRAME_ATTR = 3;
constexpr std::uint8_t PROMPT_ATTR = 0;

const char* const USAGE = "usage: kitkeys [--help | --version]\n"
                          "Shows the kit key code and name of each key pressed.\n"
                          "Press Esc twice in a row to end. It needs a terminal of at least\n"
                          "80 x 25; TW_DISPLAY=lines kitkeys reads keys in the line mode.\n";

const char* const PROMPT = "Press any key to see its code.  Esc twice in a row ends kitkeys.";

// Adds a line at the bottom of the window; the older lines move up. On the lines display
// (TW_DISPLAY=lines, keys from a pipe) the line goes to standard output as well.
void show_key(Window* w, int inner_rows, int code, bool full_screen) {
    wn_scroll(w, 1, 3);
    wn_cursor(w, inner_rows - 1, 0);
    wn_printf(w, " %6d   %s", code, plat::key_name(code).c_str());
    if (!full_screen) // standard output is read as UTF-8, the window holds code page 437
        wn_printf(&wn0, "%d %s\n", code, plat::cp437_to_utf8(plat::key_name(code)).c_str());
}

} // namespace

int main(int argc, char** argv) {
    if (argc > 1) {
        const char* arg = argv[1];
        if (std::strcmp(arg, "--help") == 0 || std::strcmp(arg, "-h") == 0) {
            std::fputs(USAGE, stdout);
            return 0;
        }
        if (std::strcmp(arg, "--version") == 0) {
            std::printf("kitkeys version %s\n", TWKIT_VERSION);
            return 0;
        }
        // kitkeys takes no arguments: say which one is wrong, then how to call it.
        if (arg[0] == '-' && arg[1] != '\0')
            std::fprintf(stderr, "kitkeys: unknown option '%s'\n", arg);
        else
            std::fprintf(stderr, "kitkeys: unexpected argument '%s'\n", arg);
        std::fputs(USAGE, stderr);
        return 2;
    }
    display_install();
    plat::terminal_backend_install("TW_DISPLAY=lines kitkeys");
    kit_backend = plat::Backend::terminal;
    kit_init(); // a terminal smaller than 80 x 25 ends the program here with a message

    const int rows = vid_screen.rows, cols = vid_screen.cols;
    Window* w = wn_def(0, 0, rows - 1, cols, wn_single, TEXT_ATTR);
    if (!w) kit_fatal_nomem();
    w->border_attr = FRAME_ATTR;
    w->title_attr = FRAME_ATTR;
    w->title = " kitkeys: kit key code and name of each key ";
    w->title_pos = 2;
    wn_up(w);
    const bool full_screen = plat::display_backend() == plat::Backend::terminal;
    if (full_screen)
        wn_putsat(&wn0, rows - 1, 1, PROMPT_ATTR, 2, PROMPT);
    else
        wn_printf(&wn0, "%s\n", PROMPT);
    cur_set(rows, 0); // below the screen: no cursor

    const int inner_rows = rows - 3; // less the border's two rows
    int previous = 0;
    for (;;) {
        const int code = kb_getkey();
        show_key(w, inner_rows, code, full_screen);
        if (code == plat::key::ESC && previous == plat::key::ESC) break;
        previous = code;
    }
    wn_dn(w);
    wn_free(w);
    kit_close();
    return 0;
}
