#include "tools/twdtool/twd_json.h"

#include <algorithm>
#include <map>
#include <utility>

#include "kit/library/byteorder.h"
#include "kit/platform/cp437.h"

using Json = nlohmann::ordered_json;

namespace {

std::string hex(const std::string& bytes) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    out.reserve(bytes.size() * 2);
    for (unsigned char c : bytes) {
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

bool unhex(const std::string& text, std::string* out) {
    if (text.size() % 2) return false;
    out->clear();
    for (std::size_t i = 0; i < text.size(); i += 2) {
        int v = 0;
        for (int k = 0; k < 2; ++k) {
            const char c = text[i + k];
            const int d = c >= '0' && c <= '9'   ? c - '0'
                          : c >= 'a' && c <= 'f' ? c - 'a' + 10
                          : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                                 : -1;
            if (d < 0) return false;
            v = v * 16 + d;
        }
        out->push_back(static_cast<char>(v));
    }
    return true;
}

// The text of a counted string when it is plain text and survives the trip through UTF-8.
bool readable_text(const LbValue& v, std::string* utf8) {
    std::string text, back;
    if (!lb_scan_plain_text(v, &text)) return false;
    *utf8 = plat::cp437_to_utf8(text);
    return plat::utf8_to_cp437(*utf8, &back) && back == text;
}

Json value_json(const LbField& f, const LbValue& v) {
    switch (f.coding) {
    case LB_TEXT: {
        std::string utf8;
        if (readable_text(v, &utf8)) return utf8;
        return Json{{"stored", hex(v.bytes)}};
    }
    case LB_RAW:
        return hex(v.bytes);
    default:
        return v.num;
    }
}

Json record_json(const LbScanRecord& r) {
    Json j;
    j["offset"] = r.offset;
    j["kind"] = r.kind;
    if (!r.desc) {
        j["raw"] = hex(r.raw);
        return j;
    }
    j["type"] = r.desc->name;
    if (r.length != lb_scan_decoded_size(r)) j["length"] = r.length;
    Json fields = Json::object();
    for (int i = 0; i < r.desc->nfields; ++i)
        fields[r.desc->fields[i].name] = value_json(r.desc->fields[i], r.values[i]);
    j["fields"] = std::move(fields);
    return j;
}

std::string entry_name(const LbScanRecord& e) {
    const std::int64_t len = std::clamp<std::int64_t>(e.values[LB_DE_NAMELEN].num, 0, 16);
    return e.values[LB_DE_NAME].bytes.substr(0, static_cast<std::size_t>(len));
}

// ---- build ------------------------------------------------------------------------------

struct Elem {
    LbScanRecord rec;
    std::string gap; // bytes of a gap element (rec unused)
    bool is_gap = false;
    std::int64_t offset = -1;
    std::vector<std::string> given; // fields present in the JSON
    bool length_given = false;
    std::int64_t size() const {
        return is_gap ? static_cast<std::int64_t>(gap.size()) : lb_scan_decoded_size(rec);
    }
    bool has(const char* name) const {
        return std::find(given.begin(), given.end(), name) != given.end();
    }
};

bool fail(std::string* error, std::string text) {
    *error = std::move(text);
    return false;
}

bool get_offset(const Json& j, Elem* e, std::string* error) {
    if (!j.contains("offset")) return true;
    if (!j["offset"].is_number_integer() || j["offset"].get<std::int64_t>() < 0 ||
        j["offset"].get<std::int64_t>() > INT32_MAX)
        return fail(error, "bad offset");
    e->offset = j["offset"].get<std::int64_t>();
    return true;
}

bool parse_value(const LbField& f, const Json& j, LbValue* v, std::string* error) {
    const std::string where = std::string("field ") + f.name + ": ";
    switch (f.coding) {
    case LB_TEXT:
        if (j.is_string()) {
            std::string text;
            if (!plat::utf8_to_cp437(j.get<std::string>(), &text))
                return fail(error, where + "a character has no code page 437 form");
            if (text.find('\0') != std::string::npos)
                return fail(error, where + "text contains a NUL");
            v->bytes = text + '\0';
        } else if (j.is_object() && j.contains("stored") && j["stored"].is_string()) {
            if (!unhex(j["stored"].get<std::string>(), &v->bytes))
                return fail(error, where + "stored bytes are not hex");
        } else {
            return fail(error, where + "expected a text or {\"stored\": hex}");
        }
        if (v->bytes.size() > f.width)
            return fail(error, where + "text longer than the field (" + std::to_string(f.width) +
                                   " bytes with its NUL)");
        return true;
    case LB_RAW:
        if (j.is_object() && j.contains("text") && j["text"].is_string()) {
            // Hand-written sources may give a raw field as text, padded with NULs.
            if (!plat::utf8_to_cp437(j["text"].get<std::string>(), &v->bytes))
                return fail(error, where + "a character has no code page 437 form");
            if (v->bytes.size() < f.width) v->bytes.resize(f.width, '\0');
        } else if (!j.is_string() || !unhex(j.get<std::string>(), &v->bytes)) {
            return fail(error, where + "expected hex bytes or {\"text\": text}");
        }
        if (v->bytes.size() != f.width)
            return fail(error, where + "expected " + std::to_string(f.width) + " bytes");
        return true;
    default:
        if (!j.is_number_integer()) return fail(error, where + "expected an integer");
        v->num = j.get<std::int64_t>();
        return true;
    }
}

// A record element from JSON; `kind` is the default for sections of one kind.
bool parse_record(const Json& j, int edition, int kind, Elem* e, std::string* error) {
    if (!j.is_object()) return fail(error, "a record must be a JSON object");
    if (!get_offset(j, e, error)) return false;
    LbScanRecord& r = e->rec;
    if (j.contains("raw")) {
        if (!j["raw"].is_string() || !unhex(j["raw"].get<std::string>(), &r.raw) ||
            r.raw.size() < 6)
            return fail(error, "raw record: expected at least 6 hex bytes");
        r.kind =
            static_cast<std::int16_t>(lb_le16(reinterpret_cast<const std::uint8_t*>(r.raw.data())));
        return true;
    }
    if (j.contains("kind")) {
        if (!j["kind"].is_number_integer()) return fail(error, "bad record kind");
        kind = j["kind"].get<int>();
    }
    r.kind = static_cast<std::int16_t>(kind);
    r.desc = lb_desc(edition, kind);
    if (!r.desc) return fail(error, "unknown record kind " + std::to_string(kind));
    r.values.assign(r.desc->nfields, LbValue{});
    for (int i = 0; i < r.desc->nfields; ++i) {
        const LbField& f = r.desc->fields[i];
        if (f.coding == LB_RAW)
            r.values[i].bytes.assign(f.width, '\0');
        else if (f.coding == LB_TEXT)
            r.values[i].bytes.assign(1, '\0');
    }
    const Json fields = j.value("fields", Json::object());
    if (!fields.is_object()) return fail(error, "\"fields\" must be an object");
    for (const auto& [name, value] : fields.items()) {
        const int i = lb_fieldno(r.desc, name);
        if (i < 0)
            return fail(error, "record kind " + std::to_string(kind) + " has no field " + name);
        if (!parse_value(r.desc->fields[i], value, &r.values[i], error)) return false;
        e->given.push_back(name);
    }
    if (j.contains("length")) {
        if (!j["length"].is_number_integer()) return fail(error, "bad record length");
        r.length = j["length"].get<std::int32_t>();
        e->length_given = true;
    }
    return true;
}

bool with_context(bool ok, const std::string& where, std::string* error) {
    if (!ok) *error = where + ": " + *error;
    return ok;
}

} // namespace

Json twd_dump(const LbScan& scan) {
    Json doc;
    doc["twdtool"] = 1;
    doc["version"] = std::to_string(scan.header.values[LB_H_MAJOR].num) + "." +
                     std::to_string(scan.header.values[LB_H_MINOR].num);
    doc["size"] = scan.size;
    doc["header"] = record_json(scan.header);
    Json dir = Json::array();
    for (const LbScanRecord& e : scan.entries)
        dir.push_back(record_json(e));
    doc["directory"] = std::move(dir);
    Json attrs = Json::array();
    for (const LbScanRecord& r : scan.attrs)
        attrs.push_back(record_json(r));
    doc["attributes"] = std::move(attrs);
    Json objects = Json::array();
    for (const LbScanObject& o : scan.objects) {
        if (!o.placed) continue;
        Json obj;
        obj["name"] = plat::cp437_to_utf8(entry_name(scan.entries[o.entry]));
        obj["entry"] = o.entry;
        Json recs = Json::array();
        for (const LbScanRecord& r : o.records)
            recs.push_back(record_json(r));
        obj["records"] = std::move(recs);
        objects.push_back(std::move(obj));
    }
    doc["objects"] = std::move(objects);
    Json gaps = Json::array();
    for (const LbGap& g : scan.gaps)
        gaps.push_back({{"offset", g.offset}, {"hex", hex(g.bytes)}});
    doc["gaps"] = std::move(gaps);
    return doc;
}

bool twd_build(const Json& doc, std::string* bytes, std::string* error) {
    if (!doc.is_object() || !doc.contains("header"))
        return fail(error, "the JSON has no \"header\"");
    const Json& hj = doc["header"];
    // The edition follows the header's version bytes.
    int major = 2, minor = 2;
    if (hj.is_object() && hj.contains("fields") && hj["fields"].is_object()) {
        const Json& f = hj["fields"];
        if (f.contains("version_major") && f["version_major"].is_number_integer())
            major = f["version_major"].get<int>();
        if (f.contains("version_minor") && f["version_minor"].is_number_integer())
            minor = f["version_minor"].get<int>();
    }
    const int ed = lb_edition_of(major, minor);

    Elem header;
    if (!with_context(parse_record(hj, ed, -1, &header, error), "header", error)) return false;
    if (header.rec.desc && header.rec.kind != -1)
        return fail(error, "header: the header must be of kind -1");
    if (header.rec.desc && !header.has("signature"))
        header.rec.values[LB_H_SIGNATURE].num = LB_SIGNATURE;
    if (header.rec.desc && !header.has("version_major")) header.rec.values[LB_H_MAJOR].num = major;
    if (header.rec.desc && !header.has("version_minor")) header.rec.values[LB_H_MINOR].num = minor;

    std::vector<Elem> entries, attrs, gaps;
    std::vector<std::vector<Elem>> objects;
    std::vector<int> object_entry;
    std::vector<std::string> object_name;
    const Json objs = doc.value("objects", Json::array());
    const Json dir = doc.value("directory", Json());
    if (!objs.is_array()) return fail(error, "\"objects\" must be an array");
    if (dir.is_array()) {
        for (std::size_t i = 0; i < dir.size(); ++i) {
            Elem e;
            if (!with_context(parse_record(dir[i], ed, -3, &e, error),
                              "directory entry " + std::to_string(i), error))
                return false;
            entries.push_back(std::move(e));
        }
    } else if (!dir.is_null()) {
        return fail(error, "\"directory\" must be an array");
    } else {
        for (std::size_t i = 0; i < objs.size(); ++i) { // one entry per object
            Elem e;
            parse_record(Json::object(), ed, -3, &e, error);
            entries.push_back(std::move(e));
        }
    }
    const Json aj = doc.value(
        "attributes", Json::array({Json{{"kind", -2}}, Json{{"kind", -2}}, Json{{"kind", -19}}}));
    if (!aj.is_array()) return fail(error, "\"attributes\" must be an array");
    for (std::size_t i = 0; i < aj.size(); ++i) {
        Elem e;
        if (!with_context(parse_record(aj[i], ed, i < 2 ? -2 : -19, &e, error),
                          "attribute record " + std::to_string(i), error))
            return false;
        attrs.push_back(std::move(e));
    }
    std::size_t next_live = 0;
    for (std::size_t i = 0; i < objs.size(); ++i) {
        const Json& o = objs[i];
        const std::string where = "object " + std::to_string(i);
        if (!o.is_object()) return fail(error, where + ": must be a JSON object");
        int entry = -1;
        if (o.contains("entry")) {
            if (!o["entry"].is_number_integer()) return fail(error, where + ": bad entry index");
            entry = o["entry"].get<int>();
        } else {
            while (next_live < entries.size() && entries[next_live].rec.desc &&
                   (entries[next_live].rec.values[LB_DE_FLAGS].num & LB_ENTRY_DELETED))
                ++next_live;
            entry = static_cast<int>(next_live++);
        }
        if (entry < 0 || entry >= static_cast<int>(entries.size()) || !entries[entry].rec.desc)
            return fail(error, where + ": no directory entry " + std::to_string(entry));
        std::string name;
        if (o.contains("name") &&
            (!o["name"].is_string() || !plat::utf8_to_cp437(o["name"].get<std::string>(), &name)))
            return fail(error, where + ": bad name");
        std::vector<Elem> recs;
        const Json rj = o.value("records", Json::array());
        if (!rj.is_array()) return fail(error, where + ": \"records\" must be an array");
        for (std::size_t k = 0; k < rj.size(); ++k) {
            Elem e;
            if (!with_context(parse_record(rj[k], ed, 0, &e, error),
                              where + " record " + std::to_string(k), error))
                return false;
            recs.push_back(std::move(e));
        }
        objects.push_back(std::move(recs));
        object_entry.push_back(entry);
        object_name.push_back(name);
    }
    const Json gj = doc.value("gaps", Json::array());
    if (!gj.is_array()) return fail(error, "\"gaps\" must be an array");
    for (const Json& g : gj) {
        Elem e;
        e.is_gap = true;
        if (!g.is_object() || !get_offset(g, &e, error) || !g.contains("hex") ||
            !g["hex"].is_string() || !unhex(g["hex"].get<std::string>(), &e.gap))
            return fail(error, "gap: expected {\"offset\": n, \"hex\": bytes}");
        gaps.push_back(std::move(e));
    }

    // Place every element without an offset after the one before it.
    std::int64_t cursor = 0;
    auto place = [&](Elem& e) {
        if (e.offset < 0) e.offset = cursor;
        e.rec.offset = e.offset;
        cursor = e.offset + e.size();
    };
    place(header);
    for (Elem& e : entries)
        place(e);
    for (Elem& e : attrs)
        place(e);
    for (auto& recs : objects)
        for (Elem& e : recs)
            place(e);
    for (Elem& e : gaps)
        place(e);

    // Values left out are computed from the layout.
    for (std::size_t i = 0; i < objects.size(); ++i) {
        Elem& e = entries[object_entry[i]];
        LbScanRecord& r = e.rec;
        const auto& recs = objects[i];
        const std::int64_t first = recs.empty() ? 0 : recs.front().offset;
        const std::int64_t end = recs.empty() ? 0 : recs.back().offset + recs.back().size();
        if (!e.has("object_offset")) r.values[LB_DE_OFFSET].num = first;
        if (!e.has("object_length")) r.values[LB_DE_LENGTH].num = end - first;
        if (!e.has("object_name")) {
            r.values[LB_DE_NAME].bytes = object_name[i].substr(0, 16);
            r.values[LB_DE_NAME].bytes.resize(16, '\0');
        }
        if (!e.has("name_length"))
            r.values[LB_DE_NAMELEN].num = std::min<std::size_t>(object_name[i].size(), 16);
    }
    if (header.rec.desc) {
        LbScanRecord& h = header.rec;
        int live = 0;
        for (const Elem& e : entries)
            if (e.rec.desc && !(e.rec.values[LB_DE_FLAGS].num & LB_ENTRY_DELETED) &&
                !(e.rec.values[LB_DE_OFFSET].num == 0 && e.rec.values[LB_DE_LENGTH].num == 0))
                ++live;
        if (!header.has("live_count")) h.values[LB_H_LIVE].num = live;
        if (!header.has("entry_count"))
            h.values[LB_H_ENTRIES].num = static_cast<std::int64_t>(entries.size());
        if (!header.has("attr_offset"))
            h.values[LB_H_ATTRS].num =
                attrs.empty() ? LB_DIR_OFFSET + 40 * static_cast<std::int64_t>(entries.size())
                              : attrs.front().offset;
    }

    // Encode, then check that the elements cover the file exactly once.
    struct Piece {
        std::int64_t offset;
        std::string bytes;
    };
    std::vector<Piece> pieces;
    auto encode = [&](Elem& e, const std::string& where) {
        if (e.is_gap) {
            pieces.push_back({e.offset, e.gap});
            return true;
        }
        if (e.rec.desc && !e.length_given) e.rec.length = lb_scan_decoded_size(e.rec);
        std::string out;
        if (!lb_scan_encode(e.rec, &out, error)) return with_context(false, where, error);
        pieces.push_back({e.offset, std::move(out)});
        return true;
    };
    if (!encode(header, "header")) return false;
    for (std::size_t i = 0; i < entries.size(); ++i)
        if (!encode(entries[i], "directory entry " + std::to_string(i))) return false;
    for (std::size_t i = 0; i < attrs.size(); ++i)
        if (!encode(attrs[i], "attribute record " + std::to_string(i))) return false;
    for (std::size_t i = 0; i < objects.size(); ++i)
        for (std::size_t k = 0; k < objects[i].size(); ++k)
            if (!encode(objects[i][k],
                        "object " + std::to_string(i) + " record " + std::to_string(k)))
                return false;
    for (Elem& g : gaps)
        encode(g, "gap");
    std::stable_sort(pieces.begin(), pieces.end(),
                     [](const Piece& a, const Piece& b) { return a.offset < b.offset; });
    bytes->clear();
    for (const Piece& p : pieces) {
        const auto at = static_cast<std::int64_t>(bytes->size());
        if (p.offset < at)
            return fail(error, "the element at offset " + std::to_string(p.offset) +
                                   " overlaps the bytes before it (which end at " +
                                   std::to_string(at) + ")");
        if (p.offset > at)
            return fail(error, "bytes " + std::to_string(at) + "-" + std::to_string(p.offset - 1) +
                                   " are not described");
        bytes->append(p.bytes);
    }
    return true;
}

// ---- diff -------------------------------------------------------------------------------

namespace {

std::string value_text(const LbField& f, const LbValue& v) {
    if (f.coding == LB_TEXT) {
        std::string utf8;
        if (readable_text(v, &utf8)) return "\"" + utf8 + "\"";
        return "stored " + hex(v.bytes);
    }
    if (f.coding == LB_RAW) return hex(v.bytes);
    return std::to_string(v.num);
}

std::string rec_label(const LbScanRecord& r) {
    const LbDesc* d = r.desc ? r.desc : lb_desc(LB_ED305, r.kind);
    return d ? std::string(d->name) + " (" + std::to_string(r.kind) + ")"
             : "kind " + std::to_string(r.kind);
}

void diff_record(const std::string& where, const LbScanRecord& a, const LbScanRecord& b,
                 std::vector<std::string>* out) {
    if (a.kind != b.kind) {
        out->push_back(where + ": " + rec_label(a) + " -> " + rec_label(b));
        return;
    }
    if (!a.desc || !b.desc) {
        if (a.desc || b.desc || a.raw != b.raw)
            out->push_back(where + " " + rec_label(a) + ": stored bytes differ");
        return;
    }
    const std::string at = where + " " + rec_label(a) + ": ";
    for (int i = 0; i < a.desc->nfields; ++i) {
        const LbField& f = a.desc->fields[i];
        const int k = lb_fieldno(b.desc, f.name);
        const std::string va = value_text(f, a.values[i]);
        if (k < 0) {
            out->push_back(at + f.name + ": only in A (" + va + ")");
            continue;
        }
        const std::string vb = value_text(b.desc->fields[k], b.values[k]);
        if (va != vb) out->push_back(at + f.name + ": " + va + " -> " + vb);
    }
    for (int k = 0; k < b.desc->nfields; ++k) {
        const LbField& f = b.desc->fields[k];
        if (lb_fieldno(a.desc, f.name) < 0)
            out->push_back(at + f.name + ": only in B (" + value_text(f, b.values[k]) + ")");
    }
    if (std::int64_t{a.length} - lb_scan_decoded_size(a) !=
        std::int64_t{b.length} - lb_scan_decoded_size(b))
        out->push_back(at + "stored length " + std::to_string(a.length) + " -> " +
                       std::to_string(b.length));
}

// Live entries (not deleted, describing an object) by name and, for a name that more than
// one entry carries, by its occurrence in directory order, so that no object is passed over.
using EntryKey = std::pair<std::string, int>;

std::map<EntryKey, int> live_entries(const LbScan& s) {
    std::map<EntryKey, int> m;
    std::map<std::string, int> seen;
    for (std::size_t i = 0; i < s.entries.size(); ++i) {
        const LbScanRecord& e = s.entries[i];
        if ((e.values[LB_DE_FLAGS].num & LB_ENTRY_DELETED) ||
            (e.values[LB_DE_OFFSET].num == 0 && e.values[LB_DE_LENGTH].num == 0))
            continue;
        const std::string name = entry_name(e);
        m.emplace(EntryKey{name, seen[name]++}, static_cast<int>(i));
    }
    return m;
}

std::string object_label(const EntryKey& key) {
    std::string who = "object \"" + plat::cp437_to_utf8(key.first) + "\"";
    if (key.second > 0) who += " #" + std::to_string(key.second + 1);
    return who;
}

const LbScanObject* object_of(const LbScan& s, int entry) {
    for (const LbScanObject& o : s.objects)
        if (o.entry == entry) return &o;
    return nullptr;
}

} // namespace

std::vector<std::string> twd_diff(const LbScan& a, const LbScan& b) {
    std::vector<std::string> out;
    diff_record("library", a.header, b.header, &out);
    for (std::size_t i = 0; i < std::max(a.attrs.size(), b.attrs.size()); ++i) {
        const std::string where = "attribute record " + std::to_string(i + 1);
        if (i >= a.attrs.size())
            out.push_back(where + ": only in B");
        else if (i >= b.attrs.size())
            out.push_back(where + ": only in A");
        else
            diff_record(where, a.attrs[i], b.attrs[i], &out);
    }
    const auto ea = live_entries(a), eb = live_entries(b);
    for (const auto& [key, ia] : ea) {
        const std::string who = object_label(key);
        const auto it = eb.find(key);
        if (it == eb.end()) {
            out.push_back(who + ": only in A");
            continue;
        }
        diff_record(who + " entry", a.entries[ia], b.entries[it->second], &out);
        const LbScanObject* oa = object_of(a, ia);
        const LbScanObject* ob = object_of(b, it->second);
        const std::size_t na = oa ? oa->records.size() : 0, nb = ob ? ob->records.size() : 0;
        for (std::size_t r = 0; r < std::max(na, nb); ++r) {
            const std::string where = who + " record " + std::to_string(r + 1);
            if (r >= na)
                out.push_back(where + ": " + rec_label(ob->records[r]) + " only in B");
            else if (r >= nb)
                out.push_back(where + ": " + rec_label(oa->records[r]) + " only in A");
            else
                diff_record(where, oa->records[r], ob->records[r], &out);
        }
    }
    for (const auto& [key, ib] : eb)
        if (!ea.count(key)) out.push_back(object_label(key) + ": only in B");
    return out;
}
