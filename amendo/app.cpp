#include "amendo/app.h"

#include <cstring>
#include <string>

#include "amendo/data_path.h"
#include "amendo/messages.h"
#include "amendo/upgrade.h"
#include "kit/display/kit.h"
#include "kit/display/window.h"
#include "kit/memfile/memfile.h"
#include "kit/platform/files.h"

#ifndef TWKIT_VERSION
#define TWKIT_VERSION "0.0.0"
#endif

namespace {

const char kUsage[] = "Invoke: amendo {-s} <filespec_template(s)>\n";
const char kMergeUsage[] = "Invoke: amdmerge\n";
constexpr std::int16_t kRowLimit = 2000;
constexpr std::int16_t kRowWidth = 80;

// Loads one data file into a new memory file; prints the message and returns null when it
// cannot be read.
MemFile* load_data(const std::string& path) {
    MemFile* mf = mf_new(kRowLimit, kRowWidth);
    if (mf && mf_rd(path.c_str(), mf)) return mf;
    amd_say("Error attempting to read file %s\n", path.c_str());
    mf_free(mf);
    TW_ERR = 0;
    return nullptr;
}

void report_missing_section(const char* keyword) {
    amd_say("Error! Keyword %s not found\n", keyword);
}

// Walks one template: every normal file that matches, in name order, beside its directory.
// Returns 1 when a file ended the run.
int walk_template(AmendoRun* run, const char* templ) {
    plat::DosFind find;
    if (plat::dos_findfirst(templ, plat::DOS_A_NORMAL, &find) != 0) {
        amd_say("File not found: %s\n", templ);
        return 0;
    }
    std::string dir = path_directory(templ);
    do {
        std::string path = dir + find.entry.name;
        if (upgrade_file(run, path.c_str()) != 0) return 1;
    } while (plat::dos_findnext(&find) == 0);
    return 0;
}

int run_amendo(AmendoRun* run, int argc, char** argv, MemFile** dat, MemFile** txt) {
    if (argc < 2) {
        amd_say("%s", kUsage);
        return 1;
    }
    int first = 1;
    const char* a = argv[1];
    if (std::strcmp(a, "--help") == 0) {
        amd_say("%s", kUsage);
        return 0;
    }
    if (std::strcmp(a, "--version") == 0) return 0;
    if (std::strcmp(a, "-s") == 0 || std::strcmp(a, "-S") == 0 || std::strcmp(a, "/s") == 0 ||
        std::strcmp(a, "/S") == 0) {
        run->strip = true;
        first = 2;
    } else if (a[0] == '-') {
        // A first argument starting with '/' is a path on this host.
        amd_say("Invalid option: %s \n", a);
        return 1;
    }
    if (!run->strip) {
        std::string prefix = amd_data_prefix();
        *dat = load_data(prefix + "amendo.dat");
        if (!*dat) return 1;
        if (!kw_build(*dat, &run->keywords)) {
            amd_say("%s", kit_msg(1));
            return 1;
        }
        *txt = load_data(prefix + "amendo.txt");
        if (!*txt) return 1;
        run->delimiters = delimiter_set_new();
        if (!run->delimiters) {
            amd_say("%s", kit_msg(1));
            return 1;
        }
        scan_set_delimiters(&run->ctx, run->delimiters);
        run->ctx.explanations = *txt;
        run->ctx.missing_section = report_missing_section;
    }
    for (int i = first; i < argc; ++i) {
        if (walk_template(run, argv[i]) != 0) return 1;
    }
    return 0;
}

} // namespace

int amendo_run(int argc, char** argv) {
    amd_say("amendo version %s\n", TWKIT_VERSION);
    AmendoRun run;
    MemFile* dat = nullptr;
    MemFile* txt = nullptr;
    int status = run_amendo(&run, argc, argv, &dat, &txt);
    kw_free(&run.keywords);
    key_table_free(run.delimiters);
    mf_free(txt);
    mf_free(dat);
    return status;
}

namespace {

// Writes the report of every entry into `w`.
void write_report(LineWriter* w, const KeywordData* kw, MemFile* txt) {
    for (int i = 0; i < kw->count; ++i) {
        const KeywordEntry& e = kw->entries[i];
        write_text(w, e.identifier);
        write_text(w, "\n");
        write_text(w, "Memory File Keyword: ");
        write_text(w, e.section);
        write_text(w, "\n");
        auto* found = static_cast<KeywordEntry*>(key_table_find(e.identifier, kw->table));
        if (found && found->replacement) {
            write_text(w, "Replacement String:  ");
            write_text(w, found->replacement);
            write_text(w, "\n");
        }
        if (*e.section && mf_kwdset(e.section, txt)) {
            for (int r = 0; r < txt->sel_count; ++r) {
                const char* row = mf_row(std::int16_t(r), txt);
                write_text(w, row ? row : "");
                write_text(w, "\n");
            }
        } else {
            TW_ERR = 0;
            write_text(w, "Keyword ");
            write_text(w, e.section);
            write_text(w, " not found\n");
        }
        write_text(w, "\n");
    }
}

int run_merge(int argc, char** argv, KeywordData* kw, MemFile** dat, MemFile** txt) {
    if (argc >= 2 && std::strcmp(argv[1], "--help") == 0) {
        amd_say("%s", kMergeUsage);
        return 0;
    }
    if (argc >= 2 && std::strcmp(argv[1], "--version") == 0) return 0;
    std::string prefix = amd_data_prefix();
    *dat = load_data(prefix + "amendo.dat");
    if (!*dat) return 1;
    if (!kw_build(*dat, kw)) {
        amd_say("%s", kit_msg(1));
        return 1;
    }
    *txt = load_data(prefix + "amendo.txt");
    if (!*txt) return 1;

    const char* report = "amendo.prt";
    std::string temp;
    plat::DosFile* out = nullptr;
    bool is_dir = false;
    if ((plat::dos_exists(report, &is_dir) && is_dir) ||
        plat::dos_mktemp("AMXXXXXX", &temp, &out) != 0) {
        amd_say("Error attempting to open file %s\n", report);
        return 1;
    }
    LineWriter w;
    line_writer_init(&w, out);
    write_report(&w, kw, *txt);
    int err = writer_flush(&w);
    if (!err) err = plat::dos_sync(out);
    int close_err = plat::dos_close(out);
    if (!err) err = close_err;
    if (!err) {
        err = plat::dos_replace(temp.c_str(), report);
    }
    if (err) {
        plat::dos_remove(temp.c_str());
        amd_say("Error writing to file %s\n", report);
        return 1;
    }
    return 0;
}

} // namespace

int amdmerge_run(int argc, char** argv) {
    amd_say("amdmerge version %s\n", TWKIT_VERSION);
    KeywordData kw{};
    MemFile* dat = nullptr;
    MemFile* txt = nullptr;
    int status = run_merge(argc, argv, &kw, &dat, &txt);
    kw_free(&kw);
    mf_free(txt);
    mf_free(dat);
    return status;
}

void amd_start() {
    display_install();
    kit_backend = plat::Backend::lines;
    kit_init();
    wn_up(&wn0);
}

int amd_program(int (*run)(int, char**), int argc, char** argv) {
    amd_start();
    int status = run(argc, argv);
    kit_close();
    return status;
}
