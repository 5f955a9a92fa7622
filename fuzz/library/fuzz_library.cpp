// Feeds arbitrary bytes to the library layer as a library file (lb_open, the record reads,
// lb_find, lb_attrs), to the library check, and through dump and build, which must give the
// same bytes back for every file the scan accepts; the scan must accept exactly the files
// that lb_open accepts.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

#include "fuzz/scratch_file.h"
#include "kit/library/libcheck.h"
#include "kit/library/library.h"
#include "kit/platform/files.h"
#include "tools/twdtool/twd_json.h"

namespace {

// Returns -1 when the file could not be set up, else whether lb_open accepted it.
int read_records(const std::uint8_t* data, std::size_t size) {
    FILE* f = std::fopen(fuzz_scratch_path().c_str(), "wb");
    if (!f) return -1;
    const bool written = std::fwrite(data, 1, size, f) == size;
    if (std::fclose(f) != 0 || !written) return -1;

    LbHandle* lib = lb_handle_new(fuzz_scratch_path().c_str());
    if (!lib) return -1;
    std::int16_t st;
    const int opened = lb_open(LB_READ, &st, lib);
    if (opened) {
        const int ed = lb_edition(lib, &st);
        std::vector<std::uint8_t> buf(1024);
        // Walk the records after the header, each read with its kind's descriptor.
        for (int i = 0; i < 200; ++i) {
            std::int32_t len;
            std::int16_t kind;
            if (!lb_peek(lib, &st, &len, &kind)) break;
            const LbDesc* d = lb_desc(ed, kind);
            if (d && d->mem_size <= buf.size() && lb_read(buf.data(), d, lib, &st)) continue;
            if (!lb_skip(lib, &st, &len, &kind)) break;
        }
        std::uint8_t entry[LB_ENTRY_SIZE];
        lb_find("A", entry, "USR", lib, &st);
        std::uint16_t flags;
        std::int32_t length;
        lb_seekobj(&st, lib, &flags, &length, "", "F_Main");
        std::vector<std::uint8_t> attrs(LB_ATTRS_SIZE);
        lb_attrs(&st, lib, attrs.data());
        lb_close(lib, &st);
    }
    lb_handle_free(lib);
    return opened;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::vector<LbProblem> problems;
    lb_check(data, size, &problems);

    LbScan scan;
    std::string error;
    const bool scanned = lb_scan(data, size, &scan, &error);
    if (scanned) {
        std::string rebuilt;
        if (!twd_build(twd_dump(scan), &rebuilt, &error) ||
            rebuilt != std::string(reinterpret_cast<const char*>(data), size)) {
            std::fprintf(stderr, "dump / build round trip failed: %s\n", error.c_str());
            std::abort();
        }
        if (!twd_diff(scan, scan).empty()) std::abort();
    }
    // Every file the layer opens is one that dump and build take, and the other way round.
    const int opened = read_records(data, size);
    if (opened >= 0 && (opened == 1) != scanned) {
        std::fprintf(stderr, "lb_open %s the file, the scan %s it\n",
                     opened ? "accepts" : "rejects", scanned ? "accepts" : "rejects");
        std::abort();
    }
    return 0;
}
