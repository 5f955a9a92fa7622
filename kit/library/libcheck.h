// Verification of a whole library file held in memory: every problem with its file offset.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct LbProblem {
    std::int64_t offset;
    bool info; // information only (unused bytes): does not fail the check
    std::string text;
};

// Checks data[0..n): header, directory against the header's counts, attribute block, each
// live object's records and record sequence, overlapping objects, and unused bytes (as
// information). Returns the number of problems that are not information.
int lb_check(const std::uint8_t* data, std::size_t n, std::vector<LbProblem>* problems);
