// The full-screen terminal display (ncursesw), a backend of its own: only the programs that
// run full screen link it (CMake target tw_terminal), so the command-line tools need no
// terminal library. Such a program registers it at start-up, before the display opens.
#pragma once

namespace plat {

// Makes Backend::terminal available to display_open. `line_mode`, when the program has a
// line mode, says how to get it ("TW_DISPLAY=lines kitkeys"); every refusal of the full
// screen then ends with it.
void terminal_backend_install(const char* line_mode = nullptr);

} // namespace plat
