// DOS paths on the host: drive table, separators, case-insensitive resolution of existing
// components, full paths, the current drive and directory.
#include "kit/platform/dos_internal.h"
#include "kit/platform/files.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace plat {

namespace {

constexpr int kDrives = 26;

struct DriveTable {
    bool loaded = false;
    std::string root[kDrives]; // host directory of each drive, "" = no such drive
    std::string cwd[kDrives];  // remembered directory of drives that are not current
    int current = 2;
};

DriveTable g_drives;

// "C=/;D=/mnt/data": letters are case-insensitive, roots must be absolute. Without a
// usable table every letter maps to "/".
void load_drives() {
    DriveTable t;
    t.loaded = true;
    bool any = false;
    if (const char* env = std::getenv("TW_DRIVES")) {
        std::string table = env;
        std::size_t start = 0;
        while (start <= table.size()) {
            std::size_t end = table.find(';', start);
            if (end == std::string::npos) end = table.size();
            std::string item = table.substr(start, end - start);
            start = end + 1;
            const int drive =
                item.size() < 3 || item[1] != '=' ? -1 : detail::drive_of_letter(item[0]);
            if (drive < 0) continue;
            std::string root = item.substr(2);
            if (root.empty() || root[0] != '/') continue;
            while (root.size() > 1 && root.back() == '/')
                root.pop_back();
            t.root[drive] = root;
            any = true;
        }
    }
    if (!any)
        for (auto& r : t.root)
            r.assign(1, '/');
    t.current = 2;
    if (t.root[2].empty())
        for (int d = 0; d < kDrives; ++d)
            if (!t.root[d].empty()) {
                t.current = d;
                break;
            }
    g_drives = t;
}

DriveTable& drives() {
    if (!g_drives.loaded) load_drives();
    return g_drives;
}

bool is_sep(char c) {
    return c == '/' || c == '\\';
}

bool has_drive(const char* p) {
    return detail::drive_of_letter(p[0]) >= 0 && p[1] == ':';
}

std::string host_cwd() {
    std::vector<char> buf(4096);
    for (;;) {
        if (getcwd(buf.data(), buf.size())) return buf.data();
        if (errno != ERANGE) return ".";
        buf.resize(buf.size() * 2);
    }
}

bool ascii_iequal(const std::string& a, const char* b) {
    std::size_t n = a.size();
    if (std::strlen(b) != n) return false;
    for (std::size_t i = 0; i < n; ++i)
        if (detail::ascii_lower(a[i]) != detail::ascii_lower(b[i])) return false;
    return true;
}

// The one entry of `dir` whose name equals `name` without regard to case; the given
// spelling when there is none or more than one.
std::string match_case(const std::string& dir, const std::string& name, bool* found) {
    *found = false;
    DIR* d = opendir(dir.empty() ? "." : dir.c_str());
    if (!d) return name;
    std::string hit;
    int hits = 0;
    while (dirent* e = readdir(d)) {
        if (ascii_iequal(name, e->d_name)) {
            if (++hits == 1) hit = e->d_name;
        }
    }
    closedir(d);
    if (hits != 1) return name;
    *found = true;
    return hit;
}

std::string join(const std::string& dir, const std::string& name) {
    if (dir.empty()) return name;
    if (dir.back() == '/') return dir + name;
    return dir + "/" + name;
}

bool under_root(const std::string& path, const std::string& root) {
    if (root.empty()) return false;
    if (root == "/") return true;
    return path.compare(0, root.size(), root) == 0 &&
           (path.size() == root.size() || path[root.size()] == '/');
}

bool is_directory(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Separators normalised and each existing component in its real case. ".." goes up one
// directory but never above the drive's root `root`, as DOS keeps you at the root; a
// relative path that goes up is made absolute from the current directory for that. Below a
// missing component, or after a file, ".." stays in the path, and the host refuses it.
// `exact_last` keeps the last component as given.
std::string resolve_components(const std::string& base, const std::string& rest,
                               const std::string& root, bool exact_last) {
    std::string out = base;
    std::size_t floor = under_root(out, root) ? root.size() : 1;
    bool missing = false;
    std::size_t i = 0;
    while (i < rest.size()) {
        while (i < rest.size() && is_sep(rest[i]))
            ++i;
        std::size_t j = i;
        while (j < rest.size() && !is_sep(rest[j]))
            ++j;
        if (j == i) break;
        std::string comp = rest.substr(i, j - i);
        i = j;
        if (comp == "." && !out.empty()) continue;
        if (comp == ".." && !missing) {
            if (out.empty() || out[0] != '/') {
                const std::string cwd = host_cwd();
                floor = under_root(cwd, root) ? root.size() : 1;
                out = out.empty() || out == "." ? cwd : join(cwd, out);
            }
            if (is_directory(out)) {
                if (out.size() > floor) {
                    const std::size_t cut = out.rfind('/');
                    out.resize(std::max(cut == 0 ? 1 : cut, floor));
                }
                continue;
            }
        }
        const bool last = rest.find_first_not_of("/\\", i) == std::string::npos;
        if (!missing && comp != "." && comp != ".." && !(last && exact_last)) {
            std::string exact = join(out, comp);
            struct stat st {};
            if (lstat(exact.c_str(), &st) != 0) {
                bool found = false;
                comp = match_case(out, comp, &found);
                if (!found) missing = true; // later components cannot exist either
            }
        }
        out = join(out, comp);
    }
    return out;
}

// Removes "." and ".." from an absolute path lexically.
std::string normalise_absolute(const std::string& path) {
    std::vector<std::string> parts;
    std::size_t i = 0;
    while (i < path.size()) {
        while (i < path.size() && path[i] == '/')
            ++i;
        std::size_t j = path.find('/', i);
        if (j == std::string::npos) j = path.size();
        std::string comp = path.substr(i, j - i);
        i = j;
        if (comp.empty() || comp == ".") continue;
        if (comp == "..") {
            if (!parts.empty()) parts.pop_back();
            continue;
        }
        parts.push_back(comp);
    }
    std::string out;
    for (auto& p : parts)
        out += "/" + p;
    return out.empty() ? "/" : out;
}

// "X:/dir/name" for an absolute host path: the preferred drive when the path lies under
// its root, else the drive with the longest root that holds it.
std::string to_dos(const std::string& abs, int preferred) {
    DriveTable& t = drives();
    int drive = -1;
    if (preferred >= 0 && under_root(abs, t.root[preferred])) drive = preferred;
    if (drive < 0 && under_root(abs, t.root[t.current])) drive = t.current;
    if (drive < 0) {
        std::size_t best = 0;
        for (int d = 0; d < kDrives; ++d)
            if (under_root(abs, t.root[d]) && t.root[d].size() >= best) {
                best = t.root[d].size();
                drive = d;
            }
    }
    if (drive < 0) drive = t.current;
    const std::string& root = t.root[drive];
    std::string rest = abs;
    if (root != "/" && under_root(abs, root)) rest = abs.substr(root.size());
    if (rest.empty()) rest.assign(1, '/');
    return std::string(1, static_cast<char>('A' + drive)) + ":" + rest;
}

} // namespace

namespace detail {

int resolve(const char* path, Resolved* out, NameMatch match) {
    DriveTable& t = drives();
    const char* p = path ? path : "";
    int drive = t.current;
    std::string base;
    if (has_drive(p)) {
        drive = detail::drive_of_letter(p[0]);
        if (t.root[drive].empty()) return DOS_EPATH_NOT_FOUND;
        p += 2;
        if (!is_sep(*p) && drive != t.current)
            base = t.cwd[drive].empty() ? t.root[drive] : t.cwd[drive];
    }
    if (is_sep(*p)) base = t.root[drive];
    out->drive = drive;
    out->host = resolve_components(base, p, t.root[drive], match == NameMatch::exact);
    if (out->host.empty() && path && *path) out->host.assign(1, '.'); // "C:": current directory
    return DOS_OK;
}

} // namespace detail

void dos_drives_reload() {
    load_drives();
}

std::string dos_host_path(const char* path) {
    detail::Resolved r;
    if (detail::resolve(path, &r) != 0) return std::string();
    return r.host;
}

int dos_fullpath(const char* path, std::string* out) {
    if (!path || !*path) return DOS_EPATH_NOT_FOUND;
    detail::Resolved r;
    if (int err = detail::resolve(path, &r)) return err;
    std::string abs = r.host;
    if (abs.empty() || abs[0] != '/') abs = host_cwd() + "/" + abs;
    *out = to_dos(normalise_absolute(abs), r.drive);
    return DOS_OK;
}

bool dos_exists(const char* path, bool* is_dir, NameMatch match) {
    detail::Resolved r;
    if (detail::resolve(path, &r, match) != 0 || r.host.empty()) return false;
    struct stat st {};
    const bool exact = match == NameMatch::exact;
    if ((exact ? lstat(r.host.c_str(), &st) : stat(r.host.c_str(), &st)) != 0) return false;
    if (is_dir) *is_dir = S_ISDIR(st.st_mode);
    return true;
}

int dos_getcwd(std::string* out) {
    *out = to_dos(host_cwd(), drives().current);
    return DOS_OK;
}

int dos_getdrive() {
    return drives().current;
}

int dos_chdir(const char* path) {
    detail::Resolved r;
    if (int err = detail::resolve(path, &r)) return err;
    DriveTable& t = drives();
    if (r.host.empty()) return DOS_EPATH_NOT_FOUND;
    if (r.drive == t.current) {
        return detail::run(FileOp::chdir, false, r.drive, detail::AREA_DIRECTORY, &r.host,
                           [&] { return chdir(r.host.c_str()) == 0 ? 0 : detail::last_errno(); });
    }
    // Another drive: remember its directory, as DOS keeps one per drive.
    std::string abs = r.host[0] == '/' ? r.host : host_cwd() + "/" + r.host;
    abs = normalise_absolute(abs);
    int err = detail::run(FileOp::chdir, false, r.drive, detail::AREA_DIRECTORY, &abs, [&] {
        struct stat st {};
        if (stat(abs.c_str(), &st) != 0) return detail::last_errno();
        return S_ISDIR(st.st_mode) ? 0 : ENOTDIR;
    });
    if (err == 0) t.cwd[r.drive] = abs;
    return err;
}

int dos_setdrive(int drive) {
    DriveTable& t = drives();
    if (drive < 0 || drive >= kDrives || t.root[drive].empty()) return DOS_EINVALID_DRIVE;
    if (drive == t.current) return DOS_OK;
    std::string target = t.cwd[drive].empty() ? t.root[drive] : t.cwd[drive];
    std::string here = host_cwd();
    int err = detail::run(FileOp::chdir, false, drive, detail::AREA_DIRECTORY, &target,
                          [&] { return chdir(target.c_str()) == 0 ? 0 : detail::last_errno(); });
    if (err != 0) return err;
    t.cwd[t.current] = here;
    t.current = drive;
    return DOS_OK;
}

} // namespace plat
