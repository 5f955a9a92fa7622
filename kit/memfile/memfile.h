// Memory files: the kit's in-memory line store with keyword sections.
//
// A memory file is a table of text rows with a fixed row limit and row width. Rows whose
// text starts with '*' are keyword rows; a section is a keyword row and the rows behind it
// up to the next keyword row. Keyword rows ending in ",M" or ",A" mark deferred sections,
// whose bodies mf_rd leaves in the file; a ",A" section is loaded when it is selected and
// released when another section is selected, a ",M" section cannot be selected.
//
// Every public operation follows the kit's reporting convention: a failure stores its code
// in TW_ERR (1 allocation, 2 open, 3 reading/positioning the source, 4 write, 5 close,
// 9 row limit, 10 no such section), and before returning the operation calls the kit error
// handler with its name whenever TW_ERR is non-zero.
#pragma once

#include <cstdint>

namespace plat {
struct DosFile;
}

struct MemRow {
    std::int16_t length;
    char* text; // follows the header in the same allocation, NUL-ended
    // Keyword rows (text starts with '*') only; plain rows are allocated without these:
    std::int16_t section_state;  // 0 ordinary; -n deferred, n rows on disk; +n deferred, loaded
    std::int32_t section_offset; // byte offset of the section's first body line in the source
};

struct MemFile {
    std::uint16_t signature; // 0x464D, "MF"
    char* file_name;         // used by mf_wr when its caller passes none (not owned)
    MemRow** rows;           // row limit + 1 slots; slots from row count on are null
    std::int16_t row_limit;
    std::int16_t row_width;
    std::int16_t row_count;
    std::int16_t longest;
    std::uint16_t flags; // 1: list markers; 2: use an index file when reading
    char* keyword;       // selected section's keyword row text, null = whole file
    std::int16_t sel_start;
    std::int16_t sel_count;
    std::int16_t sel_longest;
    char* read_buffer;     // kept while deferred sections remain on disk
    plat::DosFile* source; // kept open while deferred sections remain on disk
};

constexpr std::uint16_t MF_SIGNATURE = 0x464D;
constexpr char MF_KEYWORD_MARK = '*';
constexpr char MF_SUFFIX_SEP = ',';
constexpr std::int16_t MF_TAB_WIDTH = 8; // tab stops used by st_rd / st_wr callers and mf_rd
constexpr std::uint16_t MF_LIST_MARKERS = 1;
constexpr std::uint16_t MF_USE_INDEX = 2;

// Empty memory file, or null (error 1; error 9 for a negative limit or width).
MemFile* mf_new(std::int16_t row_limit, std::int16_t row_width);
// Releases the rows, the open source stream, the table and the record. Null is ignored.
void mf_free(MemFile* mf);
// Releases every row and the kept source stream; 0 when closing that stream failed.
int mf_clr(MemFile* mf);
// Text of row `index` of the selection, or null for an empty slot or an index outside
// the table.
char* mf_row(std::int16_t index, MemFile* mf);
// Selects the section named `keyword` (a ",x" suffix of the row is ignored in the
// comparison), or the whole file for null. 1 selected, 0 failed (error 9, 10, 3 or 1).
int mf_kwdset(const char* keyword, MemFile* mf);
// Replace / insert at `row` of the selection (-1: behind its last row). The text may hold
// several '\n'-separated lines (one trailing '\n' is ignored), each becoming one row; rows
// are cut to the row width. 1 stored, -1 stored with a row cut, 0 failed (error 9 or 1).
// An index behind the last row of the table means the end of the table.
int mf_rowrpl(std::int16_t row, MemFile* mf, const char* text);
int mf_rowins(std::int16_t row, MemFile* mf, const char* text);
// A row holding a copy of `text` (empty for null), or null (error 1).
MemRow* mf_mkrow(const char* text);

// Text files.
//
// Reads one line into `buffer` (limit characters at most, then a NUL): a line ends at LF,
// CR, CR LF or LF CR (CR CR and LF LF are two ends) or at `end_char`; a Ctrl-Z at its start
// ends the file, inside it ends the line. Tabs become blanks up to the next multiple of
// `tab_width`. The rest of a longer line is dropped. Returns the characters stored, or -1
// at end of file (or a read error, see dos_file_error) before any character.
int st_rd(plat::DosFile* stream, char* buffer, std::int16_t limit, int end_char,
          std::int16_t tab_width);
// Writes `text`, packing runs of blanks that reach a tab stop into tabs. 1, or 0 (error 4).
int st_wr(plat::DosFile* stream, const char* text);
// Loads a text file (one row per line, at most row width characters, a NUL byte ends a
// row's text). With flag MF_USE_INDEX an index file "<name>.inx" beside it is read when
// present and written otherwise (not for a keyword row that is no deferred section but
// would read back as one, "*N,A*5,3"). 1 loaded, 0 failed (error 1, 2, 3, 5 or 9).
int mf_rd(const char* file_name, MemFile* mf);
// Writes every row of the table, each followed by "\n". `mode` is 'w' (create or
// truncate) or 'a' (append); a null name means the record's file name. 1, or 0 (2, 4, 5).
int mf_wr(const char* file_name, int mode, MemFile* mf);
int mf_wr(const char* file_name, const char* mode, MemFile* mf); // mode "w", "a", ...
