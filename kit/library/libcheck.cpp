/*
 * Checks a library image in two stages. lb_scan first splits the bytes into header, directory
 * entries, attribute records and objects; if that fails, the check ends with a single problem.
 * lb_check then compares those parts with each other, collecting the byte range of each part in
 * one list that serves both the overlap test and the search for unused bytes. An object whose
 * records all decode cleanly is handed to Sequence, which walks them with a cursor against the
 * expected order. Findings go through one Checker, which counts errors but not information, and
 * are sorted by file offset at the end.
 */
#include "kit/library/libcheck.h"

#include <algorithm>
#include <cstring>

#include "kit/library/grammar.h"
#include "kit/library/library.h"
#include "kit/library/libscan.h"

namespace {

// Appends to the caller's list without clearing it; errors counts only what this run adds through
// error(), and it becomes the result of lb_check.
struct Checker {
    std::vector<LbProblem>* out;
    int errors = 0;

    void error(std::int64_t offset, std::string text) {
        out->push_back({offset, false, std::move(text)});
        ++errors;
    }
    void info(std::int64_t offset, std::string text) {
        out->push_back({offset, true, std::move(text)});
    }
};

// The name comes from the 3.05 descriptors whatever the library's edition; a kind without a
// descriptor there shows as its bare number.
std::string kind_text(int kind) {
    const LbDesc* d = lb_desc(LB_ED305, kind);
    return std::to_string(kind) + (d ? std::string(" (") + d->name + ")" : std::string());
}

std::string entry_name(const LbScanRecord& e) {
    return "\"" + lb_scan_entry_name(e) + "\"";
}

// Walks the record sequence of one form or menu.
struct Sequence {
    // The walk reads values by field index without testing their number, so it may only run on
    // records that decoded. lb_check ensures this by starting it only when each record has a
    // descriptor and a matching length.
    Checker& ck;
    const std::vector<LbScanRecord>& recs;
    std::string who;
    int edition;
    std::int64_t start; // the object's offset
    std::size_t at = 0;
    // Once set, expect() does nothing more, so one misplaced record gives one error and not a
    // chain of them.
    bool failed = false;

    // Past the last record there is no offset to name, so the last record's own is used, or the
    // object's start when it has no records.
    std::int64_t here() const {
        return at < recs.size() ? recs[at].offset : (recs.empty() ? start : recs.back().offset);
    }
    // 0 stands for the end of the object.
    int next_kind() const { return at < recs.size() ? recs[at].kind : 0; }
    // Moves the cursor only on a match, which makes it the test for records that may be absent.
    bool take(int kind) {
        if (next_kind() != kind) return false;
        ++at;
        return true;
    }
    void expect(int kind) {
        if (failed || take(kind)) return;
        ck.error(here(), who + ": expected a record of kind " + kind_text(kind) + ", found " +
                             (at < recs.size() ? "kind " + kind_text(next_kind())
                                               : std::string("the end of the object")));
        failed = true;
    }

    // The records of one item after its header, by the edition's item grammar.
    void item_records(const LbScanRecord& header) {
        // The cursor already stands behind the header when this is called.
        const std::int64_t kind = header.values[LB_IH_KIND].num;
        const LbItemGrammar& g = lb_item_grammar(edition, static_cast<int>(kind));
        // Reported without setting failed, so the walk goes on with the next record as if this
        // item had none of its own.
        if (!g.stored) {
            ck.error(header.offset,
                     who + ": an item of kind " + std::to_string(kind) + " is stored");
            return;
        }
        for (LbKind k : g.required)
            expect(k);
        if (failed) return;
        std::vector<int> taken;
        // Takes optional records greedily; the first record of another kind stays for the caller,
        // which expects an item or the trailer there.
        while (at < recs.size() && lb_item_optional(g, recs[at].kind))
            taken.push_back(recs[at++].kind);
        if (!g.saver_order.empty() && !in_saver_order(g, taken))
            ck.info(header.offset, who + ": the optional records of an item of kind " +
                                       std::to_string(kind) + " (" + kinds_text(taken) +
                                       ") are not in the order the 3.05 saver writes them (" +
                                       kinds_text({g.saver_order.begin(), g.saver_order.end()}) +
                                       ")");
    }

    // Each at most once, in the saver's order.
    static bool in_saver_order(const LbItemGrammar& g, const std::vector<int>& taken) {
        // Matches the taken kinds as a subsequence of the saver's order. With the order choice
        // list, range, toggle, documentation, the pair choice list and toggle passes: next goes to
        // 1, skips the range and ends at 3. Toggle before range fails, because the search starts
        // at 3 and finds no range. A repeated kind fails the same way, since next has already
        // moved past it.
        std::size_t next = 0;
        for (int k : taken) {
            while (next < g.saver_order.size() && g.saver_order[next] != k)
                ++next;
            if (next == g.saver_order.size()) return false;
            ++next;
        }
        return true;
    }

    static std::string kinds_text(const std::vector<int>& kinds) {
        std::string s;
        for (int k : kinds)
            s += (s.empty() ? "" : ", ") + std::to_string(k);
        return s;
    }

    void run() {
        expect(LB_K_OPENING);
        expect(LB_K_GEOMETRY);
        // Remembered for the item count at the end; it is the form record's index only if the
        // expect() below succeeds, and a failure returns before it is used.
        const std::size_t form_at = at;
        expect(LB_K_FORM);
        expect(LB_K_MESSAGE_WINDOW);
        if (failed) return;
        if (edition == LB_ED305) {
            // The 3.05 loader reads a documentation text after a documentation record whose
            // last field is not 0.
            take(LB_K_REC23);
            take(LB_K_REC22);
            // take() has just moved the cursor, so the documentation record is at - 1.
            if (take(LB_K_FORM_DOC) && recs[at - 1].values.back().num != 0)
                expect(LB_K_FORM_DOC_TEXT);
        } else {
            // Here the two records are independent: either may be present without the other.
            take(LB_K_FORM_DOC);
            take(LB_K_FORM_DOC_TEXT);
        }
        // Items: an explicit stack of the child counts still to read keeps deep nesting off
        // the call stack.
        std::vector<std::int64_t> pending;
        int headers = 0;
        while (!failed) {
            // A trailer ends the items only when no children are owed. If it comes earlier, the
            // test for an item below reports it.
            if (pending.empty() && next_kind() == LB_K_TRAILER) break;
            // Goes round again after the pop, because the level above may be used up as well.
            if (!pending.empty() && pending.back() == 0) {
                pending.pop_back();
                continue;
            }
            // Counted before the item's own children are pushed, so the decrement hits the
            // parent's count.
            if (!pending.empty()) --pending.back();
            if (next_kind() != LB_K_ITEM) {
                // Known to fail at this point; called for its error message and to set failed.
                expect(LB_K_ITEM);
                break;
            }
            const LbScanRecord& header = recs[at++];
            ++headers;
            item_records(header);
            const std::int64_t children = header.values[LB_IH_CHILDREN].num;
            if (children < 0) {
                ck.error(header.offset, who + ": negative child count");
                failed = true;
            } else if (children > 0) {
                pending.push_back(children);
            }
        }
        expect(LB_K_TRAILER);
        if (failed) return;
        // Not fatal to the walk: the item count is still compared below.
        if (at != recs.size()) ck.error(recs[at].offset, who + ": records after the form trailer");
        const std::int64_t items = recs[form_at].values[LB_F_ITEM_COUNT].num;
        // headers includes items at every depth, so the form's count must cover nested items too.
        if (items != headers)
            ck.error(recs[form_at].offset, who + ": the form record counts " +
                                               std::to_string(items) + " items, the object has " +
                                               std::to_string(headers));
    }
};

} // namespace

int lb_check(const std::uint8_t* data, std::size_t n, std::vector<LbProblem>* problems) {
    Checker ck{problems};
    LbScan scan;
    std::string why;
    if (!lb_scan(data, n, &scan, &why)) {
        // A library header that decodes but carries the wrong signature: name the field.
        LbScanRecord h;
        const bool header =
            lb_scan_record(data, static_cast<std::int64_t>(n), 0, LB_ED205, &h, true) &&
            h.kind == LB_K_HEADER && h.desc;
        ck.error(header ? 6 : 0, why);
        return ck.errors;
    }
    const LbScanRecord& h = scan.header;
    const int major = static_cast<int>(h.values[LB_H_MAJOR].num);
    const int minor = static_cast<int>(h.values[LB_H_MINOR].num);
    if (!((major == 1 && minor == 136) || (major == 2 && minor == 2) || (major == 3 && minor == 0)))
        ck.error(8,
                 "unknown format version " + std::to_string(major) + "." + std::to_string(minor));
    // The expected length is taken from the header's own descriptor, not from the stored frame.
    const std::int32_t header_length = h.desc->fixed_length;
    if (h.length != header_length)
        ck.error(2, "library header length " + std::to_string(h.length) + ", not " +
                        std::to_string(header_length));

    // Directory against the header's counts.
    int live = 0;
    for (const LbScanRecord& e : scan.entries) {
        if (e.length != LB_ENTRY_LENGTH)
            ck.error(e.offset, "directory entry length " + std::to_string(e.length) + ", not " +
                                   std::to_string(LB_ENTRY_LENGTH));
        // Deleted and empty entries have their length checked above, but they count neither as
        // objects nor as bad names.
        if (!lb_scan_entry_live(e)) continue;
        ++live;
        const std::int64_t namelen = e.values[LB_DE_NAMELEN].num;
        if (namelen < 1 || namelen > 16)
            ck.error(e.offset, "directory entry name length " + std::to_string(namelen));
    }
    // End of the directory, with deleted entries included, as entries of the fixed length laid end
    // to end from LB_DIR_OFFSET.
    const std::int64_t entries_end =
        LB_DIR_OFFSET + LB_ENTRY_LENGTH * static_cast<std::int64_t>(scan.entries.size());
    if (h.values[LB_H_ENTRIES].num != static_cast<std::int64_t>(scan.entries.size()))
        ck.error(12, "the header counts " + std::to_string(h.values[LB_H_ENTRIES].num) +
                         " directory entries, the directory has " +
                         std::to_string(scan.entries.size()));
    if (h.values[LB_H_LIVE].num != live)
        ck.error(10, "the header counts " + std::to_string(h.values[LB_H_LIVE].num) +
                         " objects, the directory describes " + std::to_string(live));

    // Attribute block.
    const std::int64_t attr_at = static_cast<std::uint32_t>(h.values[LB_H_ATTRS].num);
    static constexpr int attr_kinds[3] = {LB_K_ATTR_TABLE, LB_K_ATTR_TABLE, LB_K_ATTR_SLOTS};
    // Starts equal to attr_at, so that a block without readable records adds no range below.
    std::int64_t attr_end = attr_at;
    if (attr_at < entries_end)
        ck.error(14, "the attribute block offset " + std::to_string(attr_at) +
                         " lies inside the header or the directory");
    // A record of the wrong kind or length does not stop the loop; attr_end then follows its
    // stored length. An absent one does, and is reported where it would have begun.
    for (int i = 0; i < 3; ++i) {
        if (i >= static_cast<int>(scan.attrs.size())) {
            ck.error(attr_end, "attribute block: record " + std::to_string(i + 1) +
                                   " is missing or unreadable");
            break;
        }
        const LbScanRecord& r = scan.attrs[i];
        const std::int32_t length = lb_desc(LB_ED205, attr_kinds[i])->fixed_length;
        if (r.kind != attr_kinds[i] || r.length != length) {
            ck.error(r.offset, "attribute block: record " + std::to_string(i + 1) + " is kind " +
                                   std::to_string(r.kind) + " of length " +
                                   std::to_string(r.length) + ", expected kind " +
                                   std::to_string(attr_kinds[i]) + " of length " +
                                   std::to_string(length));
        }
        attr_end = r.offset + r.length;
    }

    // Objects.
    struct Span {
        std::int64_t begin, end;
        std::string who;
    };
    // The ranges are half open, with end one past the last byte. Objects are added as they are
    // checked, so an overlapping pair of objects is reported once, at the later one.
    std::vector<Span> spans = {{0, LB_DIR_OFFSET, "the library header"}};
    if (!scan.entries.empty()) spans.push_back({LB_DIR_OFFSET, entries_end, "the directory"});
    if (attr_end > attr_at) spans.push_back({attr_at, attr_end, "the attribute block"});
    for (const LbScanObject& obj : scan.objects) {
        const LbScanRecord& e = scan.entries[obj.entry];
        const std::string who = "object " + entry_name(e);
        const std::int64_t end = obj.offset + obj.length;
        if (end > scan.size) {
            ck.error(e.offset, who + " at " + std::to_string(obj.offset) + " of length " +
                                   std::to_string(obj.length) + " runs past the end of the file (" +
                                   std::to_string(scan.size) + ")");
        }
        for (const Span& s : spans)
            if (obj.offset < s.end && s.begin < end)
                ck.error(obj.offset, who + " (" + std::to_string(obj.offset) + "-" +
                                         std::to_string(end - 1) + ") overlaps " + s.who + " (" +
                                         std::to_string(s.begin) + "-" + std::to_string(s.end - 1) +
                                         ")");
        spans.push_back({obj.offset, end, who});
        // An object running past the file still takes part in the overlap test, but its records
        // are not examined.
        if (!obj.placed || end > scan.size) continue;
        bool records_ok = true;
        for (const LbScanRecord& r : obj.records) {
            if (r.desc && lb_scan_decoded_size(r) == r.length) continue;
            records_ok = false;
            // With a descriptor the fault is the length; without one, the scan status tells why
            // the record could not be decoded.
            if (r.desc)
                ck.error(r.offset, who + ": record of kind " + kind_text(r.kind) + " has length " +
                                       std::to_string(r.length) + ", its fields take " +
                                       std::to_string(lb_scan_decoded_size(r)));
            else if (r.status == LB_E_KIND)
                ck.error(r.offset, who + ": unknown record kind " + std::to_string(r.kind));
            else if (r.status == LB_E_TOOLONG)
                ck.error(r.offset, who + ": record of kind " + kind_text(r.kind) +
                                       " has a text longer than its field");
            else
                ck.error(r.offset, who + ": record of kind " + kind_text(r.kind) +
                                       " does not fit its length " + std::to_string(r.length));
        }
        // The scan stopped before the end given by the entry, so the first unreadable byte is the
        // object's offset plus what was walked.
        if (obj.walked != obj.length) {
            records_ok = false;
            const std::int64_t at = obj.offset + obj.walked;
            ck.error(at, who + ": the records do not span the entry's length " +
                             std::to_string(obj.length) + " (unreadable record at " +
                             std::to_string(at) + ")");
        }
        if (records_ok) Sequence{ck, obj.records, who, scan.edition, obj.offset}.run();
    }

    // Bytes no live object uses: old space of freed or shrunk objects.
    std::sort(spans.begin(), spans.end(),
              [](const Span& a, const Span& b) { return a.begin < b.begin; });
    // Furthest end of the ranges seen so far. With ranges 0-99, 120-199 and 130-149 in a file of
    // 250 bytes, the sweep reports 100-119 and, after the loop, 200-249; the inner range does not
    // pull it back.
    std::int64_t at = 0;
    auto unused = [&](std::int64_t b, std::int64_t e) {
        ck.info(b, std::to_string(e - b) + " unused bytes at " + std::to_string(b) + "-" +
                       std::to_string(e - 1));
    };
    for (const Span& s : spans) {
        // A range can start beyond the end of the file, so the gap is cut at the file size.
        if (s.begin > at && at < scan.size) unused(at, std::min(s.begin, scan.size));
        at = std::max(at, s.end);
    }
    if (at < scan.size) unused(at, scan.size);
    // Stable, so problems at one offset keep the order in which they were found.
    std::stable_sort(problems->begin(), problems->end(),
                     [](const LbProblem& a, const LbProblem& b) { return a.offset < b.offset; });
    return ck.errors;
}
