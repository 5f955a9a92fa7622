// Memory files: the kit's in-memory line store with keyword sections.
#pragma once

#include <cstdint>

namespace plat { struct DosFile; }

struct MemRow {
    std::int16_t length;
    char* text;                 // follows the header in the same allocation, NUL-ended
    // Keyword rows (text starts with '*') only; plain rows are allocated without these:
    std::int16_t section_state; // 0 ordinary; -n deferred, n rows on disk; +n deferred, loaded
    std::int32_t section_offset; // byte offset of the section's first body line in the source
};

struct MemFile {
    std::uint16_t signature;    // 0x464D, "MF"
    char* file_name;            // used by mf_wr when its caller passes none
    MemRow** rows;              // row limit + 1 slots; slots from row count on are null
    std::int16_t row_limit;
    std::int16_t row_width;
    std::int16_t row_count;
    std::int16_t longest;
    std::uint16_t flags;        // 1: list markers; 2: use an index file when reading
    char* keyword;              // selected section's keyword row text, null = whole file
    std::int16_t sel_start;
    std::int16_t sel_count;
    std::int16_t sel_longest;
    char* read_buffer;          // kept while deferred sections remain on disk
    plat::DosFile* source;      // kept open while deferred sections remain on disk
};

constexpr std::uint16_t MF_SIGNATURE = 0x464D;
constexpr char MF_KEYWORD_MARK = '*';
constexpr char MF_SUFFIX_SEP = ',';

MemFile* mf_new(std::int16_t row_limit, std::int16_t row_width);
void mf_free(MemFile* mf);
int mf_clr(MemFile* mf);
char* mf_row(std::int16_t index, MemFile* mf);
int mf_kwdset(const char* keyword, MemFile* mf);
int mf_rowrpl(std::int16_t row, MemFile* mf, const char* text);
int mf_rowins(std::int16_t row, MemFile* mf, const char* text);
MemRow* mf_mkrow(const char* text);

// Text files.
int st_rd(plat::DosFile* stream, char* buffer, std::int16_t limit, int end_char,
          std::int16_t tab_width);
int st_wr(plat::DosFile* stream, const char* text);
int mf_rd(const char* file_name, MemFile* mf);
int mf_wr(const char* file_name, int mode, MemFile* mf);
