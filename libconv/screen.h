// The full-screen converter: its start-up and main menu, the directory and library dialogs
// with the check list, the conversion run with its progress line and failure window, and the
// scroll-region dialog, all taken from the dialog library libconv.twd.
#pragma once

#include <string>

struct Form;
struct ListObj;
struct MemFile;

// Where libconv.twd is looked for: TWDPATH (a separator added when it has none at its end),
// else libconv.twd of the current directory when there is one, else `installed`. The
// result is a full path.
std::string cv_dialog_path(const char* twdpath, const std::string& installed);

// The two prompt lines of the check list, joined.
std::string cv_checklist_prompt();

// Runs the check list over `list` (a list object over the library list): Enter toggles the
// mark of the highlighted row, Alt-A and Alt-U check and uncheck every row, F10 and Esc
// accept, any other key searches by letter. The list key table, and the message window's
// rows, are the kit's again afterwards. Returns ls_run's result.
int cv_checklist_run(Form* form, ListObj* list);

// The full-screen program: exit status 0 after a normal end with nothing pending, 1 when
// libconv.twd cannot be opened, the menu cannot be loaded, or a failure is printed at the end.
int cv_screen_main(const char* argv0);
