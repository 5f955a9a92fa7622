// Directory search with DOS wildcards: matches sorted by name, dot-files hidden,
// directories only when asked.
#include "kit/platform/dos_internal.h"
#include "kit/platform/files.h"

#include <algorithm>
#include <cstring>
#include <dirent.h>
#include <sys/stat.h>

namespace plat {

namespace {

// ASCII folding only, so accented letters must match exactly.
bool same_letter(char a, char b) {
    return detail::ascii_lower(a) == detail::ascii_lower(b);
}

// '*' any run, '?' one character, letters without regard to case.
bool glob(const char* p, const char* n) {
    // Only the latest '*' is ever widened, so the match needs no recursion. `star` is its place in
    // the pattern, `resume` the place in the name where its run ends.
    const char* star = nullptr;
    const char* resume = nullptr;
    while (*n) {
        if (*p == '*') {
            star = p++;
            resume = n;
        } else if (*p && (*p == '?' || same_letter(*p, *n))) {
            ++p;
            ++n;
        } else if (star) {
            // Mismatch after a '*': its run takes one more character and the rest is tried again.
            // "*ab" on "aab" fails at the second 'a', then matches with the run "a".
            p = star + 1;
            n = ++resume;
        } else {
            return false;
        }
    }
    // The name is used up; stars left over match the empty rest.
    while (*p == '*')
        ++p;
    return *p == '\0';
}

bool has_wildcards(const std::string& s) {
    return s.find_first_of("*?") != std::string::npos;
}

bool entry_of(const std::string& dir, const std::string& name, DosFindEntry* e) {
    std::string full = dir.empty() ? name : (dir.back() == '/' ? dir + name : dir + "/" + name);
    struct stat st {};
    if (stat(full.c_str(), &st) != 0) return false; // dangling link: nothing to open
    // Only files and directories: a pipe or device would block or mislead a reader.
    if (!S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode)) return false;
    e->name = name;
    e->attr = (S_ISDIR(st.st_mode) ? unsigned{DOS_A_DIR} : 0u) |
              (name[0] == '.' ? unsigned{DOS_A_HIDDEN} : 0u);
    e->size = S_ISREG(st.st_mode) ? st.st_size : 0;
    e->mtime = st.st_mtime;
    return true;
}

// Filters directories only. Dot-files are dropped in the wildcard loop of `search`, so a dot-file
// named literally is found without DOS_A_HIDDEN.
bool wanted(const DosFindEntry& e, unsigned attrs) {
    return !(e.attr & DOS_A_DIR) || (attrs & DOS_A_DIR);
}

// Collects and sorts all matches up front; `find` is written only on success.
int search(const char* pattern, unsigned attrs, DosFind* find) {
    detail::Resolved r;
    if (int err = detail::resolve(pattern, &r)) return err;
    std::string dir, name;
    detail::split_last(r.host, &dir, &name);
    if (name.empty() || name == "." || name == "..") return DOS_EPATH_NOT_FOUND;
    std::string probe = dir.empty() ? std::string(".") : dir;
    std::vector<DosFindEntry> found;
    int err = detail::run(FileOp::find, false, r.drive, detail::AREA_DIRECTORY, &r.host, [&] {
        // `run` repeats this call on a retry, which would otherwise list entries twice.
        found.clear();
        DIR* d = opendir(probe.c_str());
        if (!d) return detail::last_errno();
        if (!has_wildcards(name)) {
            // Resolution already gave the name its real case when it exists.
            closedir(d);
            DosFindEntry e;
            if (entry_of(dir, name, &e) && wanted(e, attrs)) found.push_back(e);
            return 0;
        }
        for (;;) {
            // readdir returns null both at the end and on an error; only errno tells them apart,
            // and the stat in `entry_of` may have left it set.
            errno = 0;
            dirent* de = readdir(d);
            if (!de) break;
            const char* n = de->d_name;
            if (std::strcmp(n, ".") == 0 || std::strcmp(n, "..") == 0) continue;
            if (n[0] == '.' && !(attrs & DOS_A_HIDDEN)) continue;
            if (!dos_wildmatch(name.c_str(), n)) continue;
            DosFindEntry e;
            if (entry_of(dir, n, &e) && wanted(e, attrs)) found.push_back(e);
        }
        // Saved first, since closedir may change errno.
        int rerr = errno;
        closedir(d);
        return rerr;
    });
    // The host call that fails here is on the directory, so "not found" means the path.
    if (err != DOS_OK) return err == DOS_EFILE_NOT_FOUND ? DOS_EPATH_NOT_FOUND : err;
    if (found.empty()) return has_wildcards(name) ? DOS_ENO_MORE_FILES : DOS_EFILE_NOT_FOUND;
    // Byte order: "B" sorts before "a".
    std::sort(found.begin(), found.end(),
              [](const DosFindEntry& a, const DosFindEntry& b) { return a.name < b.name; });
    find->matches = std::move(found);
    find->entry = find->matches[0];
    // Match 0 is already in `entry`.
    find->next = 1;
    return DOS_OK;
}

} // namespace

bool dos_wildmatch(const char* pattern, const char* name) {
    if (glob(pattern, name)) return true;
    // A name without a dot has an empty extension: "*.*" and "*." take "README", the
    // pattern's last dot standing for the end of the name.
    const char* dot = std::strrchr(pattern, '.');
    if (!dot || std::strchr(name, '.')) return false;
    // "*.*" on "README": "*" takes the name and "*" the empty extension. With "*.TXT", "TXT" fails
    // on the empty extension.
    std::string base(pattern, dot);
    return glob(base.c_str(), name) && glob(dot + 1, "");
}

// Cleared first, so after a failed search `dos_findnext` finds nothing left over.
int dos_findfirst(const char* pattern, unsigned attrs, DosFind* find) {
    find->matches.clear();
    find->entry = DosFindEntry{};
    find->next = 0;
    return search(pattern, attrs, find);
}

int dos_findnext(DosFind* find) {
    // The list is already in memory; the empty call only gives fault injection and the
    // critical-error hook their turn. An error leaves `next` alone, so the same match is still
    // due.
    int err = detail::run(FileOp::find, false, dos_getdrive(), detail::AREA_DIRECTORY, nullptr,
                          [] { return 0; });
    if (err != DOS_OK) return err;
    if (find->next >= find->matches.size()) return DOS_ENO_MORE_FILES;
    find->entry = find->matches[find->next++];
    return DOS_OK;
}

} // namespace plat
