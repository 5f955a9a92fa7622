// Whole-file reading and the safe replacement of a library file, for twdtool.
#pragma once

#include <string>

// Text for a DOS error number.
std::string twd_dos_message(int code);
// Reads the whole file; false with a message naming the path.
bool twd_read_file(const std::string& path, std::string* bytes, std::string* error);
// Writes to a temporary file beside the target, flushed to disk, then renamed over the
// target, so the target name never holds a half-written library. On failure the target is
// untouched and the temporary file is removed.
bool twd_write_file(const std::string& path, const std::string& bytes, std::string* error);
