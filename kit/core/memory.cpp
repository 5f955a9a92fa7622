// Kit allocation with its failure seam.
#include "kit/core/memory.h"

#include <cstdlib>

#include "kit/core/error.h"
#include "kit/core/state.h"

// Hands out zero-filled blocks and turns a failure, real or planned by mem_fail_after, into TW_ERR
// and a call of the error handler.
void* mem_get(std::size_t size) {
    int& countdown = core_detail::state.mem_fail_countdown;
    void* block = nullptr;
    // After mem_fail_after(2) the first call lowers the count to 1 and succeeds, the second
    // reaches 0 and fails, and later calls work normally again.
    const bool planned_failure = countdown > 0 && --countdown == 0;
    // Size 0 asks for one byte, so a null result means failure and not an empty request.
    if (!planned_failure) block = std::calloc(1, size ? size : 1);
    if (!block) TW_ERR = TWE_NOMEM;
    kit_report("mem_get");
    return block;
}

void mem_free(void* block) {
    std::free(block);
}

void mem_fail_after(int nth) {
    core_detail::state.mem_fail_countdown = nth > 0 ? nth : 0;
}
