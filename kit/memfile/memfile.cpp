// Memory file store: the record, its rows and section selection.
#include "kit/memfile/memfile.h"

#include "kit/core/error.h"
#include "kit/core/memory.h"
#include "kit/memfile/memfile_int.h"
#include "kit/platform/files.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>

namespace mfint {

// The header and the text share one block. A keyword row gets the whole MemRow, a plain row only
// the part in front of section_state, so that field must not be touched before is_keyword has said
// yes.
MemRow* make_row(const char* text, int len, int spare) {
    if (len < 0) len = 0;
    if (spare < 0) spare = 0;
    // The length test comes first, so a null text with length 0 is not read; mf_mkrow relies on
    // this.
    const bool keyword = len > 0 && text[0] == MF_KEYWORD_MARK;
    const std::size_t header = keyword ? KEYWORD_HEADER : PLAIN_HEADER;
    auto* block = static_cast<unsigned char*>(
        mem_get(header + static_cast<std::size_t>(len) + static_cast<std::size_t>(spare) + 1));
    if (block == nullptr) return nullptr;
    auto* row = reinterpret_cast<MemRow*>(block);
    row->length = static_cast<std::int16_t>(len);
    row->text = reinterpret_cast<char*>(block + header);
    if (len > 0) std::memcpy(row->text, text, static_cast<std::size_t>(len));
    row->text[len] = '\0';
    return row;
}

// One release is enough, because the text lies in the same block as the header.
void free_row(MemRow* row) {
    mem_free(row);
}

// Drops any ",x" ending, not only ",M" and ",A": "*AB,A" and "*AB,Z" both give 3.
static int name_length(const char* text) {
    int c = static_cast<int>(std::strlen(text));
    if (c >= 2 && text[c - 2] == MF_SUFFIX_SEP) c -= 2;
    return c;
}

bool names_match(const char* keyword, const char* row_text) {
    const int k = static_cast<int>(std::strlen(keyword));
    const int c = name_length(row_text);
    // Comparing over the longer length rules out prefixes: "*AB" against the row "*ABC,A" compares
    // 4 characters and fails at the NUL against 'C', while "*ABC" matches. A keyword that carries
    // a suffix itself matches only a row with the same suffix.
    return std::strncmp(keyword, row_text, static_cast<std::size_t>(std::max(k, c))) == 0;
}

bool has_deferred_suffix(const char* text, int len) {
    return len >= 2 && text[len - 2] == MF_SUFFIX_SEP &&
           (text[len - 1] == 'M' || text[len - 1] == 'A');
}

// The table, its limits, the flags and the file name survive, so the record can be filled again at
// once.
bool clear(MemFile* mf) {
    if (mf->rows != nullptr) {
        for (int i = 0; i < mf->row_count; ++i) {
            if (mf->rows[i] != nullptr) {
                free_row(mf->rows[i]);
                mf->rows[i] = nullptr;
            }
        }
    }
    mf->sel_longest = 0;
    mf->sel_count = 0;
    mf->sel_start = 0;
    mf->longest = 0;
    mf->row_count = 0;
    // The keyword points into the text of a row just released, so it must not outlive the rows.
    mf->keyword = nullptr;
    bool ok = true;
    if (mf->read_buffer != nullptr) {
        mem_free(mf->read_buffer);
        mf->read_buffer = nullptr;
    }
    if (mf->source != nullptr) {
        // dos_close releases the stream even when it reports an error.
        if (plat::dos_close(mf->source) != plat::DOS_OK) {
            TW_ERR = TWE_CLOSE;
            ok = false;
        }
        mf->source = nullptr;
    }
    return ok;
}

void select_all(MemFile* mf) {
    mf->keyword = nullptr;
    mf->sel_start = 0;
    mf->sel_count = mf->row_count;
    mf->sel_longest = mf->longest;
}

// The caller must pass the index of a keyword row. Nothing is loaded here: a deferred section
// whose body is still on disk gets a count of 0.
void select_at(MemFile* mf, int kw) {
    int count = 0;
    int longest = 0;
    for (int i = kw + 1; i < mf->row_count && mf->rows[i] != nullptr; ++i) {
        if (is_keyword(mf->rows[i])) break;
        ++count;
        longest = std::max(longest, static_cast<int>(mf->rows[i]->length));
    }
    // This borrows the row's text without a copy, so the selection has to change before that row
    // is released.
    mf->keyword = mf->rows[kw]->text;
    mf->sel_start = static_cast<std::int16_t>(kw + 1);
    mf->sel_count = static_cast<std::int16_t>(count);
    mf->sel_longest = static_cast<std::int16_t>(longest);
}

// Compares addresses, not text, so rows with equal text are told apart.
int find_row(const MemFile* mf, const MemRow* row) {
    for (int i = 0; i < mf->row_count; ++i)
        if (mf->rows[i] == row) return i;
    return -1;
}

char* copy_if_in_rows(const MemFile* mf, int first, int end, const char* text, bool* failed) {
    *failed = false;
    if (text == nullptr || mf->rows == nullptr) return nullptr;
    // The built-in <= gives no dependable order for pointers into different allocations;
    // std::less_equal does.
    const std::less_equal<const char*> le;
    bool inside = false;
    for (int i = std::max(first, 0); i < end && i <= mf->row_limit && !inside; ++i) {
        const MemRow* row = mf->rows[i];
        // The end is inclusive, so a pointer to the row's closing NUL (an empty text) counts as
        // inside too.
        inside = row != nullptr && le(row->text, text) && le(text, row->text + row->length);
    }
    if (!inside) return nullptr;
    // The text may start in the middle of a row; the copy runs from there to the row's NUL.
    const std::size_t size = std::strlen(text) + 1;
    auto* copy = static_cast<char*>(mem_get(size));
    if (copy == nullptr) {
        *failed = true;
        return nullptr;
    }
    std::memcpy(copy, text, size);
    return copy;
}

} // namespace mfint

using namespace mfint;

MemRow* mf_mkrow(const char* text) {
    const int len = text != nullptr ? static_cast<int>(std::strlen(text)) : 0;
    return make_row(text, len);
}

MemFile* mf_new(std::int16_t row_limit, std::int16_t row_width) {
    if (row_limit < 0 || row_width < 0) {
        TW_ERR = TWE_ROWLIMIT;
        kit_report("mf_new");
        return nullptr;
    }
    auto* mf = static_cast<MemFile*>(mem_get(sizeof(MemFile)));
    if (mf == nullptr) return nullptr;
    mf->signature = MF_SIGNATURE;
    mf->row_limit = row_limit;
    mf->row_width = row_width;
    // The extra slot keeps a terminating null behind the last row even when the table is full;
    // loops that stop at a null slot and the block moves below depend on it.
    mf->rows =
        static_cast<MemRow**>(mem_get((static_cast<std::size_t>(row_limit) + 1) * sizeof(MemRow*)));
    if (mf->rows == nullptr) {
        mem_free(mf);
        return nullptr;
    }
    return mf;
}

void mf_free(MemFile* mf) {
    if (mf == nullptr) return;
    if (mf->rows != nullptr) {
        // Rows fill the table from the front, so an empty first slot means there are none to
        // release.
        if (mf->rows[0] != nullptr || mf->source != nullptr || mf->read_buffer != nullptr)
            mf_clr(mf);
        mem_free(mf->rows);
    }
    mem_free(mf);
}

int mf_clr(MemFile* mf) {
    const int result = (mf == nullptr || clear(mf)) ? 1 : 0;
    kit_report("mf_clr");
    return result;
}

// The index counts from the start of the selection but is bounded by the table, not by sel_count.
// With sel_start 5 and sel_count 2, index 2 gives slot 7, the row behind the section.
char* mf_row(std::int16_t index, MemFile* mf) {
    if (mf == nullptr || mf->rows == nullptr || index < 0) return nullptr;
    const int slot = mf->sel_start + index;
    if (slot > mf->row_limit) return nullptr;
    MemRow* row = mf->rows[slot];
    return row != nullptr ? row->text : nullptr;
}

namespace {

// Releases the loaded body of the ",A" section whose keyword row is in front of the
// selection and selects the whole file (its rows are gone, so the old selection is void).
void unload_current(MemFile* mf) {
    if (mf->keyword == nullptr || mf->sel_start <= 0) return;
    MemRow* current = mf->rows[mf->sel_start - 1];
    // Checks that the row in front of the selection really is the selected keyword row before any
    // row is released on its account.
    if (!is_keyword(current) || current->text != mf->keyword) return;
    if (current->section_state <= 0 || !has_deferred_suffix(current->text, current->length) ||
        current->text[current->length - 1] != 'A')
        return;
    // Example: with 10 rows, start 4 and n 3, slots 7 to 10 (three rows and the null) move to 4 to
    // 7, slots 8 to 10 are cleared, and 7 rows remain.
    const int start = mf->sel_start;
    const int n = std::min<int>(mf->sel_count, mf->row_count - start);
    for (int i = start; i < start + n; ++i)
        free_row(mf->rows[i]);
    // Move the rows behind, with the terminating null, down over the released ones.
    std::memmove(&mf->rows[start], &mf->rows[start + n],
                 static_cast<std::size_t>(mf->row_count - start - n + 1) * sizeof(MemRow*));
    for (int i = mf->row_count - n + 1; i <= mf->row_count; ++i)
        mf->rows[i] = nullptr;
    mf->row_count = static_cast<std::int16_t>(mf->row_count - n);
    // The negative count marks the body as on disk again, so the next selection reloads it from
    // section_offset.
    current->section_state = static_cast<std::int16_t>(-current->section_state);
    select_all(mf);
}

// Loads the -state body lines of the deferred section at table index kw from the source
// stream. On failure the table is left as it was (the section stays unloaded).
bool load_section(MemFile* mf, int kw, int* longest) {
    MemRow* key = mf->rows[kw];
    const int n = -key->section_state;
    // The limit, the stream and the seek are checked before the table is touched, so these
    // failures need no undoing.
    if (mf->row_count + n > mf->row_limit) {
        TW_ERR = TWE_ROWLIMIT;
        return false;
    }
    if (mf->source == nullptr || mf->read_buffer == nullptr ||
        plat::dos_seek(mf->source, key->section_offset, SEEK_SET) != plat::DOS_OK) {
        TW_ERR = TWE_READ;
        return false;
    }
    const int first = kw + 1;
    // Opens a gap of n slots behind the keyword row. With 10 rows, kw 3 and n 3, seven pointers,
    // the terminating null among them, move from slots 4 to 10 to slots 7 to 13.
    std::memmove(&mf->rows[first + n], &mf->rows[first],
                 static_cast<std::size_t>(mf->row_count - kw) * sizeof(MemRow*));
    for (int i = first; i < first + n; ++i)
        mf->rows[i] = nullptr;
    mf->row_count = static_cast<std::int16_t>(mf->row_count + n);
    int loaded = 0;
    bool ok = true;
    for (; loaded < n; ++loaded) {
        const int got = st_rd(mf->source, mf->read_buffer, mf->row_width, '\n', MF_TAB_WIDTH);
        // The end of the file before all n lines are read also counts as a read error, since the
        // source no longer fits the recorded count.
        if (got < 0 || plat::dos_file_error(mf->source) != plat::DOS_OK) {
            TW_ERR = TWE_READ;
            ok = false;
            break;
        }
        const int len = static_cast<int>(std::strlen(mf->read_buffer));
        MemRow* row = make_row(mf->read_buffer, len);
        if (row == nullptr) {
            ok = false;
            break;
        }
        mf->rows[first + loaded] = row;
        *longest = std::max(*longest, len);
    }
    // Undoes the insertion: the rows read so far are released, the gap is closed and the old row
    // count returns. The section state is still negative, so a later selection can try again.
    if (!ok) {
        for (int i = first; i < first + loaded; ++i)
            free_row(mf->rows[i]);
        std::memmove(&mf->rows[first], &mf->rows[first + n],
                     static_cast<std::size_t>(mf->row_count - first - n + 1) * sizeof(MemRow*));
        for (int i = mf->row_count - n + 1; i <= mf->row_count; ++i)
            mf->rows[i] = nullptr;
        mf->row_count = static_cast<std::int16_t>(mf->row_count - n);
        return false;
    }
    key->section_state = static_cast<std::int16_t>(n);
    return true;
}

int select_keyword(const char* keyword, MemFile* mf) {
    if (mf == nullptr || mf->rows == nullptr) return 0;
    if (keyword == nullptr) {
        select_all(mf);
        return 1;
    }
    // A repeated selection returns here, which spares an ",A" section from being released and read
    // again.
    if (mf->keyword != nullptr && names_match(keyword, mf->keyword)) return 1;
    // Unloading first makes room under the row limit for the next section. If it released a body,
    // a failed search afterwards leaves the whole file selected.
    unload_current(mf);

    int found = -1;
    int longest = 0;
    int count = 0;
    for (int i = 0; i <= mf->row_limit && mf->rows[i] != nullptr; ++i) {
        MemRow* row = mf->rows[i];
        // Until the keyword is found plain rows are passed over; after that they are counted and
        // measured until the next keyword row ends the section.
        if (!is_keyword(row)) {
            if (found >= 0) {
                longest = std::max(longest, static_cast<int>(row->length));
                ++count;
            }
            continue;
        }
        if (found >= 0) break;
        if (!names_match(keyword, row->text)) continue;
        // Covers ordinary sections, deferred ones already loaded, and deferred ones with no body
        // lines, whose count of 0 has no sign to mark them.
        if (row->section_state >= 0) {
            found = i;
            continue;
        }
        // A deferred section: only ",A" sections are loaded on selection.
        if (row->text[row->length - 1] != 'A' || !has_deferred_suffix(row->text, row->length)) {
            TW_ERR = TWE_NOSECTION;
            return 0;
        }
        if (!load_section(mf, i, &longest)) return 0;
        found = i;
        // load_section has turned the state positive, so it is now the number of rows just stored;
        // the keyword row itself has not moved and index i still holds.
        count = row->section_state;
        break;
    }
    if (found < 0) {
        TW_ERR = TWE_NOSECTION;
        return 0;
    }
    mf->keyword = mf->rows[found]->text;
    mf->sel_start = static_cast<std::int16_t>(found + 1);
    mf->sel_count = static_cast<std::int16_t>(count);
    mf->sel_longest = static_cast<std::int16_t>(longest);
    return 1;
}

} // namespace

int mf_kwdset(const char* keyword, MemFile* mf) {
    int result = 0;
    bool failed = false;
    // Unloading the selected section releases its rows; the keyword may be one of them.
    char* own = mf != nullptr ? copy_if_in_rows(mf, mf->sel_start, mf->sel_start + mf->sel_count,
                                                keyword, &failed)
                              : nullptr;
    // When the copy could not be made, nothing is selected or unloaded and the result stays 0. A
    // null keyword is passed on as it is and selects the whole file.
    if (!failed) result = select_keyword(own != nullptr ? own : keyword, mf);
    mem_free(own);
    kit_report("mf_kwdset");
    return result;
}
