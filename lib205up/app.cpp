#include "lib205up/app.h"

#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <unordered_set>

#include "kit/display/kit.h"
#include "kit/display/window.h"
#include "kit/library/byteorder.h"
#include "kit/library/dirwalk.h"
#include "kit/library/library.h"
#include "kit/library/placing.h"
#include "kit/platform/files.h"
#include "lib205up/copypass.h"
#include "lib205up/form305.h"
#include "lib205up/install.h"
#include "lib205up/messages.h"
#include "lib205up/rollback.h"

#ifndef TWKIT_VERSION
#define TWKIT_VERSION "0.0.0"
#endif

namespace {

const char kUsage[] = "Correct usage: lib205up lib_file_name\n";
constexpr std::size_t kTransfer = 8192;
constexpr std::size_t kTransferSmall = 256;

// Everything one run holds; released on every way out.
struct Run {
    std::string library;
    std::string work;       // the work file, once created
    bool keep_work = false; // the work file holds a finished conversion that must not go
    LbHandle* lib = nullptr;
    LbHandle* out = nullptr; // the work file during the copy pass
    Window* window = nullptr;
    Screen* vscreen = nullptr;
    std::uint8_t* transfer = nullptr;
    std::size_t transfer_size = 0;
    std::uint8_t* record = nullptr;
    std::uint8_t* form = nullptr;
    std::uint8_t* field = nullptr;
    std::int16_t status = LB_OK;

    ~Run() {
        close_lib();
        if (out) {
            plat::dos_close(out->stream);
            out->stream = nullptr;
            lb_handle_free(out);
        }
        if (!work.empty() && !keep_work) remove_work_files();
        if (window) wn_free(window);
        if (vscreen) vs_free(vscreen);
        mem_free(transfer);
        mem_free(record);
        mem_free(form);
        mem_free(field);
    }

    // Closes and frees the library handle; false (with `status` set) when the close failed.
    bool close_lib(std::int16_t* status = nullptr) {
        if (!lib) return true;
        lb_dircache_forget(lib);
        bool closed = true;
        if (lib->stream) {
            std::int16_t ignored;
            closed = lb_close(lib, status ? status : &ignored) != 0;
        }
        lb_handle_free(lib);
        lib = nullptr;
        return closed;
    }

    // A failed run leaves exactly the files it found.
    void remove_work_files() {
        for (const char* ext : {".rb", ".twt"}) {
            const std::string p = lb_derived_name(work, ext);
            if (plat::dos_exists(p.c_str(), nullptr, plat::NameMatch::exact) &&
                plat::dos_remove(p.c_str(), plat::NameMatch::exact) != plat::DOS_OK)
                say("The file %s could not be removed.\n", p.c_str());
        }
        if (plat::dos_exists(work.c_str(), nullptr, plat::NameMatch::exact) &&
            plat::dos_remove(work.c_str(), plat::NameMatch::exact) != plat::DOS_OK)
            say("The work file %s could not be removed.\n", work.c_str());
    }

    // The stop with the library message.
    int stop() {
        if (status != LB_OK) TW_ERR = static_cast<std::int16_t>(lb_errmap(status));
        if (TW_ERR != TWE_NONE) say_library_message(TW_ERR);
        return 1;
    }
};

void banner() {
    say("\n");
    for (const char* line : kBanner)
        say("%s\n", line);
    say(" \n");
}

bool allocate(Run* r) {
    r->lib = lb_handle_new(r->library.c_str());
    r->record = static_cast<std::uint8_t*>(mem_get(copy_record_area()));
    r->form = static_cast<std::uint8_t*>(mem_get(lb_desc(LB_ED305, -4)->mem_size));
    r->field = static_cast<std::uint8_t*>(mem_get(lb_desc(LB_ED305, -11)->mem_size));
    // The work window: every row but the last, with a virtual screen of the screen's size.
    r->window = wn_def(0, 0, vid_screen.rows - 1, vid_screen.cols, nullptr, 7);
    r->vscreen = vs_def(vid_screen.rows, vid_screen.cols, 7);
    if (r->window && r->vscreen && !wn_vscreen(r->window, r->vscreen)) {
        wn_free(r->window);
        r->window = nullptr;
    }
    if (!r->lib || !r->record || !r->form || !r->field || !r->window || !r->vscreen) return false;
    r->transfer = static_cast<std::uint8_t*>(mem_get(kTransfer));
    r->transfer_size = kTransfer;
    if (!r->transfer) {
        TW_ERR = TWE_NONE; // the small buffer is taken silently
        r->transfer = static_cast<std::uint8_t*>(mem_get(kTransferSmall));
        r->transfer_size = kTransferSmall;
        if (!r->transfer) return false;
    }
    return true;
}

// Steps 6-8: the file exists, its first record is a header, the version is 2.05.
// Returns -1 to go on, else the exit status; *header gets the header.
int check_input(Run* r, std::uint8_t* header) {
    plat::DosFile* f = nullptr;
    if (plat::dos_open(r->library.c_str(), plat::OpenMode::read, &f) != 0) {
        say("Library file specified does not exist.\n");
        return 1;
    }
    LbHandle probe{};
    probe.stream = f;
    const LbDesc* hd = lb_desc(LB_ED205, -1);
    const bool read = lb_read(header, hd, &probe, &r->status) != 0;
    plat::dos_close(f);
    if (!read) {
        say("Unable to read library record.\n");
        return r->stop();
    }
    const int major = lb_get(header, hd, LB_H_MAJOR), minor = lb_get(header, hd, LB_H_MINOR);
    if (major == 3 && minor == 0) {
        say("This library has already been converted.\n");
        return 1;
    }
    if (major != 2 || minor != 2) {
        say("This is an unknown library format, it cannot be converted\n");
        say("with this program.\n");
        return 1;
    }
    return -1;
}

void say_problem(const CopyProblem& p) {
    switch (p.kind) {
    case CopyProblem::misnamed:
        say("Error - form %s is stored under the name %s; nothing was converted.\n",
            p.other.c_str(), p.entry.c_str());
        break;
    case CopyProblem::duplicate:
        say("Error - the library holds two forms named %s; nothing was converted.\n",
            p.entry.c_str());
        break;
    case CopyProblem::none:
        break;
    }
}

// The re-save pass over the open work library. Returns 1 when every form was saved, 0 when
// the loop ended early ("Error updating forms."), -1 when the run stops.
int resave(Run* r, int to_save) {
    std::uint8_t e[LB_ENTRY_SIZE];
    const LbDesc* ed = lb_desc(LB_ED205, -3);
    std::unordered_set<std::string> saved; // a form moved behind the walk is not saved twice
    LbHandle* lib = r->lib;
    int ok = lb_dirfirst(e, lib, &r->status);
    for (; ok; ok = lb_dirnext(e, lib, &r->status)) {
        const int n =
            std::min<std::int32_t>(std::max<std::int32_t>(lb_get(e, ed, LB_DE_NAMELEN), 0), 16);
        const std::string name(reinterpret_cast<const char*>(e + ed->fields[LB_DE_NAME].offset),
                               static_cast<std::size_t>(n));
        if (saved.count(name)) continue;
        // A form checked out by another user stays theirs: the run stops before saving it.
        std::uint8_t found[LB_ENTRY_SIZE];
        int slot;
        if (lb_findslot(name.c_str(), "", lib, found, &slot, &r->status) &&
            r->status == LB_OUT_OTHER) {
            const char* code = reinterpret_cast<const char*>(found + ed->fields[LB_DE_USER].offset);
            say("Error - form %s is checked out by user %.3s; release it and run again.\n",
                name.c_str(), code);
            r->status = LB_OK;
            return -1;
        }
        std::int32_t length;
        std::uint16_t flags;
        const std::int32_t walk = lib->dir_pos;
        if (!lb_seekobj(name.c_str(), "", LB_SEEK_PLAIN, &length, &flags, lib, &r->status)) {
            lib->dir_pos = walk;
            continue;
        }
        std::unique_ptr<FmForm> form = fm_libload(lib, &r->status);
        if (!form) {
            say("Error - cannot read form %s from the library.\n", name.c_str());
            return -1;
        }
        const std::string own(form->form.text(fm_fields().f_name));
        if (!fm_libsave(form.get(), 0, &r->status) ||
            !lb_release(own.c_str(), "", lib, &r->status)) {
            say("Error - form %s not updated in library.\n", own.c_str());
            return -1;
        }
        say("Form %s saved successfully.\n", own.c_str());
        saved.insert(own);
        --to_save;
    }
    if (r->status == LB_E_NOENTRY && to_save == 0) {
        r->status = LB_OK;
        return 1;
    }
    return 0;
}

// Puts the header flags of a read-only library back, then makes the work file durable.
bool finish_work(Run* r, int flags) {
    LbHandle* lib = r->lib;
    const LbDesc* hd = lb_desc(LB_ED205, -1);
    std::uint8_t h[LB_HEADER_SIZE];
    if (flags & LB_HEADER_READONLY) {
        if (plat::dos_seek(lib->stream, 0, SEEK_SET) != 0) {
            r->status = LB_E_SEEK;
            return false;
        }
        if (!lb_read(h, hd, lib, &r->status)) return false;
        lb_set(h, hd, LB_H_FLAGS, flags);
        if (plat::dos_seek(lib->stream, 0, SEEK_SET) != 0) {
            r->status = LB_E_SEEK;
            return false;
        }
        if (!lb_write(h, hd, lib, &r->status)) return false;
    }
    // Leftovers of steps that succeeded but could not clean up after themselves.
    for (const char* ext : {".rb", ".twt"}) {
        const std::string p = lb_derived_name(lib->path, ext);
        if (plat::dos_exists(p.c_str(), nullptr, plat::NameMatch::exact))
            plat::dos_remove(p.c_str(), plat::NameMatch::exact);
    }
    if (plat::dos_sync(lib->stream) != 0) {
        r->status = LB_E_WRITE;
        return false;
    }
    lb_dircache_forget(lib);
    if (!lb_close(lib, &r->status)) return false;
    return true;
}

int convert(Run* r) {
    std::uint8_t header[LB_HEADER_SIZE];
    if (const int rc = check_input(r, header); rc >= 0) return rc;
    const LbDesc* hd = lb_desc(LB_ED205, -1);
    if (!lb_open(LB_READ, &r->status, r->lib)) {
        say("Cannot open source library.\n");
        return 1;
    }
    // The 2.05 library is only read, through this handle, for the whole copy pass.
    lb_set_private(r->lib);
    const std::string backup = lb_derived_name(r->library, ".old");
    if (same_file(backup, r->library)) {
        say("Error - the backup name %s is the library itself; rename the library first.\n",
            backup.c_str());
        return 1;
    }
    plat::DosFile* ws = nullptr;
    std::string work;
    if (plat::dos_mktemp((dir_part(r->library) + "TWXXXXXX").c_str(), &work, &ws) != 0) {
        say("Error opening temporary file.\n");
        return 1;
    }
    r->work = work;
    r->out = lb_handle_new(work.c_str());
    if (!r->out) {
        plat::dos_close(ws);
        say("Insufficient memory.\n");
        return 1;
    }
    r->out->stream = ws;
    // The work file is read through no other handle before the sync that ends the copy pass.
    lb_set_private(r->out);

    // Copy pass.
    const CopyBuffers bufs{r->transfer, r->transfer_size, r->record, r->form, r->field};
    CopyProblem problem;
    const int live = lb_get(header, hd, LB_H_LIVE);
    const int flags = lb_get(header, hd, LB_H_FLAGS);
    if (!copy_pass(r->lib, header, r->out, bufs, &problem, &r->status)) {
        if (problem.kind != CopyProblem::none) {
            say_problem(problem);
            return 1;
        }
        return r->stop();
    }
    const bool source_closed = r->close_lib(&r->status);
    const int synced = plat::dos_sync(ws);
    const int closed = plat::dos_close(ws);
    r->out->stream = nullptr;
    if (synced != 0 || closed != 0) {
        r->status = synced != 0 ? LB_E_WRITE : LB_E_CLOSE;
        return r->stop();
    }
    if (!source_closed) return r->stop();

    // Re-save pass.
    r->lib = lb_handle_new(work.c_str());
    if (!r->lib) {
        say("Insufficient memory.\n");
        return 1;
    }
    if (!lb_open(LB_UPDATE, &r->status, r->lib)) {
        say("Cannot open destination library for read/writes.\n");
        return r->stop();
    }
    // Read through this handle only, up to the sync before the renames (lb_repack flushes it
    // before it reads the file anew).
    lb_set_private(r->lib);
    const int saved = resave(r, live);
    if (saved < 0) return r->stop();
    if (saved == 0) say("Error updating forms.\n");
    if (!r->lib->stream) return r->stop(); // a failed repack could not reopen the file
    if (!finish_work(r, flags)) return r->stop();
    r->close_lib();

    // Putting the result in place.
    const InstallResult placed = install_library(r->library, work, backup);
    if (!placed.ok) {
        r->keep_work = true;
        if (placed.original_at.empty())
            say("Error - the converted library could not be put in place: %s is unchanged, the "
                "converted library is %s.\n",
                r->library.c_str(), work.c_str());
        else
            say("Error - the converted library could not be put in place: the 2.05 library is "
                "now %s, the converted library is %s.\n",
                placed.original_at.c_str(), work.c_str());
        if (!placed.backup_stuck.empty())
            say("The earlier backup %s is kept as %s.\n", backup.c_str(),
                placed.backup_stuck.c_str());
        return 1;
    }
    r->work.clear();
    if (!placed.kept_aside.empty())
        say("The earlier backup could not be deleted; it is kept as %s.\n",
            placed.kept_aside.c_str());
    return saved == 1 ? 0 : 1;
}

} // namespace

int lib205up_run(int argc, char** argv) {
    if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
        say("lib205up version %s\n", TWKIT_VERSION);
        return 0;
    }
    wn_clr(&wn0);
    banner();
    if (argc == 2 && std::strcmp(argv[1], "--help") == 0) {
        say("%s", kUsage);
        return 0;
    }
    if (argc != 2) {
        say("%s", kUsage);
        return 1;
    }
    try {
        Run run;
        run.library = argv[1];
        if (!allocate(&run)) {
            say("Insufficient memory.\n");
            return 1;
        }
        return convert(&run);
    } catch (const std::bad_alloc&) {
        // Stops like any failed run: the run's own files are removed on the way out.
        say("Insufficient memory.\n");
        return 1;
    }
}

void lib205up_start() {
    display_install();
    lb_install();
    kit_backend = plat::Backend::lines;
    kit_init();
    wn_up(&wn0);
}

int lib205up_program(int argc, char** argv) {
    lib205up_start();
    const int status = lib205up_run(argc, argv);
    kit_close();
    return status;
}
