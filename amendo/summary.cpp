/*
 * Reports a run from the counters that apply_rules and upgrade_file keep: the entries with at
 * least one use, sorted, and then the totals.
 */
#include "amendo/summary.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "amendo/keyword_db.h"
#include "amendo/messages.h"

void print_summary(const KeywordData* keywords, const RunTotals& totals, bool strip) {
    amd_say("Summary:\n");
    if (keywords) {
        // Sorting pointers leaves the entries themselves in their own order.
        std::vector<const KeywordEntry*> used;
        for (int i = 0; i < keywords->count; ++i)
            if (keywords->entries[i].uses > 0) used.push_back(&keywords->entries[i]);
        std::stable_sort(used.begin(), used.end(),
                         [](const KeywordEntry* a, const KeywordEntry* b) {
                             // Equal counts fall back to the identifier: b with 5 uses, c and a
                             // with 2 each print as b, a, c.
                             if (a->uses != b->uses) return a->uses > b->uses;
                             return std::strcmp(a->identifier, b->identifier) < 0;
                         });
        if (!used.empty()) amd_say("%8s %6s  %s\n", "uses", "files", "identifier -> replacement");
        for (const KeywordEntry* e : used) {
            if (e->replacement)
                amd_say("%8d %6d  %s -> %s\n", int(e->uses), int(e->files), e->identifier,
                        e->replacement);
            else
                amd_say("%8d %6d  %s (no replacement)\n", int(e->uses), int(e->files),
                        e->identifier);
        }
    }
    // Printed in both modes; the word before the last number says what lines_changed counted.
    amd_say("Files read: %d, produced: %d, skipped: %d; lines %s: %lld\n", totals.read,
            totals.produced, totals.skipped, strip ? "removed" : "changed",
            static_cast<long long>(totals.lines_changed));
}
