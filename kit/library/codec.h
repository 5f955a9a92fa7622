// The one record codec: a walker over a record descriptor that moves every field, in stored
// order, from a source of field values to a sink. The stored form (the file image), the
// in-memory record (a byte buffer at the descriptor's offsets) and the decoded values that
// tools keep (LbValue) are each a source and a sink, so lb_read, lb_write, lb_size, lb_get,
// lb_set, the scanner and the tools' readers and writers share one definition of the codings:
// the form table below and lb_walk are the only places that tell the codings apart.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "kit/library/records.h"

// What a coding holds, and how its integers are stored.
enum class LbShape : std::uint8_t { integer, text, raw };
struct LbForm {
    LbShape shape;
    std::uint8_t size;     // stored bytes of an integer (0 for texts and raw fields)
    bool is_signed;        // a stored integer is read back as signed
    std::int64_t min, max; // the values an integer field can be stored with
    const char* range;     // the range in words, for messages
};
// The form of a coding (LbCoding); an unknown coding is treated as raw bytes.
const LbForm& lb_form(int coding);

// A field's value in neutral form: an integer, or the bytes of a text field as stored after
// its count (text and NUL, or whatever the file holds), or the bytes of a raw field.
struct LbValue {
    std::int64_t num = 0; // codings 0-3
    std::string bytes;    // coding 4: the stored bytes after the count; coding 5: the raw bytes
};

using LbBytes = std::span<const std::uint8_t>;

// Gives the value of field `i`. Each call returns LB_OK or a library status that ends the
// walk. A returned view stays valid until the next call.
class LbSource {
  public:
    virtual int num(int i, const LbField& f, const LbForm& form, std::int64_t* v) = 0;
    virtual int text(int i, const LbField& f, LbBytes* stored) = 0;
    virtual int raw(int i, const LbField& f, LbBytes* bytes) = 0;

  protected:
    ~LbSource() = default;
};

// Takes the value of field `i`; returns LB_OK or a library status that ends the walk.
class LbSink {
  public:
    virtual int num(int i, const LbField& f, const LbForm& form, std::int64_t v) = 0;
    virtual int text(int i, const LbField& f, LbBytes stored) = 0;
    virtual int raw(int i, const LbField& f, LbBytes bytes) = 0;

  protected:
    ~LbSink() = default;
};

// Moves every field of `desc` from `src` to `dst` in stored order. Returns LB_OK, or the
// first status a source or a sink gave, with *stopped (when given) the field it stopped at.
int lb_walk(const LbDesc* desc, LbSource& src, LbSink& dst, int* stopped = nullptr);

// ---- The stored form -----------------------------------------------------------------------

// Reads the stored form of fields from wherever `take` finds bytes. A counted string whose
// count exceeds the field's declared width gives LB_E_TOOLONG before its bytes are read.
class LbStoredReader : public LbSource {
  public:
    int num(int i, const LbField& f, const LbForm& form, std::int64_t* v) override;
    int text(int i, const LbField& f, LbBytes* stored) override;
    int raw(int i, const LbField& f, LbBytes* bytes) override;

  protected:
    ~LbStoredReader() = default;
    // The next n bytes, valid until the next call: LB_OK, or LB_E_EOF / LB_E_READ.
    virtual int take(std::size_t n, const std::uint8_t** bytes) = 0;
};

// Stored bytes from memory, data[pos..limit): LB_E_EOF when they run out.
class LbMemoryReader final : public LbStoredReader {
  public:
    LbMemoryReader(const std::uint8_t* data, std::int64_t pos, std::int64_t limit)
        : data_(data), pos_(pos), limit_(limit) {}
    std::int64_t pos() const { return pos_; }

  private:
    int take(std::size_t n, const std::uint8_t** bytes) override;
    const std::uint8_t* data_;
    std::int64_t pos_, limit_;
};

// Appends the stored form of fields to `out` (or only counts it when `out` is null). A value
// that its field cannot store gives LB_E_TOOLONG, and why() says what was wrong with it.
class LbStoredWriter final : public LbSink {
  public:
    explicit LbStoredWriter(std::string* out) : out_(out) {}
    // Stores into `room` (when not null), which holds lb_stored_max bytes of the descriptor
    // walked.
    static LbStoredWriter into(std::uint8_t* room) {
        LbStoredWriter w(nullptr);
        w.room_ = room;
        return w;
    }
    int num(int i, const LbField& f, const LbForm& form, std::int64_t v) override;
    int text(int i, const LbField& f, LbBytes stored) override;
    int raw(int i, const LbField& f, LbBytes bytes) override;
    std::int64_t size() const { return size_; } // bytes written or counted
    const std::string& why() const { return why_; }

  private:
    void put(const void* p, std::size_t n);
    std::string* out_;
    std::uint8_t* room_ = nullptr;
    std::int64_t size_ = 0;
    std::string why_;
};

// ---- The in-memory record ------------------------------------------------------------------

// A record buffer laid out by its descriptor: integers as host images (in the byte-order
// mode's layout), a text as NUL-terminated text in its field's width, raw fields as they are.
// As a source, a text that fills its field without a NUL gives LB_E_TOOLONG; as a sink, a
// text or raw value that does not fit its field gives LB_E_TOOLONG.
class LbMemFields final : public LbSource, public LbSink {
  public:
    explicit LbMemFields(void* rec) : rec_(static_cast<std::uint8_t*>(rec)) {}
    int num(int i, const LbField& f, const LbForm& form, std::int64_t* v) override;
    int text(int i, const LbField& f, LbBytes* stored) override;
    int raw(int i, const LbField& f, LbBytes* bytes) override;
    int num(int i, const LbField& f, const LbForm& form, std::int64_t v) override;
    int text(int i, const LbField& f, LbBytes stored) override;
    int raw(int i, const LbField& f, LbBytes bytes) override;

  private:
    std::uint8_t* rec_;
};

// ---- Whole records ------------------------------------------------------------------------

// The most bytes the stored fields of `desc` can take (every text at its field's width).
std::int64_t lb_stored_max(const LbDesc* desc);
// Decodes the stored fields of `desc` from data[0..n) into the in-memory record `rec`, with
// *used the bytes they took (up to where a failure stopped). The status is lb_walk's.
int lb_decode(const LbDesc* desc, const std::uint8_t* data, std::int64_t n, void* rec,
              std::int64_t* used);
// Appends the stored fields of the in-memory record `rec` to `out` (or only counts them when
// `out` is null); *size is the bytes they take. The status is lb_walk's; on a failure `out`
// holds what it held before.
int lb_encode(const LbDesc* desc, const void* rec, std::string* out, std::int64_t* size);

// ---- Decoded values ------------------------------------------------------------------------

// Values in descriptor order (the sink sizes the vector to the descriptor's field count).
class LbValueFields final : public LbSource, public LbSink {
  public:
    explicit LbValueFields(std::vector<LbValue>* values) : values_(values) {}
    int num(int i, const LbField& f, const LbForm& form, std::int64_t* v) override;
    int text(int i, const LbField& f, LbBytes* stored) override;
    int raw(int i, const LbField& f, LbBytes* bytes) override;
    int num(int i, const LbField& f, const LbForm& form, std::int64_t v) override;
    int text(int i, const LbField& f, LbBytes stored) override;
    int raw(int i, const LbField& f, LbBytes bytes) override;

  private:
    LbValue& at(int i);
    std::vector<LbValue>* values_;
};

// The values of a new record: integers 0, empty texts, zero raw bytes.
class LbBlankFields final : public LbSource {
  public:
    int num(int i, const LbField& f, const LbForm& form, std::int64_t* v) override;
    int text(int i, const LbField& f, LbBytes* stored) override;
    int raw(int i, const LbField& f, LbBytes* bytes) override;

  private:
    std::vector<std::uint8_t> zeros_;
};

// The values of a record in neutral form, in descriptor order.
std::vector<LbValue> lb_values_blank(const LbDesc* desc);
// Decodes an in-memory record into values; false when a text fills its field without a NUL.
bool lb_values_of(const void* rec, const LbDesc* desc, std::vector<LbValue>* values);
// Stores values into an in-memory record (desc->mem_size bytes); false when one does not fit.
bool lb_values_store(const std::vector<LbValue>& values, const LbDesc* desc, void* rec);

// The text part of a field that holds text followed by padding: a counted string without its
// NUL (false when its stored form is not exactly text and one NUL), or the first `length`
// bytes of a raw field (false when they hold a NUL). The padding is the rest of the field.
bool lb_plain_text(const LbValue& v, std::string* text);
bool lb_padded_text(const LbValue& v, std::size_t length, std::string* text);
