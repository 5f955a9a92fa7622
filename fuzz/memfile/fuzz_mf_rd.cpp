// Feeds arbitrary bytes to mf_rd as a text file, then selects every section, reads every
// row, writes the file out and reads it back. With the index flag the second load comes
// from the index file (or, where none could be written, from the text again) and must give
// the same rows, section states and longest row as the first.
// Finally the same bytes drive a few row insertions and replacements.
//
// Input: byte 0 row limit (1-64), byte 1 row width (0-63), byte 2 bit 0 index mode;
// the rest is the text file.
#include "kit/core/error.h"
#include "kit/memfile/memfile.h"
#include "kit/platform/files.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

std::string g_dir;

struct Row {
    std::string text;
    int state;
    long offset;
    bool operator==(const Row&) const = default;
};

std::vector<Row> snapshot(const MemFile* mf) {
    std::vector<Row> out;
    for (int i = 0; i < mf->row_count; ++i) {
        const MemRow* r = mf->rows[i];
        const bool key = r->length > 0 && r->text[0] == '*';
        out.push_back({r->text, key ? r->section_state : 0, key ? long(r->section_offset) : 0});
    }
    return out;
}

// The table's invariants: contiguous rows, a null behind them, lengths within the width.
void check_table(const MemFile* mf) {
    if (mf->row_count < 0 || mf->row_count > mf->row_limit) std::abort();
    for (int i = 0; i < mf->row_count; ++i) {
        const MemRow* r = mf->rows[i];
        if (r == nullptr || r->length > mf->row_width) std::abort();
        if (std::strlen(r->text) != std::size_t(r->length)) std::abort();
    }
    for (int i = mf->row_count; i <= mf->row_limit; ++i)
        if (mf->rows[i] != nullptr) std::abort();
    if (mf->sel_start < 0 || mf->sel_start + mf->sel_count > mf->row_count) std::abort();
}

void write_file(const std::string& path, const std::uint8_t* data, std::size_t size) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr) std::abort();
    if (size > 0 && std::fwrite(data, 1, size, f) != size) std::abort();
    std::fclose(f);
}

// Selects every section by name and reads its rows.
void walk_sections(MemFile* mf) {
    std::vector<std::string> names;
    for (int i = 0; i < mf->row_count; ++i)
        if (mf->rows[i]->length > 0 && mf->rows[i]->text[0] == '*')
            names.emplace_back(mf->rows[i]->text);
    for (const auto& name : names) {
        const int ok = mf_kwdset(name.c_str(), mf);
        check_table(mf);
        if (!ok) continue;
        for (int i = 0; i < mf->sel_count; ++i)
            if (mf_row(std::int16_t(i), mf) == nullptr) std::abort();
    }
    mf_kwdset(nullptr, mf);
    check_table(mf);
}

// The rows a text file gives back: bodies of deferred sections stay on disk.
std::vector<std::string> visible(const std::vector<Row>& rows) {
    std::vector<std::string> out;
    bool deferred = false;
    for (const auto& r : rows) {
        const std::size_t n = r.text.size();
        if (!r.text.empty() && r.text[0] == '*') {
            deferred =
                n >= 2 && r.text[n - 2] == ',' && (r.text[n - 1] == 'A' || r.text[n - 1] == 'M');
        } else if (deferred) {
            continue;
        }
        out.push_back(r.text);
    }
    return out;
}

// Applies row edits read from `p`: per edit an operation byte (bit 0 insert, bit 1 inside
// a section, the rest picks the section), a signed row index, a text length and the text.
void edit(MemFile* mf, const std::uint8_t* p, std::size_t n) {
    std::size_t i = 0;
    for (int edits = 0; i + 3 <= n && edits < 8; ++edits) {
        const int op = p[i];
        const int row = static_cast<std::int8_t>(p[i + 1]);
        const std::size_t len = std::min<std::size_t>(p[i + 2] % 32, n - i - 3);
        i += 3;
        const std::string text(reinterpret_cast<const char*>(p + i), len);
        i += len;
        std::vector<std::string> names;
        for (int r = 0; r < mf->row_count; ++r)
            if (mf->rows[r]->length > 0 && mf->rows[r]->text[0] == '*')
                names.emplace_back(mf->rows[r]->text);
        if ((op & 2) != 0 && !names.empty())
            mf_kwdset(names[std::size_t(op >> 2) % names.size()].c_str(), mf);
        else
            mf_kwdset(nullptr, mf);
        const int before = mf->row_count;
        const int result = (op & 1) != 0 ? mf_rowins(std::int16_t(row), mf, text.c_str())
                                         : mf_rowrpl(std::int16_t(row), mf, text.c_str());
        check_table(mf);
        if (result == 0 && TW_ERR == TWE_ROWLIMIT && mf->row_count != before) std::abort();
        TW_ERR = TWE_NONE;
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    char tmpl[] = "/tmp/twkit-fuzz-mf-XXXXXX";
    if (mkdtemp(tmpl) == nullptr) std::abort();
    g_dir = tmpl;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 3) return 0;
    const int limit = 1 + data[0] % 64;
    const int width = data[1] % 64;
    const bool index_mode = (data[2] & 1) != 0;
    const std::string text = g_dir + "/in.txt";
    const std::string inx = g_dir + "/in.inx";
    const std::string out = g_dir + "/out.txt";
    std::remove(inx.c_str());
    write_file(text, data + 3, size - 3);
    TW_ERR = TWE_NONE;

    MemFile* mf = mf_new(std::int16_t(limit), std::int16_t(width));
    if (mf == nullptr) std::abort();
    mf->flags = index_mode ? MF_USE_INDEX : 0;
    const int ok = mf_rd(text.c_str(), mf);
    check_table(mf);
    if (ok) {
        const std::vector<Row> first = snapshot(mf);
        const int longest = mf->longest;
        walk_sections(mf);
        if (mf_wr(out.c_str(), "w", mf) != 1) std::abort();
        if (index_mode) {
            MemFile* again = mf_new(std::int16_t(limit), std::int16_t(width));
            again->flags = MF_USE_INDEX;
            if (mf_rd(text.c_str(), again) != 1) std::abort();
            if (snapshot(again) != first || again->longest != longest) std::abort();
            walk_sections(again);
            mf_free(again);
        }
        // What mf_wr wrote reads back to the rows that were in the table.
        mf_kwdset(nullptr, mf);
        const std::vector<Row> written = snapshot(mf);
        MemFile* back = mf_new(std::int16_t(limit), std::int16_t(width));
        const int back_ok = mf_rd(out.c_str(), back);
        check_table(back);
        if (back_ok != 1 || visible(snapshot(back)) != visible(written)) std::abort();
        mf_free(back);
        edit(mf, data + 3, size - 3);
    }
    mf_free(mf);
    return 0;
}
