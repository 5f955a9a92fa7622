// Fault injection for tests: make the N-th call of a chosen file operation fail with a
// chosen host error. The failure goes through the same error mapping and critical-error
// handling as a real one.
#pragma once

namespace plat {

enum class FileOp {
    open, read, write, seek, tell, flush, close, rename, remove, mkdir, rmdir, chdir, find,
    count_ // number of operations
};

// The nth call of `op` from now on (1 = the next one) fails with host errno `host_errno`.
// `repeat` = true keeps failing every call from then on (a full disk stays full).
void fault_set(FileOp op, int nth, int host_errno, bool repeat = false);
void fault_clear(); // removes every planted fault
// Called by the file services at each operation; returns the errno to fail with, or 0.
int fault_check(FileOp op);
// How many calls of `op` were made since the last fault_clear (for tests).
int fault_calls(FileOp op);

// RAII guard for tests.
struct FaultScope {
    FaultScope() { fault_clear(); }
    ~FaultScope() { fault_clear(); }
    FaultScope(const FaultScope&) = delete;
    FaultScope& operator=(const FaultScope&) = delete;
};

} // namespace plat
