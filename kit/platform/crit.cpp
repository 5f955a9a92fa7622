// Critical errors: classification of host errors, the installed hook, and the abort.
#include "kit/platform/crit.h"

#include <cerrno>
#include <cstdlib>

std::int16_t crit_flag = 0;

void dos_reset() {
    crit_flag = 0;
}

namespace plat {

namespace {
CritHook g_hook = nullptr;
AbortHook g_abort = nullptr;
} // namespace

void crit_set_hook(CritHook hook) {
    g_hook = hook;
}
CritHook crit_hook() {
    return g_hook;
}

bool crit_classify(int host_errno, bool writing, CritError* out) {
    CritError e;
    switch (host_errno) {
    case EROFS:
        e.code = CRIT_WRITE_PROTECT;
        writing = true; // only a write can meet a write-protected disk
        break;
    case ENXIO:
    case ENODEV:
#ifdef ENOMEDIUM
    case ENOMEDIUM:
#endif
        e.code = CRIT_NOT_READY;
        break;
    case EIO:
        e.code = writing ? CRIT_WRITE_FAULT : CRIT_READ_FAULT;
        break;
    default:
        return false;
    }
    e.writing = writing;
    if (out) {
        // Keep what the caller already described (drive, area, retry), set the rest.
        e.drive = out->drive;
        e.area = out->area;
        e.retry_allowed = out->retry_allowed;
        *out = e;
    }
    return true;
}

CritAction crit_ask(const CritError& e) {
    if (!g_hook) {
        crit_flag = 1;
        return CritAction::fail;
    }
    CritAction a = g_hook(e);
    if (a == CritAction::retry && !e.retry_allowed) return CritAction::fail;
    return a;
}

void crit_set_abort(AbortHook hook) {
    g_abort = hook;
}

void crit_abort() {
    if (AbortHook hook = g_abort) {
        g_abort = nullptr; // an abort from inside the hook ends at once
        hook();
    }
    std::exit(1); // the display restores the terminal in its exit handler
}

void crit_test_reset() {
    g_hook = nullptr;
    g_abort = nullptr;
    crit_flag = 0;
}

} // namespace plat
