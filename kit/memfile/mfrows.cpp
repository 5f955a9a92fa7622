// Row replacement and insertion.
//
// Both operations take a text of one or more lines ('\n' separated, one trailing '\n'
// ignored), work on absolute table indexes with the whole file selected and restore the
// selection they found. All rows are built before the table is touched, so a failed
// allocation leaves the table as it was.
#include "kit/memfile/memfile.h"

#include "kit/core/error.h"
#include "kit/core/memory.h"
#include "kit/memfile/memfile_int.h"

#include <algorithm>
#include <cstring>

using namespace mfint;

namespace {

enum class Placement { replace, insert };

// Builds one row per line of text[0, len). Returns the number of rows or 0 when an
// allocation failed; *cut is set when a line was longer than the row width.
int build_rows(const MemFile* mf, const char* text, int len, MemRow** out, int lines, bool* cut) {
    const char* p = text;
    const char* end = text + len;
    for (int k = 0; k < lines; ++k) {
        const char* nl = static_cast<const char*>(std::memchr(p, '\n', end - p));
        const char* line_end = nl != nullptr ? nl : end;
        int n = static_cast<int>(line_end - p);
        if (n > mf->row_width) {
            n = mf->row_width;
            *cut = true;
        }
        out[k] = make_row(p, n);
        if (out[k] == nullptr) {
            for (int i = 0; i < k; ++i)
                free_row(out[i]);
            return 0;
        }
        p = line_end + 1;
    }
    return lines;
}

int longest_in_table(const MemFile* mf) {
    int longest = 0;
    for (int i = 0; i <= mf->row_limit && mf->rows[i] != nullptr; ++i)
        longest = std::max(longest, static_cast<int>(mf->rows[i]->length));
    return longest;
}

int place(MemFile* mf, int row, const char* text, Placement how) {
    if (mf == nullptr || mf->rows == nullptr) return 0;
    if (text == nullptr) text = "";

    // Remember the selected section by its keyword row and work on the whole file.
    MemRow* saved =
        (mf->keyword != nullptr && mf->sel_start > 0) ? mf->rows[mf->sel_start - 1] : nullptr;
    int abs = row;
    if (how == Placement::insert && row == -1) abs = mf->sel_count;
    if (abs < 0) {
        TW_ERR = TWE_ROWLIMIT;
        return 0;
    }
    if (saved != nullptr) abs += mf->sel_start;
    select_all(mf);

    int result = 0;
    int len = static_cast<int>(std::strlen(text));
    if (len > 0 && text[len - 1] == '\n') --len;
    int lines = 1;
    for (int i = 0; i < len; ++i)
        if (text[i] == '\n') ++lines;
    const bool beyond_limit = abs > mf->row_limit - 1;
    // Rows are kept contiguous: an index behind the last row means the end of the table.
    abs = std::min<int>(abs, mf->row_count);
    const bool too_many = how == Placement::insert ? mf->row_count + lines > mf->row_limit
                                                   : abs + lines > mf->row_limit;
    if (beyond_limit || too_many) {
        TW_ERR = TWE_ROWLIMIT;
    } else {
        MemRow* single = nullptr;
        MemRow** built =
            lines == 1
                ? &single
                : static_cast<MemRow**>(mem_get(static_cast<std::size_t>(lines) * sizeof(MemRow*)));
        bool cut = false;
        if (built != nullptr && build_rows(mf, text, len, built, lines, &cut) == lines) {
            bool rescan = false;
            if (how == Placement::insert) {
                std::memmove(&mf->rows[abs + lines], &mf->rows[abs],
                             static_cast<std::size_t>(mf->row_count - abs) * sizeof(MemRow*));
                mf->row_count = static_cast<std::int16_t>(mf->row_count + lines);
            }
            int newest = 0;
            for (int k = 0; k < lines; ++k) {
                MemRow*& slot = mf->rows[abs + k];
                if (how == Placement::replace) {
                    if (slot != nullptr) {
                        if (slot->length == mf->longest) rescan = true;
                        free_row(slot);
                    } else {
                        ++mf->row_count;
                    }
                }
                slot = built[k];
                newest = std::max(newest, static_cast<int>(built[k]->length));
            }
            if (rescan && newest < mf->longest)
                mf->longest = static_cast<std::int16_t>(longest_in_table(mf));
            else
                mf->longest = static_cast<std::int16_t>(std::max<int>(mf->longest, newest));
            select_all(mf);
            result = cut ? -1 : 1;
        }
        if (built != nullptr && built != &single) mem_free(built);
    }

    if (saved != nullptr) {
        const int kw = find_row(mf, saved);
        if (kw >= 0) select_at(mf, kw);
    }
    return result;
}

} // namespace

int mf_rowins(std::int16_t row, MemFile* mf, const char* text) {
    const int result = place(mf, row, text, Placement::insert);
    kit_report("mf_rowins");
    return result;
}

int mf_rowrpl(std::int16_t row, MemFile* mf, const char* text) {
    if (row == -1) return mf_rowins(-1, mf, text);
    const int result = place(mf, row, text, Placement::replace);
    kit_report("mf_rowrpl");
    return result;
}
