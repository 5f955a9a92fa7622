// Helpers shared by the memory-file sources; not part of the kit's interface.
#pragma once

#include "kit/memfile/memfile.h"

#include <cstddef>

namespace mfint {

// Plain rows carry only length and text; keyword rows the whole MemRow.
constexpr std::size_t PLAIN_HEADER = offsetof(MemRow, section_state);
constexpr std::size_t KEYWORD_HEADER = sizeof(MemRow);

// Characters a deferred keyword line of an index file may carry behind its name:
// '*', the offset (at most 10 digits), ',' and the line count (at most 5 digits).
constexpr int INDEX_EXTRA = 10 + 5 + 2;

inline bool is_keyword_text(const char* text) {
    return text != nullptr && text[0] == MF_KEYWORD_MARK;
}
inline bool is_keyword(const MemRow* row) {
    return row != nullptr && row->length > 0 && is_keyword_text(row->text);
}

// A row of `len` characters copied from `text` (which need not be NUL-ended), with room
// for `spare` more characters behind them; the text is NUL-ended at `len`. Null when the
// allocation fails (error 1).
MemRow* make_row(const char* text, int len, int spare = 0);
void free_row(MemRow* row);

// Keyword comparison: the row's name without a trailing ",x" suffix, compared over the
// longer of the two names.
bool names_match(const char* keyword, const char* row_text);
// True when `text` of `len` characters ends in ",M" or ",A".
bool has_deferred_suffix(const char* text, int len);

// Empties the record without reporting; false when closing the source stream failed.
bool clear(MemFile* mf);
// Selects the whole file.
void select_all(MemFile* mf);
// Selects the section whose keyword row is at table index `kw`.
void select_at(MemFile* mf, int kw);
// Index of `row` in the table, or -1.
int find_row(const MemFile* mf, const MemRow* row);
// A caller's text may be a row of the very table an operation is about to release. Returns
// a copy (release it with mem_free) when `text` points into the text of one of the rows
// first .. end - 1, else null; null with *failed set when the copy cannot be allocated.
char* copy_if_in_rows(const MemFile* mf, int first, int end, const char* text, bool* failed);

// st_wr without reporting.
int write_text(plat::DosFile* stream, const char* text);

} // namespace mfint
