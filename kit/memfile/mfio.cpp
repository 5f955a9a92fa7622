// Reading a memory file from a text file (deferred sections, index file) and writing it.
#include "kit/memfile/memfile.h"

#include "kit/core/error.h"
#include "kit/core/memory.h"
#include "kit/memfile/memfile_int.h"
#include "kit/platform/files.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>

using namespace mfint;

namespace {

// Index file name: the final component's extension (from its last '.') replaced by ".inx",
// or ".inx" appended when it has none. A '.' in a directory name is not an extension.
char* index_name(const char* file_name) {
    const std::size_t len = std::strlen(file_name);
    std::size_t base = 0;
    for (std::size_t i = 0; i < len; ++i)
        if (file_name[i] == '/' || file_name[i] == '\\' || file_name[i] == ':') base = i + 1;
    std::size_t stem = len;
    for (std::size_t i = len; i > base; --i) {
        if (file_name[i - 1] == '.') {
            stem = i - 1;
            break;
        }
    }
    auto* name = static_cast<char*>(mem_get(stem + 5));
    if (name == nullptr) return nullptr;
    std::memcpy(name, file_name, stem);
    std::memcpy(name + stem, ".inx", 5);
    return name;
}

// Position behind the last character of text[0, len) that is not a blank, tab or newline.
int content_end(const char* text, int len) {
    while (len > 0 && (text[len - 1] == ' ' || text[len - 1] == '\t' || text[len - 1] == '\n'))
        --len;
    return len;
}

// The index suffix of a keyword line: "*offset" or "*offset,count" behind a name that ends
// in ",M" or ",A", followed by nothing but blanks and tabs. Returns the position of its '*'
// or -1.
int parse_index_suffix(const char* text, int len, std::int32_t* offset, int* count,
                       bool* has_count) {
    const int end = content_end(text, len);
    int star = -1;
    for (int i = end - 1; i > 0; --i) {
        if (text[i] == MF_KEYWORD_MARK) {
            star = i;
            break;
        }
    }
    if (star < 0 || !has_deferred_suffix(text, star)) return -1;
    long long off = 0;
    int i = star + 1;
    int digits = 0;
    for (; i < end && text[i] >= '0' && text[i] <= '9'; ++i, ++digits)
        if (off <= INT32_MAX) off = off * 10 + (text[i] - '0');
    if (digits == 0 || off > INT32_MAX) return -1;
    long long cnt = 0;
    bool with_count = false;
    if (i < end && text[i] == MF_SUFFIX_SEP) {
        ++i;
        int cdigits = 0;
        for (; i < end && text[i] >= '0' && text[i] <= '9'; ++i, ++cdigits)
            if (cnt <= SHRT_MAX) cnt = cnt * 10 + (text[i] - '0');
        if (cdigits == 0 || cnt > SHRT_MAX) return -1;
        with_count = true;
    }
    if (i != end) return -1;
    *offset = static_cast<std::int32_t>(off);
    *count = static_cast<int>(cnt);
    *has_count = with_count;
    return star;
}

// Cuts a row's text (not its allocation) to n characters.
void cut_row(MemRow* row, int n) {
    if (n < row->length) {
        row->length = static_cast<std::int16_t>(n);
        row->text[n] = '\0';
    }
}

struct Reader {
    MemFile* mf;
    plat::DosFile* stream;
    int stored = 0; // rows stored so far
    int longest = 0;
    bool at_eof = false; // the last read hit the end of the file
    bool ok = true;
};

// Reads the next line into the record's read buffer. Returns its length (up to the first
// NUL byte, which ends a row's text), or -1 at the end of the file or on a read error.
int next_line(Reader& r, int limit) {
    const int got =
        st_rd(r.stream, r.mf->read_buffer, static_cast<std::int16_t>(limit), '\n', MF_TAB_WIDTH);
    if (plat::dos_file_error(r.stream) != plat::DOS_OK) {
        TW_ERR = TWE_READ;
        r.ok = false;
        return -1;
    }
    if (got < 0) {
        r.at_eof = true;
        return -1;
    }
    return static_cast<int>(std::strlen(r.mf->read_buffer));
}

// Records the body line count of a deferred section read from the text file.
void end_deferred(MemRow* key, long body_lines, Reader& r) {
    if (body_lines > SHRT_MAX) { // more lines than any record can hold
        TW_ERR = TWE_ROWLIMIT;
        r.ok = false;
        body_lines = SHRT_MAX;
    }
    key->section_state = static_cast<std::int16_t>(-body_lines);
}

// Reads the text file itself; deferred section bodies are counted, not stored.
bool read_text(Reader& r, bool* keep) {
    MemFile* mf = r.mf;
    MemRow* deferred = nullptr;
    long body_lines = 0;
    for (;;) {
        const int len = next_line(r, mf->row_width);
        if (len < 0 || r.stored >= mf->row_limit) break;
        const char* line = mf->read_buffer;
        const bool keyword = len > 0 && line[0] == MF_KEYWORD_MARK;
        if (deferred != nullptr && !keyword) {
            ++body_lines;
            continue;
        }
        MemRow* row = make_row(line, len);
        if (row == nullptr) {
            r.ok = false;
            break;
        }
        mf->rows[r.stored++] = row;
        r.longest = std::max(r.longest, len);
        if (!keyword) continue;
        if (deferred != nullptr) {
            end_deferred(deferred, body_lines, r);
            deferred = nullptr;
        }
        if (has_deferred_suffix(line, len)) {
            std::int64_t pos = 0;
            if (plat::dos_tell(r.stream, &pos) != plat::DOS_OK || pos > INT32_MAX) {
                TW_ERR = TWE_READ;
                r.ok = false;
                break;
            }
            deferred = row;
            body_lines = 0;
            *keep = true;
            row->section_offset = static_cast<std::int32_t>(pos);
        }
        if (!r.ok) break;
    }
    if (deferred != nullptr) end_deferred(deferred, body_lines, r);
    return r.ok;
}

// Reads a previously written index file: every stored row with the deferred sections'
// offsets and counts behind their keyword names.
bool read_index(Reader& r, plat::DosFile* index) {
    MemFile* mf = r.mf;
    plat::DosFile* text_stream = r.stream;
    r.stream = index;
    const int limit = std::min<int>(mf->row_width + INDEX_EXTRA, SHRT_MAX);
    for (;;) {
        const int len = next_line(r, limit);
        if (len < 0 || r.stored >= mf->row_limit) break;
        MemRow* row = make_row(mf->read_buffer, len);
        if (row == nullptr) {
            r.ok = false;
            break;
        }
        mf->rows[r.stored++] = row;
        int counted = len;
        if (is_keyword(row)) {
            std::int32_t offset = 0;
            int count = 0;
            bool has_count = false;
            const int star =
                parse_index_suffix(row->text, row->length, &offset, &count, &has_count);
            if (star > 0) {
                cut_row(row, star);
                row->section_offset = offset;
                if (has_count) row->section_state = static_cast<std::int16_t>(-count);
                counted = star;
            }
        }
        r.longest = std::max(r.longest, std::min<int>(counted, mf->row_width));
    }
    r.stream = text_stream;
    if (plat::dos_close(index) != plat::DOS_OK) {
        TW_ERR = TWE_CLOSE;
        r.ok = false;
    }
    return r.ok;
}

// Composes a deferred keyword row's index line into `buffer` (room for `room` characters
// and a NUL): the text, '*', the offset, ',', the body line count, blanks up to the length of
// the text plus INDEX_EXTRA.
const char* with_index_suffix(const MemRow* row, char* buffer, int room) {
    const int len = std::min<int>(row->length, room - INDEX_EXTRA);
    std::memcpy(buffer, row->text, static_cast<std::size_t>(len));
    const int count = row->section_state < 0 ? -row->section_state : row->section_state;
    const int n = std::snprintf(buffer + len, INDEX_EXTRA + 1, "*%ld,%d",
                                static_cast<long>(row->section_offset), count);
    const int used = std::min(std::max(n, 0), INDEX_EXTRA);
    std::memset(buffer + len + used, ' ', static_cast<std::size_t>(INDEX_EXTRA - used));
    buffer[len + INDEX_EXTRA] = '\0';
    return buffer;
}

bool open_mode(int mode, plat::OpenMode* out) {
    switch (mode) {
    case 'w':
        *out = plat::OpenMode::write;
        return true;
    case 'a':
        *out = plat::OpenMode::append;
        return true;
    default:
        return false;
    }
}

// True when every keyword row reads back from an index file as it is: a row that is no
// deferred section but ends like one with an index suffix would be taken for one.
bool index_reads_back(const MemFile* mf, int rows) {
    for (int i = 0; i < rows; ++i) {
        const MemRow* row = mf->rows[i];
        if (!is_keyword(row) || has_deferred_suffix(row->text, row->length)) continue;
        std::int32_t offset = 0;
        int count = 0;
        bool has_count = false;
        if (parse_index_suffix(row->text, row->length, &offset, &count, &has_count) >= 0)
            return false;
    }
    return true;
}

// Writes the rows of the table. With `index_suffixes` every deferred keyword row is
// followed by its index suffix "*offset,count" and the rest of INDEX_EXTRA blanks.
// *opened tells whether the file was opened (and so created or changed).
int write_file(const char* file_name, int mode, MemFile* mf, bool index_suffixes,
               bool* opened = nullptr) {
    if (opened != nullptr) *opened = false;
    if (mf == nullptr) return 0;
    if (file_name == nullptr) file_name = mf->file_name;
    plat::OpenMode how{};
    plat::DosFile* out = nullptr;
    if (file_name == nullptr || !open_mode(mode, &how) ||
        plat::dos_open(file_name, how, &out) != plat::DOS_OK) {
        TW_ERR = TWE_OPEN;
        return 0;
    }
    if (opened != nullptr) *opened = true;
    int result = 1;
    for (int i = 0; mf->rows != nullptr && i <= mf->row_limit && mf->rows[i] != nullptr; ++i) {
        const MemRow* row = mf->rows[i];
        const char* text = row->text;
        if (text == nullptr) continue;
        if (index_suffixes && mf->read_buffer != nullptr && is_keyword(row) &&
            has_deferred_suffix(text, row->length))
            text = with_index_suffix(row, mf->read_buffer, mf->row_width + INDEX_EXTRA);
        if (write_text(out, text) == 0 || plat::dos_putc(out, '\n') != plat::DOS_OK) {
            TW_ERR = TWE_WRITE;
            result = 0;
            break;
        }
    }
    // Buffered bytes that cannot be handed over are a failed write, not a failed close.
    if (result == 1 && plat::dos_flush(out) != plat::DOS_OK) {
        TW_ERR = TWE_WRITE;
        result = 0;
    }
    if (plat::dos_close(out) != plat::DOS_OK) {
        if (result == 1) TW_ERR = TWE_CLOSE;
        result = 0;
    }
    return result;
}

int read_file(const char* file_name, MemFile* mf) {
    if (mf == nullptr || mf->rows == nullptr) return 0;
    clear(mf);
    if (file_name == nullptr) {
        TW_ERR = TWE_OPEN;
        return 0;
    }
    const int buffer_size = mf->row_width + INDEX_EXTRA + 1;
    mf->read_buffer = static_cast<char*>(mem_get(static_cast<std::size_t>(buffer_size)));
    if (mf->read_buffer == nullptr) return 0;
    plat::DosFile* stream = nullptr;
    if (plat::dos_open(file_name, plat::OpenMode::read, &stream) != plat::DOS_OK) {
        TW_ERR = TWE_OPEN;
        mem_free(mf->read_buffer);
        mf->read_buffer = nullptr;
        return 0;
    }

    const bool index_mode = (mf->flags & MF_USE_INDEX) != 0;
    char* inx = nullptr;
    plat::DosFile* index = nullptr;
    Reader r{mf, stream};
    bool keep = false;
    if (index_mode) {
        inx = index_name(file_name);
        if (inx == nullptr)
            r.ok = false;
        else if (plat::dos_open(inx, plat::OpenMode::read, &index) != plat::DOS_OK)
            index = nullptr;
    }
    if (r.ok) {
        if (index != nullptr) {
            read_index(r, index);
            keep = true;
        } else {
            read_text(r, &keep);
        }
    }
    const bool overflow = r.ok && !r.at_eof && r.stored >= mf->row_limit;
    if (overflow) { // more lines than the record may hold
        TW_ERR = TWE_ROWLIMIT;
        r.ok = false;
    }
    // The index is written only from a complete read: a partial one would be taken for the
    // whole file by the next load. An index that could not be written whole is removed (a
    // file that could not even be opened was not touched and stays). Rows that would read
    // back differently get no index; the next load scans the text file again.
    if (index_mode && index == nullptr && inx != nullptr && r.ok &&
        index_reads_back(mf, r.stored)) {
        bool opened = false;
        if (write_file(inx, 'w', mf, true, &opened) == 0) {
            if (opened) plat::dos_remove(inx);
            r.ok = false;
        }
        kit_report("mf_wr");
    }
    for (int i = 0; i < r.stored; ++i)
        cut_row(mf->rows[i], mf->row_width);

    mf->row_count = mf->sel_count = static_cast<std::int16_t>(r.stored);
    mf->longest = mf->sel_longest = static_cast<std::int16_t>(r.longest);
    mf->rows[r.stored] = nullptr;
    select_all(mf);

    if (r.ok && keep) {
        mf->source = stream;
    } else {
        if (plat::dos_close(stream) != plat::DOS_OK) {
            TW_ERR = TWE_CLOSE;
            r.ok = false;
        }
        mem_free(mf->read_buffer);
        mf->read_buffer = nullptr;
    }
    mem_free(inx);
    return r.ok ? 1 : 0;
}

} // namespace

int mf_rd(const char* file_name, MemFile* mf) {
    int result = 0;
    bool failed = false;
    // The record is emptied first; the name may be one of its rows.
    char* own = mf != nullptr ? copy_if_in_rows(mf, 0, mf->row_count, file_name, &failed) : nullptr;
    if (!failed) result = read_file(own != nullptr ? own : file_name, mf);
    mem_free(own);
    kit_report("mf_rd");
    return result;
}

int mf_wr(const char* file_name, int mode, MemFile* mf) {
    const int result = write_file(file_name, mode, mf, false);
    kit_report("mf_wr");
    return result;
}

int mf_wr(const char* file_name, const char* mode, MemFile* mf) {
    return mf_wr(file_name, mode != nullptr ? static_cast<unsigned char>(mode[0]) : 0, mf);
}
