// The summary of an upgrade run (--summary): what was replaced, how often and in how many
// files, and the totals of the run.
#pragma once

#include <cstdint>

struct KeywordData;

struct RunTotals {
    int read = 0;                   // files found by the templates and handed to the upgrade
    int produced = 0;               // outputs written
    int skipped = 0;                // files left without output (reported one by one)
    std::int64_t lines_changed = 0; // upgrade: lines whose text changed; strip: lines removed
};

// Prints one line per entry used in the run (its replacement, the number of uses and of
// files), the most used first, then the totals. `keywords` is null in strip mode.
void print_summary(const KeywordData* keywords, const RunTotals& totals, bool strip);
