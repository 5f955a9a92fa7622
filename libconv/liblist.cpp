/*
 * Collects the convertible libraries of the current directory into a sorted memory file and works
 * with the marks in it. Building searches, filters and measures before it touches the old list, so
 * reuse is decided from final numbers. The first byte of a row is the only record of its state:
 * marking writes it, and the counting and field-text routines read it back.
 */
#include "libconv/liblist.h"

#include <algorithm>
#include <string>
#include <vector>

#include "kit/memfile/memfile.h"
#include "kit/platform/crit.h"
#include "kit/platform/files.h"
#include "libconv/driver.h"
#include "libconv/errcheck.h"
#include "libconv/names.h"

namespace {

constexpr char kPattern[] = "*.twd";
constexpr std::size_t kMinWidth = 16;

// Rows holding a '\' (directories) come first, each group in ascending byte order.
bool row_before(const std::string& a, const std::string& b) {
    const bool da = a.find('\\') != std::string::npos, db = b.find('\\') != std::string::npos;
    if (da != db) return da;
    return a < b;
}

} // namespace

int cv_list_build(MemFile** list) {
    plat::DosFind find;
    std::vector<plat::DosFindEntry> matches;
    int rc = plat::dos_findfirst(kPattern, plat::DOS_A_DIR, &find);
    while (rc == 0) {
        matches.push_back(find.entry);
        rc = plat::dos_findnext(&find);
    }
    std::vector<std::string> rows;
    // Only 18 counts as a normal end of the search; after any other code the matches are thrown
    // away and the list comes out empty.
    if (rc == 18) {
        for (const plat::DosFindEntry& e : matches) {
            const bool dir = e.attr & plat::DOS_A_DIR;
            if (cv_convertible(e.name.c_str())) {
                rows.push_back(std::string(2, ' ') + e.name + (dir ? "\\" : ""));
            } else {
                // Not convertible: left out without a message.
                cv_check();
                cv_message_done();
            }
        }
    }
    if (crit_flag) dos_reset();
    std::size_t width = kMinWidth;
    for (const std::string& r : rows)
        width = std::max(width, r.size());
    MemFile* mf = *list;
    const auto count = static_cast<std::int16_t>(std::min<std::size_t>(rows.size(), 32767));
    // An old list is reused only if both dimensions fit: one with room for 10 rows of 16 is still
    // replaced when 8 rows need a width of 20.
    if (mf && (rows.empty() || mf->row_limit < count || mf->row_width < static_cast<int>(width))) {
        mf_free(mf);
        mf = nullptr;
    }
    if (rows.empty()) {
        *list = nullptr;
        return 0;
    }
    if (mf) {
        mf_clr(mf);
        mf_kwdset(nullptr, mf);
    } else {
        mf = mf_new(count, static_cast<std::int16_t>(std::min<std::size_t>(width, 32767)));
        if (!mf) {
            *list = nullptr;
            return 0;
        }
    }
    // Sorting comes before the cut at 32767 rows, so it is the last names in order that are left
    // off.
    std::sort(rows.begin(), rows.end(), row_before);
    for (std::int16_t i = 0; i < count; ++i)
        mf_rowins(-1, mf, rows[i].c_str());
    *list = mf;
    return count;
}

int cv_list_checked(MemFile* list) {
    int n = 0;
    for (std::int16_t i = 0; list && i < list->row_count; ++i)
        if (const char* r = mf_row(i, list); r && static_cast<unsigned char>(r[0]) == CV_CHECK_MARK)
            ++n;
    return n;
}

std::string cv_list_field_text(MemFile* list) {
    const int n = cv_list_checked(list);
    if (n == 0) return {};
    if (n > 1) return CV_SELECTED;
    // Exactly one row is marked here, so the first hit is the answer. The list cannot be null,
    // because a null list counts as 0 above.
    for (std::int16_t i = 0; i < list->row_count; ++i)
        if (const char* r = mf_row(i, list); r && static_cast<unsigned char>(r[0]) == CV_CHECK_MARK)
            return cv_row_library(r);
    return {};
}

void cv_list_mark(MemFile* list, int row, bool checked) {
    if (!list) return;
    for (std::int16_t i = 0; i < list->row_count; ++i)
        if (row < 0 || i == row)
            if (char* r = mf_row(i, list)) r[0] = checked ? static_cast<char>(CV_CHECK_MARK) : ' ';
}
