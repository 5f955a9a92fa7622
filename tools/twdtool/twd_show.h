// twdtool show: a form or menu of a library loaded with the dialog-library loader onto the
// headless display, as an application would see it, printed as text, ANSI colours or HTML;
// or the list of a library's objects with the kind each loads as.
#pragma once

#include <string>
#include <vector>

// Starts the kit for show (headless display, forms and dialogs layers) and runs it: args are
// LIBRARY [OBJECT] [--menu|--form] [--color] [--html]. `tty`: standard output is a terminal
// (colours by default). Returns the exit status.
int twd_show(const std::vector<std::string>& args, bool tty);

// The screen of the headless display as text: UTF-8 rows, trailing blanks cut; with `ansi`
// every run of one attribute gets its SGR colours. Rows past the last non-blank row are left
// out.
std::string twd_screen_text(bool ansi);
// The screen as a standalone HTML page titled `title`.
std::string twd_screen_html(const std::string& title);
