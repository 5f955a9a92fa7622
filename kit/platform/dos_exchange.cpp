// The exchange of a finished file for the original, the original kept as the backup.
#include "kit/platform/dos_exchange.h"

#include "kit/platform/dos_internal.h"
#include "kit/platform/files.h"

namespace plat {

namespace {

constexpr NameMatch kExact = NameMatch::exact;

// The directory part of a DOS path as given, with its separator ("" for a bare name).
std::string dir_part(const std::string& path) {
    const std::size_t sep = path.find_last_of("/\\");
    if (sep != std::string::npos) return path.substr(0, sep + 1);
    if (path.size() >= 2 && path[1] == ':') return path.substr(0, 2);
    return {};
}

bool there(const std::string& name) {
    return dos_exists(name.c_str(), nullptr, kExact);
}

// Moves `backup` to a fresh name in its directory; 0 with *aside set, or the DOS error with
// everything as it was.
int set_aside(const std::string& backup, std::string* aside) {
    DosFile* placeholder = nullptr;
    if (int err = dos_mktemp((dir_part(backup) + "TWXXXXXX").c_str(), aside, &placeholder))
        return err;
    int err = dos_close(placeholder);
    if (err == 0) {
        err = dos_replace(backup.c_str(), aside->c_str(), kExact);
        // A replace that failed only in syncing the directory has moved the file all the
        // same; the later syncs of the same directory make it durable.
        if (err != 0 && !there(backup)) err = 0;
    }
    if (err != 0) {
        dos_remove(aside->c_str(), kExact);
        aside->clear();
    }
    return err;
}

} // namespace

DosExchange dos_exchange(const char* finished_path, const char* original_path,
                         const char* backup_path) {
    const std::string finished = finished_path ? finished_path : "";
    const std::string original = original_path ? original_path : "";
    const std::string backup = backup_path ? backup_path : "";
    DosExchange x;
    x.original = original;
    x.finished = finished;
    auto failed = [&x](int err) {
        if (x.error == 0) x.error = err;
        return x;
    };
    auto placed = [&] {
        x.placed = true;
        x.original = backup;
        x.finished = original;
    };

    // The original's real name on disk, kept byte for byte from here on: the second rename of
    // the way without links makes the name anew.
    detail::Resolved r;
    if (int err = detail::resolve(original.c_str(), &r)) return failed(err);
    std::string host_dir, real_name;
    detail::split_last(r.host, &host_dir, &real_name);
    const std::string real = dir_part(original) + real_name;
    if (real_name.empty() || !there(real)) return failed(DOS_EFILE_NOT_FOUND);
    if (!there(finished)) return failed(DOS_EFILE_NOT_FOUND);

    const bool had_backup = there(backup);
    if (had_backup) x.earlier = backup;

    if (int err = dos_copy_mode(real.c_str(), finished.c_str(), kExact)) return failed(err);

    std::string aside;
    if (had_backup) {
        if (int err = set_aside(backup, &aside)) return failed(err);
        x.earlier = aside;
    }
    // Puts the earlier backup back under the backup name, which holds nothing by now, or
    // (`over_link`) a second name of the original that could not be removed.
    auto restore = [&](bool over_link = false) {
        if (aside.empty()) return;
        const int err = over_link ? dos_replace(aside.c_str(), backup.c_str(), kExact)
                                  : dos_rename(aside.c_str(), backup.c_str(), kExact);
        if (err == 0 || !there(aside)) x.earlier = backup;
    };

    const int linked = dos_link(real.c_str(), backup.c_str(), kExact);
    if (linked == DOS_OK) {
        x.linked = true;
        const int err = dos_replace(finished.c_str(), real.c_str(), kExact);
        if (err != 0 && there(finished)) {
            // Not replaced: the second name of the original goes again.
            restore(dos_remove(backup.c_str(), kExact) != 0);
            return failed(err);
        }
        placed();
        // The rename happened but the directory sync failed: until the change is durable the
        // earlier backup stays, set aside.
        if (err != 0) return failed(err);
    } else if (linked == DOS_EINVALID_FUNCTION) {
        if (int err = dos_rename(real.c_str(), backup.c_str(), kExact)) {
            restore();
            return failed(err);
        }
        if (int err = dos_rename(finished.c_str(), real.c_str(), kExact)) {
            if (dos_rename(backup.c_str(), real.c_str(), kExact) != 0) {
                x.original = backup; // the earlier backup stays set aside
                return failed(err);
            }
            restore();
            return failed(err);
        }
        placed();
        if (int err = dos_sync_dir(real.c_str())) return failed(err);
    } else {
        restore();
        return failed(linked);
    }

    if (!aside.empty()) {
        if (int err = dos_remove(aside.c_str(), kExact)) return failed(err);
        x.earlier.clear();
    }
    return x;
}

} // namespace plat
