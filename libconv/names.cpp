/*
 * Takes library paths apart and puts them together as plain text, without looking at the disk. The
 * routines that deal with an extension share one search for its dot, so a dot in a directory name
 * is not mistaken for one. The other helpers read names out of list rows and directory entries and
 * fill the fixed-width texts of the dialog record.
 */
#include "libconv/names.h"

#include <algorithm>
#include <cstring>

#include "kit/library/records.h"
#include "libconv/convert.h"

namespace {

constexpr std::size_t kShownWhole = 16;
constexpr std::size_t kShownTail = 13;

// Fills the whole place: the text is cut to width - 1 bytes and the rest is zeroed, so a
// terminator is always there. The width must be at least 1, or the subtraction wraps.
void put_text(char* dest, std::size_t width, std::string_view text) {
    const std::size_t n = std::min(text.size(), width - 1);
    std::memcpy(dest, text.data(), n);
    std::memset(dest + n, 0, width - n);
}

bool equal_nocase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
        if (x != y) return false;
    }
    return true;
}

} // namespace

std::size_t cv_extension_at(std::string_view path) {
    const std::size_t dot = path.rfind('.');
    if (dot == std::string_view::npos) return dot;
    const std::size_t sep = path.find_last_of("\\/:");
    // In "a.b\lib" the dot is at 1 and the separator at 3, so the dot belongs to the directory.
    if (sep != std::string_view::npos && sep > dot) return std::string_view::npos;
    return dot;
}

std::string cv_with_extension(std::string_view path, std::string_view ext) {
    // With no extension the position is npos, and substr then keeps the whole path.
    std::string out(path.substr(0, cv_extension_at(path)));
    return out.append(ext);
}

bool cv_library_path(std::string_view name, std::string* path) {
    const std::size_t dot = cv_extension_at(name);
    // A lone '.' at the end names no extension, as in DOS.
    if (dot != std::string_view::npos && dot + 1 < name.size() &&
        !equal_nocase(name.substr(dot), ".twd"))
        return false;
    *path = cv_with_extension(name, ".twd");
    return true;
}

std::string cv_row_library(std::string_view row) {
    if (row.size() < 2) return {};
    row.remove_prefix(2);
    const std::size_t last = row.find_last_not_of(' ');
    return last == std::string_view::npos ? std::string() : std::string(row.substr(0, last + 1));
}

std::string cv_directory_of(std::string_view path) {
    const std::size_t sep = path.find_last_of("\\/");
    if (sep != std::string_view::npos) return std::string(path.substr(0, sep + 1));
    if (path.size() >= 2 && path[1] == ':') return std::string(path.substr(0, 2));
    return {};
}

std::string cv_shown_path(std::string_view path) {
    if (path.size() <= kShownWhole) return std::string(path);
    return "..." + std::string(path.substr(path.size() - kShownTail));
}

std::string_view cv_entry_name(const void* entry) {
    const LbDesc* ed = lb_desc(LB_ED205, -3);
    const LbField& f = ed->fields[LB_DE_NAME];
    const std::int32_t stored = lb_get(entry, ed, LB_DE_NAMELEN);
    // The view points into the entry buffer and is good only as long as that buffer is.
    const auto n = static_cast<std::size_t>(std::clamp<std::int32_t>(stored, 0, f.width));
    return {static_cast<const char*>(entry) + f.offset, n};
}

void cv_srgn_fill(CvSrgnData* data, std::string_view library_path, std::string_view object,
                  std::string_view region) {
    put_text(data->library, sizeof data->library, cv_shown_path(library_path));
    put_text(data->object, sizeof data->object, object);
    put_text(data->region, sizeof data->region, region);
    data->answer = 0;
}
