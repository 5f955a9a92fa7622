// Checks an upgrade data file against the limits of the memory file that will hold it, so
// that data the reader would cut or refuse is reported plainly instead.
#pragma once

#include <cstdint>
#include <string>

struct DataCheck {
    enum Kind {
        ok,
        unreadable, // the file does not open or a read fails
        too_long,   // line `line` has more than row-width characters (tabs expanded)
        too_many,   // line `line` would be row number row-limit + 1
    } kind = ok;
    int line = 0; // 1-based line number of the fault
};

// Reads `path` line by line as the memory-file reader does (same line ends, tab expansion
// and deferred section bodies, which are not stored and so not counted against the limit).
DataCheck check_data_file(const std::string& path, std::int16_t row_limit, std::int16_t row_width);
// The reason as a message tail: ": line 3 is longer than 80 characters", "" when ok or
// unreadable.
std::string data_check_reason(const DataCheck& check, std::int16_t row_limit,
                              std::int16_t row_width);
