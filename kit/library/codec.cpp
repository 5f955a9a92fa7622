/*
 * Moves records between stored bytes, a host-layout memory buffer and neutral values by pairing a
 * source with a sink. A walk takes the descriptor's fields in order, looks up each coding's form
 * and asks the source for the value, handing it to the sink only if that succeeded. The first
 * status other than LB_OK ends the walk, and fields already delivered stay in the sink unless the
 * caller undoes them. Integers pass between the two sides as 64-bit values, so host byte order
 * matters only to the memory-record class.
 */
#include "kit/library/codec.h"

#include <cstring>

#include "kit/library/byteorder.h"
#include "kit/library/library.h"

namespace {

// Indexed by LbCoding.
constexpr LbForm forms[] = {
    {LbShape::integer, 1, false, 0, 255, "0..255"},                // LB_BYTE
    {LbShape::integer, 2, true, -32768, 65535, "-32768..65535"},   // LB_INT16
    {LbShape::integer, 4, true, INT32_MIN, UINT32_MAX, "32 bits"}, // LB_INT32
    {LbShape::integer, 2, false, -32768, 65535, "-32768..65535"},  // LB_WORD
    {LbShape::text, 0, false, 0, 0, ""},                           // LB_TEXT
    {LbShape::raw, 0, false, 0, 0, ""},                            // LB_RAW
};

// The value of a stored (least significant byte first) integer image.
std::int64_t value_of(const std::uint8_t* file, const LbForm& form) {
    // Folding from the highest index down makes the last stored byte the most significant: 34 12
    // gives 0x12, then 0x1234.
    std::uint32_t u = 0;
    for (int k = form.size - 1; k >= 0; --k)
        u = u << 8 | file[k];
    // The same bytes differ by signedness: FF FF is 65535 when unsigned, while the cast through
    // int16_t below extends the sign and gives -1.
    if (!form.is_signed) return u;
    if (form.size == 2) return static_cast<std::int16_t>(u);
    if (form.size == 4) return static_cast<std::int32_t>(u);
    return static_cast<std::int8_t>(u);
}

// Keeps the low form.size bytes of v and checks no range. In two bytes, -2 and 65534 both become
// FE FF.
void image_of(std::int64_t v, const LbForm& form, std::uint8_t* file) {
    const auto u = static_cast<std::uint32_t>(v);
    for (int k = 0; k < form.size; ++k)
        file[k] = static_cast<std::uint8_t>(u >> (8 * k));
}

// Host image <-> file image of a stored integer (single bytes are the same in both).
void convert(const std::uint8_t* in, std::uint8_t* out, int size) {
    if (size == 2)
        lb_conv16(in, out);
    else if (size == 4)
        lb_conv32(in, out);
    else
        std::memcpy(out, in, static_cast<std::size_t>(size));
}

} // namespace

const LbForm& lb_form(int coding) {
    // The fallback means a walk has a form for whatever coding a descriptor holds, and moves such
    // a field as f.width unchanged bytes.
    if (coding < 0 || coding >= static_cast<int>(std::size(forms))) return forms[LB_RAW];
    return forms[coding];
}

namespace {

// The walk, for any source and sink: instantiated with final classes, the calls are direct.
template <class Src, class Dst> int walk(const LbDesc* desc, Src& src, Dst& dst, int* stopped) {
    for (int i = 0; i < desc->nfields; ++i) {
        const LbField& f = desc->fields[i];
        const LbForm& form = lb_form(f.coding);
        int st = LB_OK;
        switch (form.shape) {
        case LbShape::integer: {
            std::int64_t v = 0;
            st = src.num(i, f, form, &v);
            if (st == LB_OK) st = dst.num(i, f, form, v);
            break;
        }
        case LbShape::text: {
            LbBytes b;
            st = src.text(i, f, &b);
            // The view may point into storage the source reuses, so the sink has to consume it
            // before the next field is fetched.
            if (st == LB_OK) st = dst.text(i, f, b);
            break;
        }
        case LbShape::raw: {
            LbBytes b;
            st = src.raw(i, f, &b);
            if (st == LB_OK) st = dst.raw(i, f, b);
            break;
        }
        }
        if (st != LB_OK) {
            // Written only on failure, so a caller must look at the status before using it.
            if (stopped) *stopped = i;
            return st;
        }
    }
    return LB_OK;
}

} // namespace

int lb_walk(const LbDesc* desc, LbSource& src, LbSink& dst, int* stopped) {
    return walk(desc, src, dst, stopped);
}

// ---- Stored form ---------------------------------------------------------------------------

int LbStoredReader::num(int, const LbField&, const LbForm& form, std::int64_t* v) {
    const std::uint8_t* file = nullptr;
    const int st = take(form.size, &file);
    if (st == LB_OK) *v = value_of(file, form);
    return st;
}

int LbStoredReader::text(int, const LbField& f, LbBytes* stored) {
    const std::uint8_t* file = nullptr;
    int st = take(2, &file);
    if (st != LB_OK) return st;
    const std::uint16_t count = lb_le16(file);
    // A count equal to the width is accepted. On a larger one only the two count bytes have been
    // taken.
    if (count > f.width) return LB_E_TOOLONG;
    st = take(count, &file);
    *stored = LbBytes(file, count);
    return st;
}

int LbStoredReader::raw(int, const LbField& f, LbBytes* bytes) {
    const std::uint8_t* file = nullptr;
    const int st = take(f.width, &file);
    *bytes = LbBytes(file, f.width);
    return st;
}

int LbMemoryReader::take(std::size_t n, const std::uint8_t** bytes) {
    // Comparing with what remains leaves the position and the output pointer untouched on failure.
    // At position 6 with limit 8, two bytes can be taken but three give LB_E_EOF.
    if (limit_ - pos_ < static_cast<std::int64_t>(n)) return LB_E_EOF;
    *bytes = data_ + pos_;
    pos_ += static_cast<std::int64_t>(n);
    return LB_OK;
}

void LbStoredWriter::put(const void* p, std::size_t n) {
    // With neither room_ nor out_ set, nothing is stored and only size_ grows. In the room_ case
    // size_ is also the write offset, so it advances after the copy.
    if (room_)
        std::memcpy(room_ + size_, p, n);
    else if (out_)
        out_->append(static_cast<const char*>(p), n);
    size_ += static_cast<std::int64_t>(n);
}

int LbStoredWriter::num(int, const LbField&, const LbForm& form, std::int64_t v) {
    // The two-byte forms accept both signed and unsigned spellings: -1 and 65535 are each stored
    // as FF FF, while -32769 and 65536 are refused.
    if (v < form.min || v > form.max) {
        why_ = std::string("value outside ") + form.range;
        return LB_E_TOOLONG;
    }
    if (room_) { // straight into the room: no copy of a few bytes through memcpy
        image_of(v, form, room_ + size_);
        size_ += form.size;
        return LB_OK;
    }
    std::uint8_t file[4];
    image_of(v, form, file);
    put(file, form.size);
    return LB_OK;
}

int LbStoredWriter::text(int, const LbField& f, LbBytes stored) {
    if (stored.size() > f.width) {
        why_ = "text longer than the field";
        return LB_E_TOOLONG;
    }
    std::uint8_t count[2];
    lb_put_le16(count, static_cast<std::uint32_t>(stored.size()));
    put(count, 2);
    put(stored.data(), stored.size());
    return LB_OK;
}

int LbStoredWriter::raw(int, const LbField& f, LbBytes bytes) {
    // Raw fields carry no count and the reader takes exactly f.width bytes, so another length
    // would shift every field after this one.
    if (bytes.size() != f.width) {
        why_ = "raw bytes of the wrong width";
        return LB_E_TOOLONG;
    }
    put(bytes.data(), bytes.size());
    return LB_OK;
}

// ---- In-memory record ----------------------------------------------------------------------

int LbMemFields::num(int, const LbField& f, const LbForm& form, std::int64_t* v) {
    std::uint8_t file[4];
    // Going through the file image lets value_of apply the same sign rules as for stored data.
    convert(rec_ + f.offset, file, form.size);
    *v = value_of(file, form);
    return LB_OK;
}

int LbMemFields::text(int, const LbField& f, LbBytes* stored) {
    const std::uint8_t* p = rec_ + f.offset;
    // The view includes the NUL, which must lie inside the width: in a field of width 3, "AB"
    // yields three bytes and "ABC" fails.
    const std::size_t len = ::strnlen(reinterpret_cast<const char*>(p), f.width);
    if (len >= f.width) return LB_E_TOOLONG; // no room for its NUL
    *stored = LbBytes(p, len + 1);
    return LB_OK;
}

int LbMemFields::raw(int, const LbField& f, LbBytes* bytes) {
    *bytes = LbBytes(rec_ + f.offset, f.width);
    return LB_OK;
}

int LbMemFields::num(int, const LbField& f, const LbForm& form, std::int64_t v) {
    std::uint8_t file[4];
    image_of(v, form, file);
    convert(file, rec_ + f.offset, form.size);
    return LB_OK;
}

int LbMemFields::text(int, const LbField& f, LbBytes stored) {
    if (stored.size() > f.width) return LB_E_TOOLONG;
    std::uint8_t* p = rec_ + f.offset;
    // memmove permits a source that overlaps this field. An empty view may have a null pointer, so
    // it is not passed on.
    if (!stored.empty()) std::memmove(p, stored.data(), stored.size());
    // Zeroing the rest removes the tail of a longer earlier text.
    std::memset(p + stored.size(), 0, f.width - stored.size());
    return LB_OK;
}

int LbMemFields::raw(int, const LbField& f, LbBytes bytes) {
    if (bytes.size() != f.width) return LB_E_TOOLONG;
    std::memmove(rec_ + f.offset, bytes.data(), bytes.size());
    return LB_OK;
}

// ---- Whole records ------------------------------------------------------------------------

std::int64_t lb_stored_max(const LbDesc* desc) {
    std::int64_t n = 0;
    for (int i = 0; i < desc->nfields; ++i) {
        const LbField& f = desc->fields[i];
        const LbForm& form = lb_form(f.coding);
        // The 2 is the count stored before a text: a two-byte integer, a text of width 10 and a
        // raw field of width 4 add up to 2 + 12 + 4 = 18.
        n += form.shape == LbShape::integer ? form.size
             : form.shape == LbShape::text  ? 2 + f.width
                                            : f.width;
    }
    return n;
}

int lb_decode(const LbDesc* desc, const std::uint8_t* data, std::int64_t n, void* rec,
              std::int64_t* used) {
    LbMemoryReader in(data, 0, n);
    LbMemFields out(rec);
    const int st = walk(desc, in, out, nullptr);
    *used = in.pos();
    return st;
}

int lb_encode(const LbDesc* desc, const void* rec, std::string* out, std::int64_t* size) {
    LbMemFields in(const_cast<void*>(rec)); // only read
    const std::size_t before = out ? out->size() : 0;
    // Growing to the worst case first lets the writer store without checking for space. It must
    // precede the data() call below, since resizing can move the buffer.
    if (out) out->resize(before + static_cast<std::size_t>(lb_stored_max(desc)));
    LbStoredWriter to =
        LbStoredWriter::into(out ? reinterpret_cast<std::uint8_t*>(out->data()) + before : nullptr);
    const int st = walk(desc, in, to, nullptr);
    *size = to.size();
    // Cuts off the unused part, or everything added if the walk failed. With 100 bytes before, a
    // maximum of 18 and 11 written, the length goes 100, 118, 111.
    if (out) out->resize(st == LB_OK ? before + static_cast<std::size_t>(to.size()) : before);
    return st;
}

// ---- Decoded values ------------------------------------------------------------------------

LbValue& LbValueFields::at(int i) {
    // Grows on demand, so a vector shorter than the descriptor reads as 0 and empty bytes for the
    // missing fields. Growth can move the elements, which ends earlier views.
    if (static_cast<int>(values_->size()) <= i) values_->resize(static_cast<std::size_t>(i) + 1);
    return (*values_)[static_cast<std::size_t>(i)];
}

namespace {
// Borrows the string's storage, so the view lasts only while the string is neither changed nor
// moved.
LbBytes view(const std::string& s) {
    return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}
} // namespace

int LbValueFields::num(int i, const LbField&, const LbForm&, std::int64_t* v) {
    *v = at(i).num;
    return LB_OK;
}
int LbValueFields::text(int i, const LbField&, LbBytes* stored) {
    *stored = view(at(i).bytes);
    return LB_OK;
}
int LbValueFields::raw(int i, const LbField&, LbBytes* bytes) {
    *bytes = view(at(i).bytes);
    return LB_OK;
}
int LbValueFields::num(int i, const LbField&, const LbForm&, std::int64_t v) {
    // Replacing the whole value also drops bytes left from an earlier use of the vector.
    at(i) = LbValue{v, {}};
    return LB_OK;
}
int LbValueFields::text(int i, const LbField&, LbBytes stored) {
    at(i) = LbValue{0, std::string(reinterpret_cast<const char*>(stored.data()), stored.size())};
    return LB_OK;
}
int LbValueFields::raw(int i, const LbField&, LbBytes bytes) {
    at(i) = LbValue{0, std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size())};
    return LB_OK;
}

int LbBlankFields::num(int, const LbField&, const LbForm&, std::int64_t* v) {
    *v = 0;
    return LB_OK;
}
int LbBlankFields::text(int, const LbField&, LbBytes* stored) {
    // A lone NUL is what an empty text looks like after its count, and lb_plain_text accepts it as
    // "".
    zeros_.assign(1, 0);
    *stored = LbBytes(zeros_.data(), 1);
    return LB_OK;
}
int LbBlankFields::raw(int, const LbField& f, LbBytes* bytes) {
    zeros_.assign(f.width, 0);
    *bytes = LbBytes(zeros_.data(), f.width);
    return LB_OK;
}

std::vector<LbValue> lb_values_blank(const LbDesc* desc) {
    std::vector<LbValue> values;
    LbBlankFields blank;
    LbValueFields out(&values);
    // A null descriptor gives an empty vector. The status can be ignored because neither this
    // source nor this sink returns anything but LB_OK.
    if (desc) lb_walk(desc, blank, out);
    return values;
}

bool lb_values_of(const void* rec, const LbDesc* desc, std::vector<LbValue>* values) {
    // After a failure the vector holds just the fields before the one that failed.
    values->clear();
    LbMemFields in(const_cast<void*>(rec)); // read only: used as a source
    LbValueFields out(values);
    return lb_walk(desc, in, out) == LB_OK;
}

bool lb_values_store(const std::vector<LbValue>& values, const LbDesc* desc, void* rec) {
    // The copy is needed because a value source takes a mutable vector and may enlarge it.
    std::vector<LbValue> copy = values;
    LbValueFields in(&copy);
    LbMemFields out(rec);
    // When this is false, fields ahead of the failing one have already been written to rec.
    return lb_walk(desc, in, out) == LB_OK;
}

bool lb_plain_text(const LbValue& v, std::string* text) {
    if (v.bytes.empty() || v.bytes.back() != '\0') return false;
    const std::size_t len = v.bytes.size() - 1;
    // The final NUL must be the only one: "AB" plus one NUL gives "AB", plus two is refused. On
    // false, *text is unchanged.
    if (std::memchr(v.bytes.data(), 0, len)) return false;
    text->assign(v.bytes, 0, len);
    return true;
}

bool lb_padded_text(const LbValue& v, std::size_t length, std::string* text) {
    // The length test comes first because memchr reads that many bytes. Bytes past length are not
    // examined.
    if (length > v.bytes.size() || std::memchr(v.bytes.data(), 0, length)) return false;
    text->assign(v.bytes, 0, length);
    return true;
}
