// The copy pass: a release 2.05 library rebuilt record by record as a release 3.05 library in
// a work file, changing only the header, the directory, the form records and the field
// records.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "kit/library/library.h"

// A form the re-save pass could not store without losing or overriding something; found by
// the copy pass before anything is replaced.
struct CopyProblem {
    enum Kind { none, misnamed, duplicate } kind = none;
    std::string entry; // the directory entry's name
    std::string other; // misnamed: the form's own name
};

struct CopyBuffers {
    std::uint8_t* transfer; // byte copying
    std::size_t size;       // 8192, or 256 when memory is short
    std::uint8_t* record;   // a 2.05 record read for conversion (copy_record_area bytes)
    std::uint8_t* form;     // the 3.05 form record area
    std::uint8_t* field;    // the 3.05 field record area
};
// Size of an area that holds any record the copy pass reads for conversion.
std::size_t copy_record_area();

// Copies the library `lib` (open for reading; `header` is its header record) into `work`
// (an empty file). The header flags are written cleared, so that the work file can be
// opened for update; the caller puts them back. Returns 1 with LB_OK, or 0 with the status
// of the failure; a problem found stops the pass with LB_OK and `problem` set.
int copy_pass(LbHandle* lib, const std::uint8_t* header, LbHandle* work, const CopyBuffers& bufs,
              CopyProblem* problem, std::int16_t* status);
