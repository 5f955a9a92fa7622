// Core's resettable state in one record (not part of the public interface): the public names
// TW_ERR, VAL_ERR and kit_error_handler refer into it, and kit_test_reset puts all of it back
// with one assignment.
#pragma once

#include <cstdint>

#include "kit/core/error.h"

namespace core_detail {

inline void ignore_error(const char*) {}

struct CoreState {
    std::int16_t tw_err = TWE_NONE;
    std::int16_t val_err = 0;
    KitErrorHandler error_handler = ignore_error;
    int mem_fail_countdown = 0; // the allocation that fails when this reaches 0 (0 = none)
    bool started = false;
    bool closed = false; // kit_close ran since start-up
    int start_result = 0;
};
extern CoreState state;

} // namespace core_detail
