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

Planted g_planted[kOps];

int index_of(FileOp op) {
    int i = static_cast<int>(op);
    return i >= 0 && i < kOps ? i : -1;
}

} // namespace

namespace fault_detail {
long long calls[kOps + 1];
int armed = 0;
} // namespace fault_detail

using fault_detail::armed;
using fault_detail::calls;

void fault_set(FileOp op, int nth, int host_errno, bool repeat) {
    int i = index_of(op);
    // Errno 0 is refused because planted returns 0 to mean no fault.
    if (i < 0 || host_errno == 0) return;
    if (nth < 1) nth = 1;
    // Replacing an active fault leaves armed alone, since it counts operations with a fault, not
    // calls to fault_set.
    if (!g_planted[i].active) ++armed;
    // The target is an absolute call number: after 7 counted calls, nth 2 gives 9.
    g_planted[i] = Planted{true, repeat, calls[i] + nth, host_errno};
}

void fault_clear() {
    for (int i = 0; i < kOps; ++i) {
        // Counts and faults go together, as a target kept past its count would fire late.
        calls[i] = 0;
        g_planted[i] = Planted{};
    }
    armed = 0;
}

int fault_detail::planted(FileOp op, long long n) {
    int i = index_of(op);
    if (i < 0) return 0;
    Planted& p = g_planted[i];
    if (!p.active || n < p.target) return 0;
    int err = p.host_errno;
    if (!p.repeat) {
        // A one-shot fault ends here; once armed is 0, fault_check skips this function.
        p.active = false;
        --armed;
    }
    return err;
}

int fault_calls(FileOp op) {
    int i = index_of(op);
    return i < 0 ? 0 : static_cast<int>(calls[i]);
}

} // namespace plat
