// Planted faults for the file services: one per operation, counted from the call that
// planted it.
#include "kit/platform/fault.h"

namespace plat {

namespace {

constexpr int kOps = static_cast<int>(FileOp::count_);

struct Planted {
    bool active = false;
    bool repeat = false;
    long long target = 0; // call number that fails first
    int host_errno = 0;
};

long long g_calls[kOps];
Planted g_planted[kOps];
int g_armed = 0; // number of active faults: the common case checks only this

int index_of(FileOp op) {
    int i = static_cast<int>(op);
    return i >= 0 && i < kOps ? i : -1;
}

} // namespace

void fault_set(FileOp op, int nth, int host_errno, bool repeat) {
    int i = index_of(op);
    if (i < 0 || host_errno == 0) return;
    if (nth < 1) nth = 1;
    if (!g_planted[i].active) ++g_armed;
    g_planted[i] = Planted{true, repeat, g_calls[i] + nth, host_errno};
}

void fault_clear() {
    for (int i = 0; i < kOps; ++i) {
        g_calls[i] = 0;
        g_planted[i] = Planted{};
    }
    g_armed = 0;
}

int fault_check(FileOp op) {
    int i = index_of(op);
    if (i < 0) return 0;
    long long n = ++g_calls[i];
    if (g_armed == 0) return 0;
    Planted& p = g_planted[i];
    if (!p.active || n < p.target) return 0;
    int err = p.host_errno;
    if (!p.repeat) {
        p.active = false;
        --g_armed;
    }
    return err;
}

int fault_calls(FileOp op) {
    int i = index_of(op);
    return i < 0 ? 0 : static_cast<int>(g_calls[i]);
}

} // namespace plat
