// Critical errors: classification of host errors and the installed hook.
#include "kit/platform/crit.h"

#include <cerrno>

namespace plat {

namespace {
CritHook g_hook = nullptr;
}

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
        e.code = 0;
        writing = true; // only a write can meet a write-protected disk
        break;
    case ENXIO:
    case ENODEV:
#ifdef ENOMEDIUM
    case ENOMEDIUM:
#endif
        e.code = 2;
        break;
    case EIO:
        e.code = writing ? 10 : 11;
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
    if (!g_hook) return CritAction::fail;
    CritAction a = g_hook(e);
    if (a == CritAction::retry && !e.retry_allowed) return CritAction::fail;
    return a;
}

} // namespace plat
