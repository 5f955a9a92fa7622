// Record descriptors: the one definition of the stored and the in-memory layout of every
// library record kind, in two editions (release 2.05, also used for the release before it,
// and release 3.05, which changes kinds -4, -10, -11 and adds -22 and -23).
//
// A stored record is: kind (16-bit), total length including these 6 bytes (32-bit), then the
// fields in descriptor order. In memory a record is a plain byte buffer of `mem_size` bytes
// with each field at its `offset`: integers in host order, a counted string as NUL-terminated
// text in a buffer of the field's width, single bytes and raw fields as they are.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

enum LbCoding : std::uint8_t {
    LB_BYTE = 0,  // 1 byte as is
    LB_INT16 = 1, // 16-bit integer
    LB_INT32 = 2, // 32-bit integer
    LB_WORD = 3,  // 16-bit integer, stored like LB_INT16 (flag words)
    LB_TEXT = 4,  // 16-bit count L, then L bytes: text and NUL; in memory `width` bytes
    LB_RAW = 5,   // `width` raw bytes
};

struct LbField {
    std::uint8_t coding;      // LbCoding
    std::uint16_t width;      // bytes: 1, 2, 4, or the declared width of a text or raw field
    std::uint16_t offset;     // place in the in-memory record
    const char* name;         // from the field's meaning, else a numbered name (f3, g12, n2, h)
    bool padded_text = false; // a raw field that holds text followed by padding (names, marks)
};

struct LbDesc {
    std::int16_t kind; // -1 to -23
    std::int16_t nfields;
    const LbField* fields;     // in stored order
    std::uint16_t mem_size;    // size of the in-memory record
    const char* name;          // short name of the record kind ("header", "form", ...)
    std::int32_t fixed_length; // total stored length when the kind has a fixed one, else 0
};

enum LbEdition { LB_ED205 = 0, LB_ED305 = 1 };

// Record kinds, the first word of every stored record.
enum LbKind : std::int16_t {
    LB_K_HEADER = -1,         // library header
    LB_K_ATTR_TABLE = -2,     // attribute table record
    LB_K_ENTRY = -3,          // directory entry
    LB_K_FORM = -4,           // form record
    LB_K_GEOMETRY = -5,       // form geometry record
    LB_K_MESSAGE_WINDOW = -6, // form message window record
    LB_K_FORM_DOC = -7,       // form documentation record
    LB_K_SCROLL_REGION = -8,  // scroll region record
    LB_K_ITEM = -9,           // item header record
    LB_K_TEXT = -10,          // text record
    LB_K_FIELD = -11,         // field record
    LB_K_FIELD_VALUE = -12,   // field value record
    LB_K_ITEM_DOC = -13,      // item documentation record
    LB_K_TOGGLE = -14,        // field toggle record
    LB_K_RANGE = -15,         // field range record
    LB_K_CHOICE_LIST = -16,   // choice list record
    LB_K_FORM_DOC_TEXT = -17, // form documentation text record
    LB_K_TEXT_LINE = -18,     // text line record
    LB_K_ATTR_SLOTS = -19,    // attribute slot record
    LB_K_TRAILER = -20,       // form trailer record
    LB_K_OPENING = -21,       // form opening record
    LB_K_REC22 = -22,         // 3.05 only
    LB_K_REC23 = -23,         // 3.05 only
};

// Item kinds, the first field of an item header record.
enum LbItemKind : std::int16_t {
    LB_ITEM_FIELD = 1,  // data field, menu item, or a column of a scroll region
    LB_ITEM_TEXT = 2,   // text item
    LB_ITEM_LINE = 3,   // line
    LB_ITEM_BOX = 4,    // box
    LB_ITEM_REGION = 5, // scroll region
    LB_ITEM_GROUP = 6,  // radio group (3.05; never stored there)
    LB_ITEM_MEMO = 7,   // memory-file text field
};

constexpr int LB_KIND_MAX = 23; // highest |kind| of any edition

// The descriptor of `kind` (-1 to -21, and -22, -23 in edition 3.05), or null.
const LbDesc* lb_desc(int edition, int kind);
// The edition of a library's format version bytes: LB_ED305 for 3/0, LB_ED205 otherwise.
int lb_edition_of(int major, int minor);
// Index of the field called `name` in `desc`, or -1.
int lb_fieldno(const LbDesc* desc, std::string_view name);

// Field access in an in-memory record (host order). Out-of-range field numbers are a
// programming error and give 0 / nothing.
std::int32_t lb_get(const void* rec, const LbDesc* desc, int field);
void lb_set(void* rec, const LbDesc* desc, int field, std::int32_t value);
// Text of a counted-string field, bounded by its width even when no NUL is in the buffer.
std::string_view lb_gettext(const void* rec, const LbDesc* desc, int field);
// Stores text (at most width - 1 bytes are kept) and zeroes the rest of the buffer.
void lb_settext(void* rec, const LbDesc* desc, int field, std::string_view text);

// Directory entry buffer (the 34-byte in-memory record of kind -3).
constexpr int LB_ENTRY_SIZE = 34;
enum LbEntryField {
    LB_DE_OFFSET = 0,
    LB_DE_LENGTH = 1,
    LB_DE_KIND = 2,
    LB_DE_NAMELEN = 3,
    LB_DE_NAME = 4,
    LB_DE_FLAGS = 5,
    LB_DE_USER = 6,
};
constexpr std::uint16_t LB_ENTRY_DELETED = 0x20;
constexpr std::uint16_t LB_ENTRY_CHECKED_OUT = 0x40;
constexpr int LB_ENTRY_LENGTH = 40; // stored length of a directory entry

// The one rule for an entry that describes an object: not deleted, and not both a zero
// offset and a zero length (a placeholder).
constexpr bool lb_entry_live(std::int64_t flags, std::int64_t offset, std::int64_t length) {
    return !(flags & LB_ENTRY_DELETED) && !(offset == 0 && length == 0);
}
// The one rule for an entry's name: the name field over the stored name length, bounded
// by the field.
std::string_view lb_entry_name(std::string_view name_field, std::int64_t name_length);
// The same two rules for an in-memory entry (LB_ENTRY_SIZE bytes).
bool lb_entry_is_live(const std::uint8_t* entry);
std::string_view lb_entry_name(const std::uint8_t* entry);

// Library header (the 64-byte in-memory record of kind -1).
constexpr int LB_HEADER_SIZE = 64;
enum LbHeaderField {
    LB_H_SIGNATURE = 0,
    LB_H_MAJOR = 1,
    LB_H_MINOR = 2,
    LB_H_LIVE = 3,
    LB_H_ENTRIES = 4,
    LB_H_ATTRS = 5,
    LB_H_FLAGS = 6,
    LB_H_RESERVED = 7,
};
constexpr std::uint16_t LB_SIGNATURE = 0x4756;
constexpr std::uint16_t LB_HEADER_READONLY = 0x0100 | 0x0200;
constexpr std::int32_t LB_DIR_OFFSET = 70; // first directory entry

// Fields of the item header record (-9), the same in both editions.
enum LbItemField {
    LB_IH_KIND = 0,
    LB_IH_CHILDREN = 5,
};
// The form record's (-4) item count, the same place in both editions.
constexpr int LB_F_ITEM_COUNT = 1;
