#include "amendo/app.h"

#include <cstring>
#include <string>

#include "amendo/data_check.h"
#include "amendo/data_path.h"
#include "amendo/messages.h"
#include "amendo/output_file.h"
#include "amendo/summary.h"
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

// Finds the data directory; prints every place tried and returns false when none holds
// the data.
bool find_data(std::string* prefix) {
    DataPlace place = amd_find_data();
    if (place.found) {
        *prefix = place.prefix;
        return true;
    }
    std::string where;
    for (const auto& t : place.tried)
        where += (where.empty() ? "" : ", ") + t;
    amd_say("Error attempting to read file amendo.dat: not found in %s\n", where.c_str());
    amd_say("AMDCFG names the directory that holds amendo.dat and amendo.txt\n");
    return false;
}

// Loads one data file into a new memory file; prints the message and returns null when it
// cannot be read or holds what the memory file would cut or refuse.
MemFile* load_data(const std::string& path) {
    DataCheck check = check_data_file(path, kRowLimit, kRowWidth);
    std::string reason = data_check_reason(check, kRowLimit, kRowWidth);
    if (!reason.empty()) {
        amd_say("Error attempting to read file %s%s\n", path.c_str(), reason.c_str());
        return nullptr;
    }
    MemFile* mf = mf_new(kRowLimit, kRowWidth);
    if (mf && mf_rd(path.c_str(), mf)) return mf;
    amd_say("Error attempting to read file %s\n", path.c_str());
    mf_free(mf);
    TW_ERR = TWE_NONE;
    return nullptr;
}

// Loads amendo.dat and amendo.txt and builds the keyword data; false (reported) on failure.
bool load_upgrade_data(KeywordData* kw, MemFile** dat, MemFile** txt) {
    std::string prefix;
    if (!find_data(&prefix)) return false;
    *dat = load_data(prefix + "amendo.dat");
    if (!*dat) return false;
    if (!kw_build(*dat, kw)) {
        amd_say("%s", kit_msg(1));
        return false;
    }
    *txt = load_data(prefix + "amendo.txt");
    return *txt != nullptr;
}

void report_missing_section(const char* keyword) {
    amd_say("Error! Keyword %s not found\n", keyword);
}

bool is_strip_option(const char* a) {
    return std::strcmp(a, "-s") == 0 || std::strcmp(a, "-S") == 0 || std::strcmp(a, "/s") == 0 ||
           std::strcmp(a, "/S") == 0;
}

// Walks one template: every normal file that matches, in name order, beside its directory.
// Returns false when a file ended the run; *incomplete is set when the template matched
// nothing or a file was not produced.
bool walk_template(AmendoRun* run, const char* templ, bool* incomplete) {
    plat::DosFind find;
    if (plat::dos_findfirst(templ, plat::DOS_A_NORMAL, &find) != 0) {
        amd_say("File not found: %s\n", templ);
        *incomplete = true;
        return true;
    }
    std::string dir = path_directory(templ);
    do {
        // The name as stored on disk: the output name is built from it.
        std::string path = dir + find.entry.name;
        ++run->totals.read;
        switch (upgrade_file(run, path.c_str())) {
        case FILE_PRODUCED:
            ++run->totals.produced;
            break;
        case FILE_SKIPPED:
            ++run->totals.skipped;
            *incomplete = true;
            break;
        case FILE_FATAL:
            return false;
        }
    } while (plat::dos_findnext(&find) == 0);
    return true;
}

int run_amendo(AmendoRun* run, int argc, char** argv, MemFile** dat, MemFile** txt) {
    if (argc >= 2 && std::strcmp(argv[1], "--help") == 0) {
        amd_say("%s", kUsage);
        return 0;
    }
    if (argc >= 2 && std::strcmp(argv[1], "--version") == 0) return 0;
    // Options lead: --summary, and the strip option first or behind --summary. Anything
    // after them is a template, whatever it looks like.
    int first = 1;
    while (first < argc) {
        const char* a = argv[first];
        if (!run->summary && std::strcmp(a, "--summary") == 0) {
            run->summary = true;
        } else if (!run->strip && is_strip_option(a)) {
            run->strip = true;
        } else {
            break;
        }
        ++first;
    }
    if (first < argc && !run->strip && argv[first][0] == '-') {
        // A first argument starting with '/' is a path on this host.
        amd_say("Invalid option: %s \n", argv[first]);
        return 1;
    }
    if (first >= argc) {
        amd_say("%s", kUsage);
        return 1;
    }
    if (!run->strip) {
        if (!load_upgrade_data(&run->keywords, dat, txt)) return 1;
        run->delimiters = delimiter_set_new();
        if (!run->delimiters) {
            amd_say("%s", kit_msg(1));
            return 1;
        }
        scan_set_delimiters(&run->ctx, run->delimiters);
        run->ctx.explanations = *txt;
        run->ctx.missing_section = report_missing_section;
    }
    bool incomplete = false;
    bool going = true;
    for (int i = first; i < argc && going; ++i)
        going = walk_template(run, argv[i], &incomplete);
    if (run->summary) print_summary(run->strip ? nullptr : &run->keywords, run->totals, run->strip);
    return going && !incomplete ? 0 : 1;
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
            TW_ERR = TWE_NONE;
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
    if (!load_upgrade_data(kw, dat, txt)) return 1;

    const char* report = "amendo.prt";
    OutputFile out;
    if (output_open("", report, &out) != 0) {
        amd_say("Error attempting to open file %s\n", report);
        return 1;
    }
    LineWriter w;
    line_writer_init(&w, out.file);
    write_report(&w, kw, *txt);
    if (writer_flush(&w) != 0) {
        output_abandon(&out);
        amd_say("Error writing to file %s\n", report);
        return 1;
    }
    if (output_commit(&out) != 0) {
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
