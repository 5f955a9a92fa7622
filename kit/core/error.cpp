// Kit error numbers and the kit error handler.
#include "kit/core/error.h"

#include "kit/core/state.h"

namespace core_detail {
// Holds the error numbers and the handler in one record that constinit makes ready before any
// dynamic initialiser runs; the public names below are references into it, so resetting the record
// resets them too.
constinit CoreState state;
}

std::int16_t& TW_ERR = core_detail::state.tw_err;
std::int16_t& VAL_ERR = core_detail::state.val_err;
KitErrorHandler& kit_error_handler = core_detail::state.error_handler;

// An error that nobody cleared is passed on again here under the name of the next operation, even
// if that one succeeded.
void kit_report(const char* operation) {
    if (TW_ERR != TWE_NONE && kit_error_handler) kit_error_handler(operation);
}
