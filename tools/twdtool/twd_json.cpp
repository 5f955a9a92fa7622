/*
 * Turns a scanned library into a JSON document, builds a library from such a document, and lists
 * the differences between two scans. All three go through lb_walk, which passes a record's fields
 * from a source to a sink: JsonOut and TextOut show the fields, JsonIn supplies them from JSON.
 * Whatever the dump cannot show as text or number it shows as hex, and the build takes the same
 * shapes back, so the two sides must change together. A failed build gives a message and a JSON
 * pointer, which twd_json_offset turns into a place in the JSON text.
 */
#include "tools/twdtool/twd_json.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <map>
#include <utility>

#include "kit/library/byteorder.h"
#include "kit/library/library.h"
#include "kit/library/libwrite.h"
#include "kit/platform/cp437.h"

using Json = nlohmann::ordered_json;

namespace {

std::string hex(const std::string& bytes) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    out.reserve(bytes.size() * 2);
    // unsigned char keeps c >> 4 within 0 to 15: byte 0xA7 gives digits 10 and 7, "a7", where a
    // negative char would index before the table.
    for (unsigned char c : bytes) {
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

// Takes digits of either case, two to a byte: "1F" gives 1, then 1 * 16 + 15 = 31. An odd length
// is refused before *out is touched, a bad digit only after the bytes ahead of it are stored, so
// *out counts only on true. Empty text gives no bytes and true.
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

// UTF-8 of code page 437 text, when it survives the trip back.
bool readable(const std::string& text, std::string* utf8) {
    std::string back;
    *utf8 = plat::cp437_to_utf8(text);
    // Text that would come back as other bytes must not be shown as text, or a build from the dump
    // would store something else. *utf8 is set even when this is false.
    return plat::utf8_to_cp437(*utf8, &back) && back == text;
}

std::string as_string(LbBytes b) {
    return {reinterpret_cast<const char*>(b.data()), b.size()};
}

// A counted string that is plain text and one NUL, as UTF-8. False: show its stored bytes.
bool counted_text(const std::string& stored, std::string* utf8) {
    std::string text;
    return lb_plain_text(LbValue{0, stored}, &text) && readable(text, utf8);
}

// A raw field that holds text followed by padding: the text as UTF-8 and `padding` the rest
// of the field, empty when it is all NUL. False: show the bytes as hex.
bool padded_text(const LbScanRecord& r, int i, const LbField& f, const std::string& bytes,
                 std::string* utf8, std::string* padding) {
    // Take a field of 8 bytes with a text length of 2: AB and six NULs gives the text AB and no
    // padding, while AB followed by bytes that are not all NUL gives AB and those six bytes as
    // padding, so that a build can restore them.
    padding->clear();
    std::string text;
    const LbValue v{0, bytes};
    if (!f.padded_text) return false;
    const std::size_t len = lb_scan_text_length(r, i);
    if (!lb_padded_text(v, len, &text) || !readable(text, utf8)) return false;
    const std::string rest = bytes.substr(len);
    if (rest.find_first_not_of('\0') == std::string::npos) return true;
    *padding = rest;
    return !text.empty();
}

// A decoded record's fields as JSON, by name.
class JsonOut final : public LbSink {
  public:
    // Keeps a reference to the record, which must outlive the sink: raw() asks it for the length
    // of a field's text.
    explicit JsonOut(const LbScanRecord& r) : r_(r), fields_(Json::object()) {}
    int num(int, const LbField& f, const LbForm&, std::int64_t v) override {
        fields_[f.name] = v;
        return LB_OK;
    }
    int text(int, const LbField& f, LbBytes stored) override {
        std::string utf8;
        if (counted_text(as_string(stored), &utf8))
            fields_[f.name] = utf8;
        else
            fields_[f.name] = Json{{"stored", hex(as_string(stored))}};
        return LB_OK;
    }
    // Writes one of three shapes: a bare hex string, an object with "text" when NULs fill the
    // rest, or one with "text" and "padding". JsonIn::raw reads these three and tells them apart
    // by type and key.
    int raw(int i, const LbField& f, LbBytes bytes) override {
        std::string utf8, padding;
        if (!padded_text(r_, i, f, as_string(bytes), &utf8, &padding))
            fields_[f.name] = hex(as_string(bytes));
        else if (padding.empty())
            fields_[f.name] = Json{{"text", utf8}};
        else
            fields_[f.name] = Json{{"text", utf8}, {"padding", hex(padding)}};
        return LB_OK;
    }
    Json take() { return std::move(fields_); }

  private:
    const LbScanRecord& r_;
    Json fields_;
};

// The same fields as one line of text each, for diff.
class TextOut final : public LbSink {
  public:
    explicit TextOut(const LbScanRecord& r) : r_(r) {}
    int num(int, const LbField&, const LbForm&, std::int64_t v) override {
        texts.push_back(std::to_string(v));
        return LB_OK;
    }
    int text(int, const LbField&, LbBytes stored) override {
        std::string utf8;
        texts.push_back(counted_text(as_string(stored), &utf8)
                            ? "\"" + utf8 + "\""
                            : "stored " + hex(as_string(stored)));
        return LB_OK;
    }
    int raw(int i, const LbField& f, LbBytes bytes) override {
        std::string utf8, padding;
        if (!padded_text(r_, i, f, as_string(bytes), &utf8, &padding))
            texts.push_back(hex(as_string(bytes)));
        else
            texts.push_back("\"" + utf8 + "\"" +
                            (padding.empty() ? "" : " padding " + hex(padding)));
        return LB_OK;
    }
    // diff_record looks texts up by field number, so each callback must add exactly one, in the
    // descriptor's order.
    std::vector<std::string> texts;

  private:
    const LbScanRecord& r_;
};

Json record_json(const LbScanRecord& r) {
    Json j;
    j["offset"] = r.offset;
    j["kind"] = r.kind;
    // A record without a descriptor is written whole as hex. The build then takes its kind from
    // the first two of these bytes, so the "kind" above is for the reader only.
    if (!r.desc) {
        j["raw"] = hex(r.raw);
        return j;
    }
    j["type"] = r.desc->name;
    // Written only when it differs from the size the fields decode to, say 44 stored against 40
    // decoded; otherwise the key is left out.
    if (r.length != lb_scan_decoded_size(r)) j["length"] = r.length;
    std::vector<LbValue> values = r.values;
    LbValueFields in(&values);
    JsonOut out(r);
    lb_walk(r.desc, in, out);
    j["fields"] = out.take();
    return j;
}

// ---- build ------------------------------------------------------------------------------

// Where a build failed: the message and the JSON pointer of the value at fault.
struct Fault {
    std::string* error;
    std::string* pointer;
    // Sets the message, and the pointer if the caller asked for one, and returns false, so that a
    // failed check can end with return f.at(...).
    bool at(const std::string& path, std::string text) {
        *error = std::move(text);
        if (pointer) *pointer = path;
        return false;
    }
};

bool get_offset(const Json& j, LbElement* e, Fault& f, const std::string& path) {
    // A missing offset is no error and leaves e->offset as it was. Testing contains() first
    // matters here and below: on a const Json, operator[] with a missing key is undefined
    // behaviour.
    if (!j.contains("offset")) return true;
    if (!j["offset"].is_number_integer() || j["offset"].get<std::int64_t>() < 0 ||
        j["offset"].get<std::int64_t>() > INT32_MAX)
        return f.at(path + "/offset", "bad offset");
    e->offset = j["offset"].get<std::int64_t>();
    return true;
}

// The fields of one JSON record as a source of values: a field left out is blank.
class JsonIn final : public LbSource {
  public:
    explicit JsonIn(const Json& fields) : fields_(fields) {}
    int num(int, const LbField& f, const LbForm&, std::int64_t* v) override {
        const Json* j = given(f);
        if (!j) {
            *v = 0;
            return LB_OK;
        }
        if (!j->is_number_integer()) return bad("expected an integer");
        *v = j->get<std::int64_t>();
        return LB_OK;
    }
    // A field left out becomes a lone NUL and a string gets its NUL added here, but "stored" bytes
    // go in exactly as given, with nothing added.
    int text(int, const LbField& f, LbBytes* stored) override {
        const Json* j = given(f);
        if (!j) {
            buf_.assign(1, '\0');
        } else if (j->is_string()) {
            if (!plat::utf8_to_cp437(j->get<std::string>(), &buf_))
                return bad("a character has no code page 437 form");
            if (buf_.find('\0') != std::string::npos) return bad("text contains a NUL");
            buf_ += '\0';
        } else if (j->is_object() && j->contains("stored") && (*j)["stored"].is_string()) {
            if (!unhex((*j)["stored"].get<std::string>(), &buf_))
                return bad("stored bytes are not hex");
        } else {
            return bad("expected a text or {\"stored\": hex}");
        }
        // The width counts the NUL: a field of 11 takes 10 characters plus the NUL, while 11
        // characters make 12 bytes and are refused.
        if (buf_.size() > f.width)
            return bad("text longer than the field (" + std::to_string(f.width) +
                       " bytes with its NUL)");
        *stored = view();
        return LB_OK;
    }
    int raw(int, const LbField& f, LbBytes* bytes) override {
        const Json* j = given(f);
        if (!j) {
            buf_.assign(f.width, '\0');
        } else if (j->is_object() && j->contains("text") && (*j)["text"].is_string()) {
            // Text, then the padding as hex, or NULs up to the field's width.
            if (!plat::utf8_to_cp437((*j)["text"].get<std::string>(), &buf_))
                return bad("a character has no code page 437 form");
            // Given padding is appended as it stands and must bring the field to its exact width.
            // Without it, AB in a field of 8 gets six NULs. Text that is too long passes through
            // here and fails the width check below.
            if (j->contains("padding")) {
                std::string padding;
                if (!(*j)["padding"].is_string() ||
                    !unhex((*j)["padding"].get<std::string>(), &padding))
                    return bad("padding bytes are not hex");
                buf_ += padding;
            } else if (buf_.size() < f.width) {
                buf_.resize(f.width, '\0');
            }
        } else if (!j->is_string() || !unhex(j->get<std::string>(), &buf_)) {
            return bad("expected hex bytes or {\"text\": text}");
        }
        if (buf_.size() != f.width) return bad("expected " + std::to_string(f.width) + " bytes");
        *bytes = view();
        return LB_OK;
    }
    const std::string& why() const { return why_; }

  private:
    const Json* given(const LbField& f) const {
        const auto it = fields_.find(f.name);
        return it == fields_.end() ? nullptr : &*it;
    }
    int bad(std::string why) {
        why_ = std::move(why);
        return LB_E_BADREC;
    }
    // The view points into buf_, which the next text() or raw() call overwrites, so whatever
    // receives it must use or copy the bytes before then.
    LbBytes view() const {
        return {reinterpret_cast<const std::uint8_t*>(buf_.data()), buf_.size()};
    }
    const Json& fields_;
    std::string buf_;
    std::string why_;
};

// A record element from JSON at `path`; `kind` is the default for sections of one kind.
// `where` starts the message ("object 0 record 3").
bool parse_record(const Json& j, int edition, int kind, LbElement* e, Fault& f,
                  const std::string& path, const std::string& where) {
    const std::string at = where + ": ";
    if (!j.is_object()) return f.at(path, at + "a record must be a JSON object");
    // get_offset does not know which record it reads, so its message gets the prefix here; the
    // pointer it set is kept.
    if (!get_offset(j, e, f, path)) {
        *f.error = at + *f.error;
        return false;
    }
    LbScanRecord& r = e->rec;
    // Raw bytes take the place of the fields: "kind", "fields" and "length" are not looked at, and
    // the kind is read from the first two bytes, low byte first, so 05 00 is 5 and ff ff is -1.
    if (j.contains("raw")) {
        if (!j["raw"].is_string() || !unhex(j["raw"].get<std::string>(), &r.raw) ||
            r.raw.size() < 6)
            return f.at(path + "/raw", at + "raw record: expected at least 6 hex bytes");
        r.kind =
            static_cast<std::int16_t>(lb_le16(reinterpret_cast<const std::uint8_t*>(r.raw.data())));
        return true;
    }
    if (j.contains("kind")) {
        if (!j["kind"].is_number_integer()) return f.at(path + "/kind", at + "bad record kind");
        kind = j["kind"].get<int>();
    }
    r.kind = static_cast<std::int16_t>(kind);
    r.desc = lb_desc(edition, kind);
    if (!r.desc) return f.at(path, at + "unknown record kind " + std::to_string(kind));
    const Json fields = j.value("fields", Json::object());
    if (!fields.is_object()) return f.at(path + "/fields", at + "\"fields\" must be an object");
    // Marks by field number which fields the JSON names, so a field left out can be told from one
    // given as 0. A name the descriptor lacks must be refused here: JsonIn looks up only known
    // names and would pass over a misspelt one.
    e->given.assign(static_cast<std::size_t>(r.desc->nfields), false);
    for (const auto& item : fields.items()) {
        const int i = lb_fieldno(r.desc, item.key());
        if (i < 0)
            return f.at(path + "/fields",
                        at + "record kind " + std::to_string(kind) + " has no field " + item.key());
        e->given[i] = true;
    }
    JsonIn in(fields);
    LbValueFields out(&r.values);
    int field = 0;
    if (lb_walk(r.desc, in, out, &field) != LB_OK)
        return f.at(path + "/fields/" + r.desc->fields[field].name,
                    at + "field " + r.desc->fields[field].name + ": " + in.why());
    // Values the stored form cannot hold are refused here, where their place is known.
    std::vector<LbValue> values = r.values;
    LbValueFields check(&values);
    LbStoredWriter count(nullptr);
    if (lb_walk(r.desc, check, count, &field) != LB_OK)
        return f.at(path + "/fields/" + r.desc->fields[field].name,
                    at + "field " + r.desc->fields[field].name + ": " + count.why());
    if (j.contains("length")) {
        if (!j["length"].is_number_integer())
            return f.at(path + "/length", at + "bad record length");
        r.length = j["length"].get<std::int32_t>();
        e->length_given = true;
    }
    return true;
}

} // namespace

Json twd_dump(const LbScan& scan) {
    // ordered_json keeps the keys in the order they are set here. The build reads none of
    // "twdtool", "version" and "size"; it takes the version from the header's fields.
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
        obj["name"] = plat::cp437_to_utf8(lb_scan_entry_name(scan.entries[o.entry]));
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

bool twd_build(const Json& doc, std::string* bytes, std::string* error, std::string* pointer) {
    Fault f{error, pointer};
    // Stays empty when the fault has no single value to point at, as when lb_write_library fails;
    // twd_json_offset takes an empty pointer to mean the start of the document.
    if (pointer) pointer->clear();
    if (!doc.is_object() || !doc.contains("header")) return f.at("", "the JSON has no \"header\"");
    const Json& hj = doc["header"];
    // The edition follows the header's version bytes.
    int major = 2, minor = 2;
    // The edition picks the descriptors, so it must be known before the first record is parsed.
    // Each number falls back on its own: version_major 3 alone gives lb_edition_of(3, 2).
    if (hj.is_object() && hj.contains("fields") && hj["fields"].is_object()) {
        const Json& fj = hj["fields"];
        if (fj.contains("version_major") && fj["version_major"].is_number_integer())
            major = fj["version_major"].get<int>();
        if (fj.contains("version_minor") && fj["version_minor"].is_number_integer())
            minor = fj["version_minor"].get<int>();
    }
    const int ed = lb_edition_of(major, minor);

    LbLibrarySpec spec;
    LbElement& header = spec.header;
    if (!parse_record(hj, ed, LB_K_HEADER, &header, f, "/header", "header")) return false;
    if (header.rec.desc && header.rec.kind != LB_K_HEADER)
        return f.at("/header", "header: the header must be of kind -1");
    // JsonIn made a version field that was left out 0; this puts in the number the edition was
    // chosen by, so that the stored version agrees with the records' layout.
    if (header.rec.desc && !header.has(LB_H_MAJOR)) header.rec.values[LB_H_MAJOR].num = major;
    if (header.rec.desc && !header.has(LB_H_MINOR)) header.rec.values[LB_H_MINOR].num = minor;

    const Json objs = doc.value("objects", Json::array());
    // The default here is null, not an empty array, to tell a missing directory, which gets one
    // entry for each object, from an empty one, which gets none.
    const Json dir = doc.value("directory", Json());
    if (!objs.is_array()) return f.at("/objects", "\"objects\" must be an array");
    if (dir.is_array()) {
        for (std::size_t i = 0; i < dir.size(); ++i) {
            LbElement e;
            const std::string n = std::to_string(i);
            if (!parse_record(dir[i], ed, LB_K_ENTRY, &e, f, "/directory/" + n,
                              "directory entry " + n))
                return false;
            spec.entries.push_back(std::move(e));
        }
    } else if (!dir.is_null()) {
        return f.at("/directory", "\"directory\" must be an array");
    } else {
        for (std::size_t i = 0; i < objs.size(); ++i) // one entry per object
            spec.entries.push_back(lb_element(ed, LB_K_ENTRY));
    }
    const Json aj = doc.value(
        "attributes", Json::array({Json{{"kind", LB_K_ATTR_TABLE}}, Json{{"kind", LB_K_ATTR_TABLE}},
                                   Json{{"kind", LB_K_ATTR_SLOTS}}}));
    if (!aj.is_array()) return f.at("/attributes", "\"attributes\" must be an array");
    for (std::size_t i = 0; i < aj.size(); ++i) {
        LbElement e;
        const std::string n = std::to_string(i);
        // The kind follows from the position: records 0 and 1 default to the attribute table,
        // later ones to the slots, unless the record names its own kind.
        if (!parse_record(aj[i], ed, i < 2 ? LB_K_ATTR_TABLE : LB_K_ATTR_SLOTS, &e, f,
                          "/attributes/" + n, "attribute record " + n))
            return false;
        spec.attrs.push_back(std::move(e));
    }
    for (std::size_t i = 0; i < objs.size(); ++i) {
        const Json& o = objs[i];
        const std::string where = "object " + std::to_string(i);
        const std::string path = "/objects/" + std::to_string(i);
        if (!o.is_object()) return f.at(path, where + ": must be a JSON object");
        LbObjectSpec obj;
        if (o.contains("entry")) {
            if (!o["entry"].is_number_integer() || o["entry"].get<int>() < 0)
                return f.at(path + "/entry", where + ": bad entry index");
            obj.entry = o["entry"].get<int>();
        }
        if (o.contains("name") && (!o["name"].is_string() ||
                                   !plat::utf8_to_cp437(o["name"].get<std::string>(), &obj.name)))
            return f.at(path + "/name", where + ": bad name");
        const Json rj = o.value("records", Json::array());
        if (!rj.is_array())
            return f.at(path + "/records", where + ": \"records\" must be an array");
        for (std::size_t k = 0; k < rj.size(); ++k) {
            LbElement e;
            const std::string n = std::to_string(k);
            if (!parse_record(rj[k], ed, 0, &e, f, path + "/records/" + n, where + " record " + n))
                return false;
            obj.records.push_back(std::move(e));
        }
        spec.objects.push_back(std::move(obj));
    }
    const Json gj = doc.value("gaps", Json::array());
    if (!gj.is_array()) return f.at("/gaps", "\"gaps\" must be an array");
    for (std::size_t i = 0; i < gj.size(); ++i) {
        const Json& g = gj[i];
        LbElement e;
        e.is_gap = true;
        const std::string path = "/gaps/" + std::to_string(i);
        // The order of the tests matters, as each guards the access after it. If get_offset fails,
        // its message and pointer are replaced by the ones below, which speak of the gap as a
        // whole.
        if (!g.is_object() || !get_offset(g, &e, f, path) || !g.contains("hex") ||
            !g["hex"].is_string() || !unhex(g["hex"].get<std::string>(), &e.bytes))
            return f.at(path, "gap: expected {\"offset\": n, \"hex\": bytes}");
        spec.gaps.push_back(std::move(e));
    }
    return lb_write_library(std::move(spec), bytes, error);
}

namespace {

void skip_space(const std::string& t, std::size_t& i) {
    while (i < t.size() && (t[i] == ' ' || t[i] == '\t' || t[i] == '\n' || t[i] == '\r'))
        ++i;
}

// Moves past the string that starts at t[i]; its text (still escaped) in *raw.
bool skip_string(const std::string& t, std::size_t& i, std::string* raw = nullptr) {
    const std::size_t start = i++;
    // A backslash takes the next character with it, so an escaped quote does not end the string.
    // This can step one past the end of a cut-off text, hence the >= below. *raw keeps both
    // quotes, so that it parses as JSON by itself.
    while (i < t.size() && t[i] != '"')
        i += t[i] == '\\' ? 2 : 1;
    if (i >= t.size()) return false;
    ++i;
    if (raw) *raw = t.substr(start, i - start);
    return true;
}

// Moves past the value that starts at t[i], without recursion.
bool skip_value(const std::string& t, std::size_t& i) {
    // Counts the open brackets. A number, word or string leaves it at 0 and ends the loop after
    // one pass; [1,{"a":2}] goes 1, 2, 1, 0 and ends just past the last bracket.
    int depth = 0;
    do {
        skip_space(t, i);
        if (i >= t.size()) return false;
        const char c = t[i];
        if (c == '"') {
            if (!skip_string(t, i)) return false;
        } else if (c == '{' || c == '[') {
            ++depth;
            ++i;
        } else if (c == '}' || c == ']') {
            --depth;
            ++i;
        } else if (c == ',' || c == ':') {
            ++i;
        } else {
            while (i < t.size() && !std::strchr(",:]}[{\" \t\r\n", t[i]))
                ++i;
        }
    } while (depth > 0);
    return true;
}

} // namespace

// Follows the pointer one segment at a time through the raw text, since the parsed JSON is not
// asked for positions. For {"a": [10, 20]} and /a/1 the key puts i at 5, the bracket is found at
// 6, skipping 10 and its comma gives 10, and the blank is passed to return 11, the start of 20. A
// key that is not there gives npos.
std::size_t twd_json_offset(const std::string& text, const std::string& pointer) {
    std::size_t i = 0;
    std::size_t from = pointer.empty() ? std::string::npos : 1;
    while (from != std::string::npos) {
        const std::size_t slash = pointer.find('/', from);
        const std::string part =
            pointer.substr(from, slash == std::string::npos ? std::string::npos : slash - from);
        from = slash == std::string::npos ? std::string::npos : slash + 1;
        skip_space(text, i);
        if (i >= text.size()) return std::string::npos;
        if (text[i] == '{') {
            ++i;
            for (;;) {
                skip_space(text, i);
                std::string raw;
                if (i >= text.size() || text[i] != '"' || !skip_string(text, i, &raw))
                    return std::string::npos;
                // Parsing decodes escapes in the key. With exceptions off, a bad key gives a
                // discarded value, which is no string and so matches nothing.
                const Json key = Json::parse(raw, nullptr, false);
                skip_space(text, i);
                if (i >= text.size() || text[i] != ':') return std::string::npos;
                ++i;
                if (key.is_string() && key.get<std::string>() == part) break;
                if (!skip_value(text, i)) return std::string::npos;
                skip_space(text, i);
                if (i >= text.size() || text[i] != ',') return std::string::npos;
                ++i;
            }
        } else if (text[i] == '[') {
            ++i;
            const std::size_t index = std::strtoul(part.c_str(), nullptr, 10);
            for (std::size_t k = 0; k < index; ++k) {
                if (!skip_value(text, i)) return std::string::npos;
                skip_space(text, i);
                if (i >= text.size() || text[i] != ',') return std::string::npos;
                ++i;
            }
        } else {
            return std::string::npos;
        }
    }
    skip_space(text, i);
    return i < text.size() ? i : std::string::npos;
}

// ---- diff -------------------------------------------------------------------------------

namespace {

std::vector<std::string> field_texts(const LbScanRecord& r) {
    std::vector<LbValue> values = r.values;
    LbValueFields in(&values);
    TextOut out(r);
    lb_walk(r.desc, in, out);
    return out.texts;
}

std::string rec_label(const LbScanRecord& r) {
    // A record kept raw has no descriptor, so its name is looked up in LB_ED305; this serves the
    // label alone, and nothing is decoded with it.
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
    // Without descriptors on both sides there are no fields to match. Two raw records are compared
    // by their bytes; a raw one against a decoded one counts as different in any case.
    if (!a.desc || !b.desc) {
        if (a.desc || b.desc || a.raw != b.raw)
            out->push_back(where + " " + rec_label(a) + ": stored bytes differ");
        return;
    }
    const std::string at = where + " " + rec_label(a) + ": ";
    const std::vector<std::string> ta = field_texts(a), tb = field_texts(b);
    for (int i = 0; i < a.desc->nfields; ++i) {
        const LbField& f = a.desc->fields[i];
        // Matched by name, as the two descriptors may differ and a field may have another number
        // in B: text i of A goes with text k of B.
        const int k = lb_fieldno(b.desc, f.name);
        if (k < 0) {
            out->push_back(at + f.name + ": only in A (" + ta[i] + ")");
            continue;
        }
        if (ta[i] != tb[k]) out->push_back(at + f.name + ": " + ta[i] + " -> " + tb[k]);
    }
    for (int k = 0; k < b.desc->nfields; ++k) {
        const LbField& f = b.desc->fields[k];
        if (lb_fieldno(a.desc, f.name) < 0)
            out->push_back(at + f.name + ": only in B (" + tb[k] + ")");
    }
    // Compares how far each length is from its decoded size, so a length that moved only because
    // the fields did is not reported again. 40 stored of 40 decoded against 44 of 44 is silent; 40
    // of 40 against 42 of 40 is reported.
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
        if (!lb_scan_entry_live(e)) continue;
        const std::string name = lb_scan_entry_name(e);
        // seen[name] starts at 0, so two live entries named X get the keys X,0 and X,1. The value
        // is the entry's index in the directory.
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

// An empty result means no difference in the header, the attribute records, the live entries and
// their objects' records. Gaps, entries that are not live, record offsets and the file size are
// not compared.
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
    // Entries pair up by name and occurrence, not by index, so a new place in the directory is not
    // in itself a difference, unless entries of the same name changed places. The map's order
    // sorts the lines by name.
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
        // Records pair by position: one inserted near the front is compared with its successor,
        // which can make those after it differ too, and the last one shows as only in B.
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
