// Building form-engine objects from the records of a library object: the loader's internal
// steps, shared by the loading operations and the tests.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "kit/dialogs/dialogs.h"
#include "kit/dialogs/dl_read.h"

// The frame character set of a border or line style index (null: none), and the line flags
// a line style adds. The library stores indexes; this is the loader's table of them.
const std::uint8_t* dl_frame(int style);

// Region flag bits the loader sets (the region's own flag word).
enum : std::uint16_t {
    DL_SR_FLAG6 = 0x0040,   // bit 6 of the stored region flags
    DL_SR_VALUES2 = 0x0100, // holds 2-byte values
    DL_SR_VALUES4 = 0x0200, // holds 4-byte values
};

// A text pool filled from its start; every copy is bounded by its size.
struct DlPool {
    char* base = nullptr;
    std::size_t size = 0, used = 0;
    // Copies `text` (with the keyword mark '*' in front when `marked`) and its NUL. An empty
    // text is not copied (*out = null). False when the pool has no room for it.
    bool put(std::string_view text, bool marked, const char** out);
};

// What one load keeps while it builds an object.
struct DlLoad {
    Form* obj = nullptr;
    int kind = 0; // DL_FORM, DL_MENU
    int edition = LB_ED205;
    LbHandle* lib = nullptr;
    DlPool text, names;
    bool fault = false; // a record's value refused (TW_ERR 12)
    struct Label {
        DataField* field;
        std::int16_t id;
    };
    std::vector<Label> labels;
    std::vector<TextItem*> texts;
};

// Builds one item (and its children) into `parent` (the object or a scroll region). 1, or
// 0 with TW_ERR set (1 out of memory, 12 a value the loader refuses).
int dl_build_item(DlLoad* load, Form* parent, const DlItem& item);

// The binding rule's place of a field of `type` and `width`: value size and alignment unit.
struct DlValueShape {
    std::size_t size, align;
};
DlValueShape dl_value_shape(int type, int width);
