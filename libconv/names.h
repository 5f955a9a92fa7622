// Names the converter makes: library paths with their extension, backup names, the
// directory a temporary file goes to, and the texts of the scroll-region data record.
#pragma once

#include <string>
#include <string_view>

struct CvSrgnData;

// Where the extension of a path starts: the last '.' after the last '\' or '/' (or the drive
// colon); npos when the file name has none.
std::size_t cv_extension_at(std::string_view path);
// The path with its extension (if any) replaced by `ext` (".twd", ".old").
std::string cv_with_extension(std::string_view path, std::string_view ext);
// A typed library name as the path to convert: no extension or ".twd" in any case gives the
// name with ".twd"; false for any other extension.
bool cv_library_path(std::string_view name, std::string* path);
// The library name of a library list row (a mark character, a blank, the name): the rest of
// the row after the mark and its blank, trailing blanks dropped, so names with blanks survive.
// Empty when the row holds no name.
std::string cv_row_library(std::string_view row);
// The directory part of a path (up to and including the last '\' or '/', or the drive and
// colon), empty when it has none.
std::string cv_directory_of(std::string_view path);
// The path as the scroll-region dialog shows it: whole up to 16 characters, else "..." and
// its last 13.
std::string cv_shown_path(std::string_view path);
// The object name of a directory entry buffer: its stored length, at most 16 bytes.
std::string_view cv_entry_name(const void* entry);
// Fills the dialog's data record; every text is cut at its place's width.
void cv_srgn_fill(CvSrgnData* data, std::string_view library_path, std::string_view object,
                  std::string_view region);
