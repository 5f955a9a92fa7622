// Feeds arbitrary bytes to the dialog-library loader as a library file: dl_open, then every
// object of the directory (at most a few) through dl_fmget with a record of the binding's
// size and an empty memory file, and through dl_mnget with its whole tree and a form table
// of every object; what loads is displayed and freed. Locking is off.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

#include "fuzz/scratch_file.h"
#include "kit/dialogs/dialogs.h"
#include "kit/display/kit.h"
#include "kit/forms/menu.h"
#include "kit/forms/textfield.h"
#include "kit/library/libscan.h"
#include "kit/memfile/memfile.h"
#include "kit/platform/display.h"

namespace {

void start_kit() {
    static const bool started = [] {
        lb_locking = 0;
        display_install();
        forms_install();
        dialogs_install();
        kit_backend = plat::Backend::headless;
        plat::headless_open(25, 80);
        kit_init();
        return true;
    }();
    (void)started;
}

void free_all_forms() {
    while (fm_list) {
        Form* oldest = fm_list;
        while (oldest->next_in_list)
            oldest = oldest->next_in_list;
        fm_free(oldest);
    }
}

std::vector<std::string> object_names(const std::uint8_t* data, std::size_t size) {
    std::vector<std::string> names;
    LbScan scan;
    std::string why;
    if (!lb_scan(data, size, &scan, &why)) return names;
    for (const LbScanObject& o : scan.objects) {
        const LbScanRecord& e = scan.entries[o.entry];
        if (e.values.size() <= LB_DE_NAME || names.size() >= 4) continue;
        names.emplace_back(lb_entry_name(e.values[LB_DE_NAME].bytes, e.values[LB_DE_NAMELEN].num));
    }
    return names;
}

const DlRoutine no_routines[] = {{nullptr, nullptr}};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    start_kit();
    FILE* f = std::fopen(fuzz_scratch_path().c_str(), "wb");
    if (!f) return 0;
    const bool written = std::fwrite(data, 1, size, f) == size;
    if (std::fclose(f) != 0 || !written) return 0;
    const std::vector<std::string> names = object_names(data, size);
    LbHandle* lib = dl_open(fuzz_scratch_path().c_str());
    if (!lib) return 0;
    std::vector<DlFormEntry> forms;
    for (const std::string& n : names)
        forms.push_back({n.c_str(), nullptr, 0, no_routines, nullptr});
    forms.push_back({nullptr, nullptr, 0, nullptr, nullptr});
    MemFile* choices = mf_new(1, 80);
    for (const std::string& n : names) {
        TW_ERR = 0;
        if (Form* form = dl_fmget(n.c_str(), nullptr, 0, no_routines, nullptr, lib)) {
            std::vector<unsigned char> record(dl_record_size(form) + 1);
            dl_bind_record(form, record.data(), record.size(), nullptr);
            if (choices) dl_attach_choices(form, choices);
            if (fm_up(form)) fm_dn(form);
        }
        free_all_forms();
        if (Form* menu = dl_mnget(DL_TREE, lib, forms.data(), no_routines, n.c_str())) {
            if (mn_up(menu)) fm_dn(menu);
        }
        free_all_forms();
    }
    if (choices) mf_free(choices);
    dl_close(lib);
    TW_ERR = 0;
    return 0;
}
