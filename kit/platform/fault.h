// Fault injection for tests: make the N-th call of a chosen file operation fail with a
// chosen host error. The failure goes through the same error mapping and critical-error
// handling as a real one.
//
// Calls are counted per operation: each dos_read and each dos_getc is one read, each
// dos_write and each dos_putc one write, each dos_findfirst and dos_findnext one search,
// each dos_link one link, each dos_copy_mode one mode.
// A retry after a critical error is a new call.
#pragma once

namespace plat {

enum class FileOp {
    open,
    read,
    write,
    seek,
    tell,
    flush,
    close,
    rename,
    remove,
    mkdir,
    rmdir,
    chdir,
    find,
    link,  // a hard link (dos_link)
    mode,  // setting permission bits (dos_copy_mode)
    count_ // number of operations
};

// The nth call of `op` from now on (1 = the next one) fails with host errno `host_errno`.
// `repeat` = true keeps failing every call from then on (a full disk stays full).
// Planting again for the same operation replaces the earlier fault.
void fault_set(FileOp op, int nth, int host_errno, bool repeat = false);
void fault_clear(); // removes every planted fault and resets the call counts
// Called by the file services at each operation; returns the errno to fail with, or 0.
// Inline: the byte-at-a-time stream calls pay only a count and a test.
namespace fault_detail {
extern long long calls[static_cast<int>(FileOp::count_) + 1]; // one spare for count_
extern int armed;                                             // number of planted faults
int planted(FileOp op, long long call_number);
} // namespace fault_detail
inline int fault_check(FileOp op) {
    long long n = ++fault_detail::calls[static_cast<int>(op)];
    return fault_detail::armed == 0 ? 0 : fault_detail::planted(op, n);
}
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
