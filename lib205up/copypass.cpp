/*
 * Rebuilds a release 2.05 library in the 3.05 layout. copy_pass writes the new header, a directory
 * of placeholder entries and the attribute block, then walks the old directory, fills the next
 * slot and appends the form at data_end. Within a form, convert rebuilds the records whose fields
 * differ between releases, while the rest go through copy_record or pass_through unchanged. The
 * helpers move the one stream position of each handle, so the order of seeks, reads and writes
 * matters. A failure returns 0 or false with the status set; a naming conflict returns 0 with
 * LB_OK and the problem filled in.
 */
#include "lib205up/copypass.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "kit/library/dirwalk.h"
#include "kit/platform/files.h"

namespace {

constexpr std::int32_t kWindowOptions = 0x00200417;
constexpr int kFirstUserType = 12; // 2.05 user-defined types move up by 4
constexpr int kNewTypes = 4;

// For each field of the 3.05 layout of `kind`, the same-named field of the 2.05 layout, or -1
// for a field that release 3.05 added.
std::vector<int> field_map(int kind) {
    const LbDesc* d305 = lb_desc(LB_ED305, kind);
    const LbDesc* d205 = lb_desc(LB_ED205, kind);
    std::vector<int> map(static_cast<std::size_t>(d305->nfields), -1);
    for (int i = 0; i < d305->nfields; ++i)
        map[static_cast<std::size_t>(i)] = lb_fieldno(d205, d305->fields[i].name);
    return map;
}

// Builds the 3.05 record from the 2.05 one: carried fields as they are (same width and
// in-memory image in both layouts), added fields zero.
void convert(int kind, const std::uint8_t* old_rec, std::uint8_t* out) {
    // Both maps are built on the first call and kept, which spares a lookup by name for every
    // record. Any kind other than LB_K_FORM gets the field record map, so converting a further
    // kind needs a map of its own.
    static const std::vector<int> form_map = field_map(-4);
    static const std::vector<int> field_rec_map = field_map(-11);
    const std::vector<int>& map = kind == LB_K_FORM ? form_map : field_rec_map;
    const LbDesc* d305 = lb_desc(LB_ED305, kind);
    const LbDesc* d205 = lb_desc(LB_ED205, kind);
    // The area is reused from record to record; without the clearing, fields that 2.05 lacks would
    // keep bytes of earlier use.
    std::memset(out, 0, d305->mem_size);
    for (int i = 0; i < d305->nfields; ++i) {
        const int from = map[static_cast<std::size_t>(i)];
        if (from < 0) continue;
        const LbField& to = d305->fields[i];
        // The 3.05 width governs both sides, so a carried field that was wider in 3.05 would read
        // past the end of the old one.
        std::memcpy(out + to.offset, old_rec + d205->fields[from].offset, to.width);
    }
}

bool seek(LbHandle* h, std::int64_t pos, std::int16_t* status) {
    if (plat::dos_seek(h->stream, pos, SEEK_SET) == 0) return true;
    *status = LB_E_SEEK;
    return false;
}

bool tell(LbHandle* h, std::int64_t* pos, std::int16_t* status) {
    if (plat::dos_tell(h->stream, pos) == 0) return true;
    *status = LB_E_SEEK;
    return false;
}

// Copies the next record byte for byte.
bool copy_record(LbHandle* lib, LbHandle* work, const CopyBuffers& b, std::int16_t* status,
                 std::int16_t* kind = nullptr) {
    std::int32_t length;
    std::int16_t k;
    if (!lb_peek(lib, status, &length, &k)) return false;
    // A framing shorter than its own 6 bytes would copy nothing and leave the walk on it.
    if (length < 0) {
        *status = LB_E_BADREC;
        return false;
    }
    if (kind) *kind = k;
    // The framing length leaves out its own 6 bytes: a length of 100 copies 106. Widening to 64
    // bits before the addition keeps a huge length from overflowing.
    return lb_copy(lib, std::int64_t{length} + 6, work, b.transfer, b.size, status) != 0;
}

// Reads with the 2.05 descriptor and writes the same bytes with the 3.05 one, without convert in
// between. It therefore suits only kinds whose in-memory image is the same in both releases.
bool pass_through(int kind, LbHandle* lib, LbHandle* work, const CopyBuffers& b,
                  std::int16_t* status) {
    return lb_read(b.record, lb_desc(LB_ED205, kind), lib, status) &&
           lb_write(b.record, lb_desc(LB_ED305, kind), work, status);
}

// The attribute block is two attribute table records and the attribute slot record.
bool copy_attrs(LbHandle* lib, LbHandle* work, const CopyBuffers& b, std::int16_t* status) {
    static constexpr std::int16_t kinds[3] = {-2, -2, -19};
    std::int64_t start;
    if (!tell(lib, &start, status)) return false;
    for (std::int16_t want : kinds) {
        std::int16_t kind;
        std::int32_t length;
        if (!lb_skip(lib, status, &length, &kind)) return false;
        // The length from lb_skip excludes the 6 framing bytes and fixed_length includes them, so
        // a record with a fixed length of 106 has to report 100.
        if (kind != want || length + 6 != lb_desc(LB_ED205, want)->fixed_length) {
            *status = LB_E_BADREC;
            return false;
        }
    }
    // The loop above only checked the three records and moved past them. Going back now means that
    // nothing of a malformed block reaches the work file.
    if (!seek(lib, start, status)) return false;
    for (int i = 0; i < 3; ++i)
        if (!copy_record(lib, work, b, status)) return false;
    return true;
}

// The stated length is clamped to the 16 bytes of the name field, so a damaged entry claiming 20
// yields 16 characters and a negative length an empty name. No terminating zero is relied on.
std::string entry_name(const std::uint8_t* e) {
    const LbDesc* ed = lb_desc(LB_ED205, -3);
    const int n = std::clamp<std::int32_t>(lb_get(e, ed, LB_DE_NAMELEN), 0, 16);
    return {reinterpret_cast<const char*>(e + ed->fields[LB_DE_NAME].offset),
            static_cast<std::size_t>(n)};
}

// Counts the field records of the form at `offset`, through its trailer.
bool count_fields(LbHandle* lib, std::int64_t offset, int* fields, std::int16_t* status) {
    if (!seek(lib, offset, status)) return false;
    *fields = 0;
    // The trailer is the only successful way out; a form without one ends when lb_skip fails. The
    // source is left after the trailer, so the caller must seek back before copying the form.
    for (;;) {
        std::int16_t kind;
        std::int32_t length;
        if (!lb_skip(lib, status, &length, &kind)) return false;
        if (kind == LB_K_FIELD) ++*fields;
        if (kind == LB_K_TRAILER) return true;
    }
}

// Writes one form at the work file's position; *end gets the position after its trailer.
bool copy_form(LbHandle* lib, LbHandle* work, const CopyBuffers& b, std::string* form_name,
               std::int16_t* status) {
    const LbDesc* form205 = lb_desc(LB_ED205, -4);
    const LbDesc* form305 = lb_desc(LB_ED305, -4);
    const LbDesc* field205 = lb_desc(LB_ED205, -11);
    const LbDesc* field305 = lb_desc(LB_ED305, -11);
    // These two records and the form record must open every form in this order; the loop below
    // takes whatever follows, up to the trailer.
    if (!pass_through(-21, lib, work, b, status) || !pass_through(-5, lib, work, b, status) ||
        !lb_read(b.record, form205, lib, status))
        return false;
    convert(-4, b.record, b.form);
    // This has to follow convert, which clears the whole area and would wipe out the value.
    lb_set(b.form, form305, lb_fieldno(form305, "window_options"), kWindowOptions);
    *form_name = lb_gettext(b.form, form305, lb_fieldno(form305, "object_name"));
    if (!lb_write(b.form, form305, work, status)) return false;
    const int type_field = lb_fieldno(field305, "field_type");
    for (;;) {
        std::int32_t length;
        std::int16_t kind;
        if (!lb_peek(lib, status, &length, &kind)) return false;
        if (kind == LB_K_TRAILER) return copy_record(lib, work, b, status);
        if (kind != LB_K_FIELD) {
            if (!copy_record(lib, work, b, status)) return false;
            continue;
        }
        if (!lb_read(b.record, field205, lib, status)) return false;
        convert(-11, b.record, b.field);
        const std::int32_t type = lb_get(b.field, field305, type_field);
        // Moves user types past the built-in codes of 3.05, which run up to 15: type 12 becomes 16
        // and 13 becomes 17, while 11 stays 11.
        if (type >= kFirstUserType) lb_set(b.field, field305, type_field, type + kNewTypes);
        if (!lb_write(b.field, field305, work, status)) return false;
    }
}

} // namespace

std::size_t copy_record_area() {
    std::size_t n = 0;
    // This list must name each kind read into CopyBuffers::record. A larger kind left out would
    // overrun that buffer.
    for (int kind : {-21, -5, -4, -11})
        n = std::max<std::size_t>(n, lb_desc(LB_ED205, kind)->mem_size);
    return n;
}

int copy_pass(LbHandle* lib, const std::uint8_t* header, LbHandle* work, const CopyBuffers& b,
              CopyProblem* problem, std::int16_t* status) {
    const LbDesc* hd = lb_desc(LB_ED205, -1);
    const LbDesc* ed = lb_desc(LB_ED205, -3);
    std::uint8_t h[LB_HEADER_SIZE];
    std::memcpy(h, header, LB_HEADER_SIZE);
    const int live = lb_get(h, hd, LB_H_LIVE);
    // Offsets are stored in 32 bits but come back signed. Going through uint32_t keeps those from
    // 2 GiB up positive: 0x80000000 gives 2147483648, not a negative position.
    const std::int64_t old_attrs = static_cast<std::uint32_t>(lb_get(h, hd, LB_H_ATTRS));
    lb_set(h, hd, LB_H_MAJOR, 3);
    lb_set(h, hd, LB_H_MINOR, 0);
    lb_set(h, hd, LB_H_ENTRIES, live);
    // The directory has exactly one 40-byte slot per live form, with the attribute block right
    // behind it: 3 forms put it at LB_DIR_OFFSET + 120. The header, placeholders and block are
    // written without a seek between them, so their sizes must add up to this offset.
    lb_set(h, hd, LB_H_ATTRS, LB_DIR_OFFSET + 40 * live);
    lb_set(h, hd, LB_H_FLAGS, lb_get(h, hd, LB_H_FLAGS) & ~LB_HEADER_READONLY);
    if (!seek(work, 0, status) || !lb_write(h, hd, work, status)) return 0;
    std::uint8_t e[LB_ENTRY_SIZE] = {};
    // Placeholders reserve the directory space and count as deleted until a real entry overwrites
    // them.
    lb_set(e, ed, LB_DE_FLAGS, LB_ENTRY_DELETED);
    for (int i = 0; i < live; ++i)
        if (!lb_write(e, ed, work, status)) return 0;
    std::int64_t data_end;
    if (!seek(lib, old_attrs, status) || !copy_attrs(lib, work, b, status) ||
        !tell(work, &data_end, status))
        return 0;
    std::int64_t slot = LB_DIR_OFFSET;
    int to_write = live;
    std::unordered_set<std::string> names;
    int ok = lb_dirfirst(e, lib, status);
    for (; ok; ok = lb_dirnext(e, lib, status)) {
        if (!lb_entry_has_object(e)) continue; // an entry that describes no object
        if (to_write == 0) {
            *status = LB_E_NOENTRY; // more live entries than the header counts
            return 0;
        }
        const std::string name = entry_name(e);
        // Checked before this entry writes anything. LB_OK tells the caller that the stop comes
        // from the problem and not from a failed read or write.
        if (!names.insert(name).second) {
            *problem = {CopyProblem::duplicate, name, {}};
            *status = LB_OK;
            return 0;
        }
        const std::int64_t old_offset = static_cast<std::uint32_t>(lb_get(e, ed, LB_DE_OFFSET));
        int fields;
        if (!count_fields(lib, old_offset, &fields, status)) return 0;
        // Predicts the converted size: the form record grows by 18 bytes and each field record by
        // 2. A form of 1000 bytes with 10 fields becomes 1038. The size measured after copying
        // overrides this if it differs.
        lb_set(e, ed, LB_DE_LENGTH, lb_get(e, ed, LB_DE_LENGTH) + 18 + 2 * fields);
        lb_set(e, ed, LB_DE_OFFSET, static_cast<std::int32_t>(data_end));
        if (!seek(work, slot, status) || !lb_write(e, ed, work, status)) return 0;
        --to_write;
        std::string form_name;
        std::int64_t end;
        // Both seeks are needed: writing the entry moved the work file into the directory, and
        // count_fields left the source behind the form's trailer.
        if (!seek(work, data_end, status) || !seek(lib, old_offset, status) ||
            !copy_form(lib, work, b, &form_name, status) || !tell(work, &end, status))
            return 0;
        // The form's own name is known only once it has been copied. The bytes already written do
        // no harm, because the caller discards the work file when the pass fails.
        if (form_name != name) {
            *problem = {CopyProblem::misnamed, name, form_name};
            *status = LB_OK;
            return 0;
        }
        // The entry states the bytes written, whatever the stored strings looked like.
        if (end - data_end != lb_get(e, ed, LB_DE_LENGTH)) {
            lb_set(e, ed, LB_DE_LENGTH, static_cast<std::int32_t>(end - data_end));
            if (!seek(work, slot, status) || !lb_write(e, ed, work, status)) return 0;
        }
        data_end = end;
        slot += 40;
    }
    // The walk reports its normal end as LB_E_NOENTRY; any other status is a real failure and is
    // handed on.
    if (*status != LB_E_NOENTRY) return 0;
    if (to_write != 0) return 0; // fewer live entries than the header counts: status 83
    *status = LB_OK;
    return 1;
}
