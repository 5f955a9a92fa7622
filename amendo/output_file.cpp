#include "amendo/output_file.h"

#include "kit/platform/files.h"

using plat::NameMatch;

// 0 when a file can be made under exactly `name`: an existing file can be replaced, a
// directory cannot, and a missing name is tried once (a name too long for the directory
// would otherwise fail only at the final rename, after the whole file was written).
static int creatable(const std::string& name) {
    bool is_dir = false;
    if (plat::dos_exists(name.c_str(), &is_dir, NameMatch::exact))
        return is_dir ? plat::DOS_EACCESS : plat::DOS_OK;
    plat::DosFile* trial = nullptr;
    if (int err =
            plat::dos_open(name.c_str(), plat::OpenMode::create_new, &trial, NameMatch::exact))
        return err;
    const int close_err = plat::dos_close(trial);
    const int remove_err = plat::dos_remove(name.c_str(), NameMatch::exact);
    return close_err ? close_err : remove_err;
}

int output_open(const std::string& dir, const std::string& name, OutputFile* out) {
    out->name = dir + name;
    out->temp.clear();
    out->file = nullptr;
    if (int err = creatable(out->name)) return err;
    // The temporary name is made exclusively: a clash, in any case, draws another name.
    return plat::dos_mktemp((dir + "AMXXXXXX").c_str(), &out->temp, &out->file);
}

int output_commit(OutputFile* out) {
    int err = plat::dos_sync(out->file);
    const int close_err = plat::dos_close(out->file);
    out->file = nullptr;
    if (!err) err = close_err;
    if (!err) err = plat::dos_replace(out->temp.c_str(), out->name.c_str(), NameMatch::exact);
    if (err) plat::dos_remove(out->temp.c_str(), NameMatch::exact); // gone once it is in place
    return err;
}

void output_abandon(OutputFile* out) {
    plat::dos_close(out->file);
    out->file = nullptr;
    if (!out->temp.empty()) plat::dos_remove(out->temp.c_str(), NameMatch::exact);
}
