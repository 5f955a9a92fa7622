/*
 * Reads a data file once, line by line, and stops at the first line that would not fit the memory
 * file or at a read failure. The outcome goes to data_check_reason, which words it as the tail of
 * a message.
 */
#include "amendo/data_check.h"

#include <vector>

#include "kit/memfile/memfile.h"
#include "kit/platform/files.h"

// A keyword line whose section body stays on disk (",M" or ",A" at its end).
static bool deferred_keyword(const char* text, int len) {
    return len >= 2 && text[0] == MF_KEYWORD_MARK && text[len - 2] == MF_SUFFIX_SEP &&
           (text[len - 1] == 'M' || text[len - 1] == 'A');
}

DataCheck check_data_file(const std::string& path, std::int16_t row_limit, std::int16_t row_width) {
    DataCheck result;
    plat::DosFile* f = nullptr;
    if (plat::dos_open(path.c_str(), plat::OpenMode::read, &f) != 0) {
        result.kind = DataCheck::unreadable;
        return result;
    }
    // One character more than a row holds tells a line that would be cut.
    const std::int16_t limit = std::int16_t(row_width + 1);
    // Width 80 gives a read limit of 81 and a buffer of 82, one byte beyond the limit.
    std::vector<char> buf(std::size_t(limit) + 1);
    int line = 0, rows = 0;
    bool in_deferred = false;
    for (;;) {
        int got = st_rd(f, buf.data(), limit, '\n', MF_TAB_WIDTH);
        // Tested before `got`, so that a failed read is not taken for the end of the file.
        if (plat::dos_file_error(f) != 0) {
            result.kind = DataCheck::unreadable;
            break;
        }
        if (got < 0) break;
        ++line;
        if (got > row_width) {
            result = {DataCheck::too_long, line};
            break;
        }
        const bool keyword = got > 0 && buf[0] == MF_KEYWORD_MARK;
        // The length test has already run, so an overlong line in a deferred body is still
        // reported; only the row count leaves it out.
        if (in_deferred && !keyword) continue;
        if (++rows > row_limit) {
            result = {DataCheck::too_many, line};
            break;
        }
        if (keyword) in_deferred = deferred_keyword(buf.data(), got);
    }
    plat::dos_close(f);
    return result;
}

std::string data_check_reason(const DataCheck& check, std::int16_t row_limit,
                              std::int16_t row_width) {
    switch (check.kind) {
    case DataCheck::too_long:
        return ": line " + std::to_string(check.line) + " is longer than " +
               std::to_string(row_width) + " characters";
    case DataCheck::too_many:
        return ": more than " + std::to_string(row_limit) + " lines (line " +
               std::to_string(check.line) + ")";
    // An unreadable file also gives "", so load_data goes on to mf_rd and its plain error message.
    default:
        return "";
    }
}
