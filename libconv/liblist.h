// The library list of the library dialog: one row per convertible library of the current
// directory, in a memory file. A row is the mark character (the check mark when checked, a
// blank when not), a blank and the file name as stored on disk; rows are as wide as the
// longest name found needs.
#pragma once

#include <string>

struct MemFile;

constexpr unsigned char CV_CHECK_MARK = 0xFB;
constexpr char CV_SELECTED[] = "<<Selected>>";

// Builds the list of the current directory's convertible libraries into *list (a previous
// list is reused when it has room, else freed). Libraries that cannot be converted are left
// out without a message. Leaves *list null when there is none. Returns the rows found.
int cv_list_build(MemFile** list);
// The rows of the list that carry the check mark.
int cv_list_checked(MemFile* list);
// The field text the checks give: "" for none, the library's name for one, "<<Selected>>"
// for two or more.
std::string cv_list_field_text(MemFile* list);
// Sets or clears the mark of one row, or of every row (row -1).
void cv_list_mark(MemFile* list, int row, bool checked);
