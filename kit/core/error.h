// Kit error reporting: the kit error number, the validation error number and the kit error
// handler.
#pragma once

#include <cstdint>

#include "kit/core/error_codes.h"

// TW_ERR: the kit error number (TwErr), 0 = none. A failing kit operation sets it; nothing in
// the kit clears it. Before returning, every reporting operation calls the kit error handler
// with its own name whenever TW_ERR is non-zero (so an unacknowledged error is reported again
// by the next operation).
extern std::int16_t& TW_ERR;
extern std::int16_t& VAL_ERR; // validation error number of the last field check
using KitErrorHandler = void (*)(const char* operation);
extern KitErrorHandler& kit_error_handler; // default: does nothing

// Calls the kit error handler with `operation` when TW_ERR is non-zero. Every reporting
// operation ends with it.
void kit_report(const char* operation);
