/*
 * Reads an old form library record by record and produces the 2.05 layout. cv_bind chooses a
 * handler for each record kind and has to run before cv_convert, which starts lib_convert. From
 * there records go through cv_dispatch: the header to header_rewrite, directory entries to
 * entry_convert, scroll regions to region_convert, and other kinds to cv_copy. The handlers share
 * the CvConv, whose out_pos follows the output even when conv->out is null and only sizes are
 * counted. A handler returns its record, or null to stop the conversion.
 */
#include "libconv/convert.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "kit/core/error_codes.h"
#include "kit/display/kit.h"
#include "kit/platform/files.h"
#include "libconv/errcheck.h"
#include "libconv/names.h"

namespace {

LbRecord* lib_convert(CvConv* conv, LbRecord* holder);
LbRecord* header_rewrite(CvConv* conv, LbRecord* rec);
LbRecord* entry_convert(CvConv* conv, LbRecord* rec);
LbRecord* region_convert(CvConv* conv, LbRecord* rec);

const CvMethod kDisable[] = {{"DISABLE", cv_pass}};
const CvMethod kCopy[] = {{"DEFAULT", cv_copy}};
const CvClass* const kAllParents[] = {&cv_class_all};
const CvClass* const kRecsParents[] = {&cv_class_recs};

// Region flags that a 2.05 library keeps.
constexpr std::int32_t kRegionFlagsKept = 0x04 | 0x40 | 0x80;
// A region with this bit gets the value 0 without a question. The bit is not among those kept, so
// it is gone from the output.
constexpr std::int32_t kRegionNoDialog = 0x01;
constexpr std::uint16_t kVersionOld = 0x0188; // bytes 1, 136
constexpr std::int32_t kHeaderPayload = 64;

const LbDesc* desc_of(int kind) {
    return lb_desc(LB_ED205, kind);
}

// Field numbers of the scroll region record, by name.
struct RegionFields {
    int flags, value, name;
};
// The names are looked up on the first call only; later calls reuse the numbers.
const RegionFields& region_fields() {
    static const RegionFields f = [] {
        const LbDesc* d = desc_of(-8);
        return RegionFields{lb_fieldno(d, "region_flags"), lb_fieldno(d, "region_data"),
                            lb_fieldno(d, "region_name")};
    }();
    return f;
}

void free_directory(CvConv* conv) {
    for (LbRecord* e : conv->directory)
        lb_record_free(e);
    // With the list emptied, a second call finds nothing to free.
    conv->directory.clear();
}

// Writes one record at the output position (only counts its size on a dry walk).
bool emit(CvConv* conv, const LbDesc* desc, const void* data, std::int16_t* status) {
    const std::int32_t size = lb_size(data, desc, status);
    if (size == 0) return false;
    if (conv->out && !lb_write(data, desc, conv->out, status)) return false;
    // Moves on a dry walk too, so that offsets and lengths come out the same with or without an
    // output.
    conv->out_pos += size;
    return true;
}

bool seek_out(CvConv* conv, std::int64_t pos) {
    // Objects are written one after the other: a seek to where the output is would only
    // flush the stream's buffer.
    if (pos == conv->out_pos) return true;
    if (conv->out && plat::dos_seek(conv->out->stream, pos, SEEK_SET) != 0) return false;
    conv->out_pos = pos;
    return true;
}

bool seek_in(LbHandle* in, std::int64_t pos) {
    return plat::dos_seek(in->stream, pos, SEEK_SET) == 0;
}

// Reads the next record into a new holder; `required` (non-zero) is the only kind accepted.
// Null on failure, with STATUS or TW_ERR set.
LbRecord* read_record(LbHandle* in, std::int64_t pos, int required = 0) {
    std::int16_t status;
    std::int32_t length;
    std::int16_t kind;
    // Length and kind are known before a holder is allocated, so a record of the wrong kind is
    // turned down first.
    if (!lb_peek(in, &status, &length, &kind)) {
        STATUS = status;
        return nullptr;
    }
    if (required != 0 && kind != required) {
        STATUS = LB_E_BADREC;
        return nullptr;
    }
    const LbDesc* desc = desc_of(kind);
    // Kinds run downwards from -1; one below -CV_KINDS has no slot in the handler table.
    if (!desc || kind < -CV_KINDS) {
        TW_ERR = TWE_FORMAT;
        return nullptr;
    }
    LbRecord* rec = lb_record_new(in, desc);
    if (!rec) return nullptr; // mem_get set TW_ERR
    if (!lb_read(rec->data, desc, in, &status)) {
        STATUS = status;
        lb_record_free(rec);
        return nullptr;
    }
    // `pos` is only noted in the holder. The record is read from where the stream stands, so the
    // caller has to position it.
    rec->pos = static_cast<std::int32_t>(pos);
    rec->length = length;
    return rec;
}

// Dispatches a holder and frees it; false when the handler failed.
bool dispatch_free(CvConv* conv, LbRecord* rec) {
    // The result is reduced to a bool before the holder is freed, because handlers return that
    // same pointer.
    const bool ok = cv_dispatch(conv, rec) != nullptr;
    lb_record_free(rec);
    return ok;
}

bool interrupted(CvConv* conv) {
    // The outside flag is latched in `cancelled`, which still tells an interrupt from an error
    // after the null return.
    if (conv->cancel && *conv->cancel) conv->cancelled = true;
    return conv->cancelled;
}

// Kinds that belong to the header, directory and attribute block, never to an object.
bool outside_objects(int kind) {
    return kind == -1 || kind == -2 || kind == -3 || kind == -19;
}

// True for an entry that stays in the converted directory.
bool entry_kept(const LbRecord* e) {
    const LbDesc* ed = desc_of(-3);
    // An entry without offset and length stays even when flagged as deleted. A deleted entry that
    // still points at data, say offset 5000 and length 300, is dropped.
    const bool empty =
        lb_get(e->data, ed, LB_DE_OFFSET) == 0 && lb_get(e->data, ed, LB_DE_LENGTH) == 0;
    return empty || !(lb_get(e->data, ed, LB_DE_FLAGS) & LB_ENTRY_DELETED);
}

// Writes the converted entries from the directory position on.
bool write_directory(CvConv* conv) {
    if (!seek_out(conv, conv->dir_pos)) {
        TW_ERR = TWE_SEEK;
        return false;
    }
    const LbDesc* ed = desc_of(-3);
    for (LbRecord* e : conv->directory) {
        // Uses the same test as the first pass in lib_convert, so the entries fill exactly the
        // space reserved there.
        if (!entry_kept(e)) continue;
        std::int16_t status;
        if (!emit(conv, ed, e->data, &status)) {
            STATUS = status;
            return false;
        }
        conv->dir_pos = conv->out_pos;
    }
    return true;
}

LbRecord* lib_convert(CvConv* conv, LbRecord* holder) {
    LbHandle* in = holder->lib;
    // Clears what an earlier conversion with the same CvConv may have left.
    free_directory(conv);
    conv->out_pos = conv->dir_pos = conv->data_pos = conv->attr_offset = 0;
    conv->entries_written = conv->objects_written = 0;
    conv->object_name[0] = 0;
    conv->cancelled = false;

    if (!seek_in(in, 0)) {
        STATUS = LB_E_SEEK;
        return nullptr;
    }
    LbRecord* header = read_record(in, 0, -1);
    if (!header) return nullptr;
    // The header is dispatched at the start and again at the end, so it is freed only when
    // lib_convert returns.
    struct HeaderGuard {
        LbRecord* r;
        ~HeaderGuard() { lb_record_free(r); }
    } guard{header};
    const LbDesc* hd = desc_of(-1);
    if (header->length != kHeaderPayload) {
        STATUS = LB_E_BADREC;
        return nullptr;
    }
    // Major 1 and minor 136 give 1 * 256 + 136 = 392, which is 0x0188. A converted library reads 2
    // and 2, or 514, and is refused.
    const int version =
        lb_get(header->data, hd, LB_H_MAJOR) * 256 + lb_get(header->data, hd, LB_H_MINOR);
    if (version != kVersionOld) {
        STATUS = LB_E_VERSION;
        return nullptr;
    }
    // The header handler rewrites the counts and offsets in the holder: keep the old ones.
    const auto count = static_cast<std::uint16_t>(lb_get(header->data, hd, LB_H_ENTRIES));
    const auto attrs = static_cast<std::uint32_t>(lb_get(header->data, hd, LB_H_ATTRS));
    // Counts and attribute offset are still 0. This call takes up the header's space; the one at
    // the end fills in the real numbers.
    if (!cv_dispatch(conv, header)) return nullptr; // provisional header

    // The old directory, in file order, right behind the header.
    std::int64_t pos = LB_DIR_OFFSET;
    for (unsigned i = 0; i < count; ++i) {
        LbRecord* e = read_record(in, pos, -3);
        if (!e) {
            free_directory(conv);
            return nullptr;
        }
        conv->directory.push_back(e);
        // Entries lie 40 bytes apart, so the third one is noted at LB_DIR_OFFSET + 80.
        pos += 40;
    }

    // First pass: the entries that stay reserve the directory's space.
    conv->dir_pos = conv->out_pos;
    const LbDesc* ed = desc_of(-3);
    for (LbRecord* e : conv->directory) {
        if (!entry_kept(e)) continue;
        const bool empty =
            lb_get(e->data, ed, LB_DE_OFFSET) == 0 && lb_get(e->data, ed, LB_DE_LENGTH) == 0;
        std::int16_t status;
        // These entries still carry their old offsets; write_directory overwrites them once the
        // objects have been placed.
        if (!emit(conv, ed, e->data, &status)) {
            STATUS = status;
            free_directory(conv);
            return nullptr;
        }
        ++conv->entries_written;
        // Empty entries take up a directory slot but are no objects: five kept entries, two of
        // them empty, give 5 entries and 3 live ones in the header.
        if (!empty) ++conv->objects_written;
    }
    conv->attr_offset = conv->out_pos;

    // The attribute block: two attribute tables and the attribute slots, copied.
    bool ok = seek_in(in, attrs);
    if (!ok) STATUS = LB_E_SEEK;
    std::int64_t at = attrs;
    // The three records follow one another without a seek, and a different kind at any of these
    // places ends the conversion.
    for (int kind : {-2, -2, -19}) {
        if (!ok) break;
        LbRecord* r = read_record(in, at, kind);
        ok = r && dispatch_free(conv, r);
        at += kind == -19 ? 894 : 210;
    }
    if (!ok) {
        free_directory(conv);
        return nullptr;
    }
    conv->data_pos = conv->out_pos;

    // Every entry with its object, then the directory and the final header. Writing the
    // directory in one go after the objects gives the same file as writing each entry after
    // its object, without moving back and forth in the output.
    ok = true;
    for (std::size_t i = 0; ok && i < conv->directory.size(); ++i)
        ok = !interrupted(conv) && cv_dispatch(conv, conv->directory[i]) != nullptr;
    // The directory has to wait for the offsets and lengths that entry_convert sets. The header
    // comes last, since its handler moves the output back to the start.
    ok = ok && write_directory(conv) && cv_dispatch(conv, header) != nullptr;
    free_directory(conv);
    return ok ? holder : nullptr;
}

LbRecord* header_rewrite(CvConv* conv, LbRecord* rec) {
    const LbDesc* hd = desc_of(-1);
    lb_set(rec->data, hd, LB_H_ATTRS, static_cast<std::int32_t>(conv->attr_offset));
    lb_set(rec->data, hd, LB_H_LIVE, conv->objects_written);
    lb_set(rec->data, hd, LB_H_ENTRIES, conv->entries_written);
    lb_set(rec->data, hd, LB_H_MAJOR, 2);
    lb_set(rec->data, hd, LB_H_MINOR, 2);
    std::int16_t status;
    // On the first call the output already stands at 0 and no seek is made; the second call goes
    // back to overwrite the provisional header.
    if (!seek_out(conv, 0)) {
        STATUS = LB_E_SEEK;
        return nullptr;
    }
    if (!emit(conv, hd, rec->data, &status)) {
        STATUS = status;
        return nullptr;
    }
    return rec;
}

LbRecord* entry_convert(CvConv* conv, LbRecord* rec) {
    const LbDesc* ed = desc_of(-3);
    const std::int32_t offset = lb_get(rec->data, ed, LB_DE_OFFSET);
    const std::int32_t length = lb_get(rec->data, ed, LB_DE_LENGTH);
    if (offset != 0 || length != 0) {
        // The name is significant over its stored length only, and never past its 16 bytes.
        const auto name = cv_entry_name(rec->data);
        std::memcpy(conv->object_name, name.data(), name.size());
        conv->object_name[name.size()] = 0;
        // The object of a deleted entry is not read at all, and write_directory leaves out the
        // entry as well.
        if (lb_get(rec->data, ed, LB_DE_FLAGS) & LB_ENTRY_DELETED) return rec;
        LbHandle* in = rec->lib;
        // The old offset applies to the input only; the output continues where the previous object
        // ended.
        if (!seek_in(in, offset) || !seek_out(conv, conv->data_pos)) {
            TW_ERR = TWE_SEEK;
            return nullptr;
        }
        // Ordinals start again with each object, so its first region is number 1.
        conv->region_ordinal = 0;
        const std::int64_t begin = conv->data_pos;
        const std::int64_t end = std::int64_t{offset} + length;
        std::int64_t pos = offset;
        // The object's records are read until its end is reached exactly: with offset 5000 and
        // length 300 the loop stops at 5300, while a record ending at 5310 is refused. At least
        // one record is read, even for a length of 0.
        do {
            if (interrupted(conv)) return nullptr;
            LbRecord* r = read_record(in, pos);
            if (!r) return nullptr;
            if (outside_objects(r->kind)) {
                lb_record_free(r);
                STATUS = LB_E_BADREC;
                return nullptr;
            }
            // Records differ in length, so the stream is asked where the next one begins.
            if (plat::dos_tell(in->stream, &pos) != 0) {
                lb_record_free(r);
                TW_ERR = TWE_SEEK;
                return nullptr;
            }
            if (pos > end) { // the record runs past the object's end
                lb_record_free(r);
                STATUS = LB_E_BADREC;
                return nullptr;
            }
            if (!dispatch_free(conv, r)) return nullptr;
        } while (pos < end);
        // The entry is changed only after the whole object has gone through. Its new length is
        // measured from the output: a start at 2000 and an end at 2300 give 300.
        lb_set(rec->data, ed, LB_DE_OFFSET, static_cast<std::int32_t>(begin));
        conv->data_pos = conv->out_pos;
        lb_set(rec->data, ed, LB_DE_LENGTH, static_cast<std::int32_t>(conv->data_pos - begin));
    }
    return rec;
}

LbRecord* region_convert(CvConv* conv, LbRecord* rec) {
    const LbDesc* d = desc_of(-8);
    const RegionFields& f = region_fields();
    // Regions that need no value are counted too, so an ordinal is the region's place among all
    // those of the object.
    ++conv->region_ordinal;
    std::int32_t flags = lb_get(rec->data, d, f.flags);
    std::int16_t value = 0;
    if (!(flags & kRegionNoDialog)) {
        if (!conv->region_value) {
            VAL_ERR = CV_MSG_NO_DIALOG;
            return nullptr;
        }
        CvRegion region{};
        cv_srgn_fill(&region.data, conv->library_path, conv->object_name,
                     lb_gettext(rec->data, d, f.name));
        region.ordinal = conv->region_ordinal;
        // A 0 from the callback stops the conversion. No error is set here, so explaining the stop
        // is left to the callback.
        if (!conv->region_value(conv->region_user, &region)) return nullptr;
        value = region.data.answer;
    }
    lb_set(rec->data, d, f.value, value);
    // Flags 0x45 become 0x44: 0x40 and 0x04 stay, and 0x01 goes.
    flags &= kRegionFlagsKept;
    lb_set(rec->data, d, f.flags, flags);
    return cv_copy(conv, rec);
}

// The first default method name of a class and its parents, depth-first.
const char* default_method(const CvClass* cls) {
    // An empty name counts as none, so the search moves on to the parents: "docRecs" and "recs"
    // have none, and "all" supplies "DEFAULT".
    if (cls->default_method && *cls->default_method) return cls->default_method;
    for (int i = 0; i < cls->nparents; ++i)
        if (const char* name = default_method(cls->parents[i])) return name;
    return nullptr;
}

CvHandler find_method(const CvClass* cls, std::string_view name) {
    // A class's own methods come before those of its parents, so "recs" can supply its own
    // "DEFAULT" and still inherit "DISABLE" from "all".
    for (int i = 0; i < cls->nmethods; ++i)
        if (name == cls->methods[i].name) return cls->methods[i].handler;
    for (int i = 0; i < cls->nparents; ++i)
        if (CvHandler h = find_method(cls->parents[i], name)) return h;
    return nullptr;
}

void bind_slot(CvSlot* slot) {
    slot->bound = cv_resolve(slot->cls, slot->method, slot->explicit_handler);
}

} // namespace

const CvClass cv_class_all = {"all", kDisable, 1, nullptr, 0, "DEFAULT"};
const CvClass cv_class_library = {"library", kDisable, 1, kAllParents, 1, ""};
const CvClass cv_class_recs = {"recs", kCopy, 1, kAllParents, 1, ""};
const CvClass cv_class_docrecs = {"docRecs", kCopy, 1, kRecsParents, 1, ""};

LbRecord* cv_pass(CvConv*, LbRecord* rec) {
    // Reports success without writing, so a record kind bound to this handler is left out of the
    // output.
    return rec;
}

LbRecord* cv_copy(CvConv* conv, LbRecord* rec) {
    std::int16_t status;
    if (!emit(conv, desc_of(rec->kind), rec->data, &status)) {
        TW_ERR = status;
        return nullptr;
    }
    return rec;
}

CvHandler cv_resolve(const CvClass* cls, const char* method, CvHandler explicit_) {
    const char* name = method && *method ? method : default_method(cls);
    if (!name) return cv_pass;
    // An explicit handler stands in for "DEFAULT" only; under another method name the class tables
    // decide.
    if (std::strcmp(name, "DEFAULT") == 0 && explicit_) return explicit_;
    CvHandler h = find_method(cls, name);
    return h ? h : cv_pass;
}

void cv_bind(CvSlots* slots) {
    slots->lib = {nullptr, &cv_class_library, "", lib_convert};
    for (int k = 1; k <= CV_KINDS; ++k) {
        // Slot k serves record kind -k, so these are kinds -7, -13 and -17.
        const bool doc = k == 7 || k == 13 || k == 17;
        slots->kind[k] = {nullptr, doc ? &cv_class_docrecs : &cv_class_recs, "", nullptr};
    }
    slots->kind[1].explicit_handler = header_rewrite;
    slots->kind[3].explicit_handler = entry_convert;
    slots->kind[8].explicit_handler = region_convert;
    // Binding reads the explicit handlers, so it has to follow the assignments above.
    bind_slot(&slots->lib);
    for (int k = 1; k <= CV_KINDS; ++k)
        bind_slot(&slots->kind[k]);
}

LbRecord* cv_dispatch(CvConv* conv, LbRecord* rec) {
    // Keeps the index within the table: kind -3 uses slot 3, while 0 or a positive kind has no
    // slot.
    if (rec->kind > -1 || rec->kind < -CV_KINDS) {
        TW_ERR = TWE_FORMAT;
        return nullptr;
    }
    return conv->slots->kind[-rec->kind].bound(conv, rec);
}

int cv_convert(CvConv* conv, LbHandle* in) {
    // This holder carries no record data and lives on the stack. It only brings the input handle
    // to lib_convert, which returns it to signal success.
    LbRecord holder{in, 0, 0, 0, nullptr};
    return conv->slots->lib.bound(conv, &holder) != nullptr;
}
