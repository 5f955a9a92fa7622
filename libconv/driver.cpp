#include "libconv/driver.h"

#include <cstdio>

#include "kit/core/error_codes.h"
#include "kit/display/critical.h"
#include "kit/display/kit.h"
#include "kit/platform/dos_exchange.h"
#include "kit/platform/files.h"
#include "libconv/errcheck.h"
#include "libconv/host.h"
#include "libconv/names.h"

namespace {

constexpr int kVersionOld = 0x0188;       // bytes 1, 136
constexpr int kVersionConverted = 0x0202; // bytes 2, 2
constexpr char kTempName[] = "TWXXXXXX";

struct Handle {
    LbHandle* lib = nullptr;
    ~Handle() {
        if (!lib) return;
        std::int16_t ignored;
        if (lib->stream) lb_close(lib, &ignored);
        lb_handle_free(lib);
    }
};

// Closes a handle; a failure is kept as STATUS 5 unless an earlier failure is pending.
bool close_handle(Handle* h, bool ok) {
    std::int16_t status;
    const bool closed = lb_close(h->lib, &status) != 0;
    if (!closed && ok) STATUS = LB_E_CLOSE;
    lb_handle_free(h->lib);
    h->lib = nullptr;
    return closed;
}

// Puts the converted file `temp` in the library's place, the old library under its ".old"
// name, which goes again when `keep` is off. Returns false with TW_ERR 4; a failure that
// leaves the library under its own name removes the temporary file, any other says in the
// result what is where.
bool exchange(const std::string& library, const std::string& temp, bool keep,
              CvFileResult* result) {
    const std::string backup = cv_with_extension(library, ".old");
    const plat::DosExchange x = plat::dos_exchange(temp.c_str(), library.c_str(), backup.c_str());
    if (!x.earlier.empty() && x.earlier != backup) result->previous_backup_at = x.earlier;
    if (!x.placed) {
        if (x.original == library) {
            plat::dos_remove(temp.c_str(), plat::NameMatch::exact);
        } else {
            result->kept = x.finished;
            result->backup_at = x.original;
        }
        TW_ERR = TWE_WRITE;
        return false;
    }
    if (!keep) {
        plat::dos_remove(backup.c_str(), plat::NameMatch::exact);
        plat::dos_sync_dir(library.c_str());
    }
    return true;
}

} // namespace

int cv_convertible(const char* path) {
    Handle h;
    h.lib = lb_handle_new(path);
    if (!h.lib) return 0; // mem_get set TW_ERR
    std::int16_t status;
    if (!lb_open(LB_READ, &status, h.lib)) {
        STATUS = status;
        return 0;
    }
    std::int32_t length = 0;
    std::int16_t kind = 0;
    std::uint8_t header[LB_HEADER_SIZE];
    const LbDesc* hd = lb_desc(LB_ED205, -1);
    bool ok = plat::dos_seek(h.lib->stream, 0, SEEK_SET) == 0 &&
              lb_peek(h.lib, &status, &length, &kind) && lb_read(header, hd, h.lib, &status);
    if (!ok) {
        STATUS = status;
    } else if (length != LB_HEADER_SIZE) {
        STATUS = LB_E_BADREC;
        ok = false;
    } else {
        const int version = lb_get(header, hd, LB_H_MAJOR) * 256 + lb_get(header, hd, LB_H_MINOR);
        if (version == kVersionConverted) {
            VAL_ERR = CV_MSG_CONVERTED;
            ok = false;
        } else if (version != kVersionOld) {
            STATUS = LB_E_VERSION;
            ok = false;
        }
    }
    close_handle(&h, false);
    return ok ? 1 : 0;
}

int cv_check_name(const char* typed, std::string* path) {
    if (!cv_library_path(typed, path)) {
        *path = typed;
        VAL_ERR = CV_MSG_EXTENSION;
        cv_detail = ".twd";
        return 0;
    }
    std::string full;
    if (plat::dos_fullpath(path->c_str(), &full) != 0) {
        VAL_ERR = CV_MSG_NO_PATH;
        return 0;
    }
    return cv_convertible(path->c_str());
}

int cv_convert_file(CvConv* conv, const char* path, const CvFileOptions& options,
                    CvFileResult* result) {
    *result = CvFileResult{};
    // The real name on disk, each component in its own case: FORMS.TWD stays FORMS.TWD.
    std::string library;
    if (plat::dos_fullpath(path, &library) != 0) library = path;
    result->library = library;

    Handle in;
    in.lib = lb_handle_new(library.c_str());
    if (!in.lib) return 0;
    std::int16_t status;
    if (!lb_open(LB_READ, &status, in.lib)) {
        STATUS = status;
        return 0;
    }
    lb_set_private(in.lib); // read through this handle only while it converts
    if (!cv_host::writable(library.c_str())) {
        VAL_ERR = CV_MSG_NO_ACCESS;
        return 0;
    }
    std::string temp;
    plat::DosFile* stream = nullptr;
    if (plat::dos_mktemp((cv_directory_of(library) + kTempName).c_str(), &temp, &stream) != 0) {
        STATUS = LB_E_TEMPFILE;
        return 0;
    }
    Handle out;
    out.lib = lb_handle_new(temp.c_str());
    if (!out.lib) {
        plat::dos_close(stream);
        plat::dos_remove(temp.c_str(), plat::NameMatch::exact);
        return 0;
    }
    out.lib->stream = stream;
    // The temporary file is synced as a whole before it takes the library's place.
    lb_set_private(out.lib);

    conv->out = out.lib;
    conv->library_path = path;
    bool ok = cv_convert(conv, in.lib) != 0;
    conv->out = nullptr;
    result->interrupted = conv->cancelled;
    // The converted file must be on disk before it can take the library's place.
    if (ok && plat::dos_sync(out.lib->stream) != 0) {
        STATUS = LB_E_WRITE;
        ok = false;
    }
    if (!close_handle(&out, ok)) ok = false;
    if (!close_handle(&in, ok)) ok = false;
    if (crit_flag) dos_reset();

    // An interruption that came after the last record still keeps the library as it was.
    if (ok && conv->cancel && *conv->cancel) {
        result->interrupted = true;
        ok = false;
    }
    if (!ok || options.dry_run) {
        plat::dos_remove(temp.c_str(), plat::NameMatch::exact);
        return ok ? 1 : 0;
    }
    return exchange(library, temp, options.keep, result) ? 1 : 0;
}

int cv_walk_file(CvConv* conv, const char* path) {
    Handle in;
    in.lib = lb_handle_new(path);
    if (!in.lib) return 0;
    std::int16_t status;
    if (!lb_open(LB_READ, &status, in.lib)) {
        STATUS = status;
        return 0;
    }
    conv->out = nullptr;
    conv->library_path = path;
    bool ok = cv_convert(conv, in.lib) != 0;
    if (!close_handle(&in, ok)) ok = false;
    if (crit_flag) dos_reset();
    return ok ? 1 : 0;
}
