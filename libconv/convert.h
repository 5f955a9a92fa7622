// Conversion of one form library of the release before 2.05 (version bytes 1, 136) into a
// release 2.05 library (2, 2): fresh header counts and offsets, deleted directory entries
// dropped, the attribute block right after the directory, every object's records packed in
// directory order, and each scroll region given its data value. Records travel as record
// holders through handler slots, one per record kind and one for the whole library; the
// slots are bound from classes of methods.
//
// Nothing here shows anything: the scroll-region value comes from a callback (a dialog in the
// full-screen program, the command line in batch mode).
#pragma once

#include <csignal>
#include <cstdint>
#include <vector>

#include "kit/library/library.h"

struct CvConv;
using CvHandler = LbRecord* (*)(CvConv* conv, LbRecord* rec);

struct CvMethod {
    const char* name;
    CvHandler handler;
};

struct CvClass {
    const char* name;
    const CvMethod* methods;
    int nmethods;
    const CvClass* const* parents; // searched depth-first in list order
    int nparents;
    const char* default_method; // empty: the first parent's default
};

struct CvSlot {
    CvHandler bound;
    const CvClass* cls;
    const char* method; // empty in this program: the class's default method applies
    CvHandler explicit_handler;
};

constexpr int CV_KINDS = 21;
struct CvSlots {
    CvSlot lib;                // converts a whole library
    CvSlot kind[CV_KINDS + 1]; // by |record kind|; [0] unused
};

// The four classes of the conversion.
extern const CvClass cv_class_all, cv_class_library, cv_class_recs, cv_class_docrecs;
// The handlers the classes and slots name.
LbRecord* cv_pass(CvConv* conv, LbRecord* rec); // returns the holder, writes nothing
LbRecord* cv_copy(CvConv* conv, LbRecord* rec); // writes the record unchanged

// Sets classes and explicit handlers of every slot and binds each slot's handler.
void cv_bind(CvSlots* slots);
// The handler bound for a class and method name ("" = the class's default), with `explicit_`
// used for "DEFAULT"; the pass-through handler when no class names the method.
CvHandler cv_resolve(const CvClass* cls, const char* method, CvHandler explicit_);

// The data record of the scroll-region dialog: places 0, 81, 98 and 116.
struct CvSrgnData {
    char library[81]; // the library path, whole up to 16 characters, else "..." + last 13
    char object[17];  // current object name
    char region[18];  // the region's name
    std::int16_t answer;
};
static_assert(sizeof(CvSrgnData) == 118);

// One scroll region that needs a value.
struct CvRegion {
    CvSrgnData data; // answer 0 on entry; the callback puts the value there
    int ordinal;     // 1-based place of the region among the object's scroll regions
};
// Returns 1 with data.answer set, or 0 to fail the library (the callback sets the error state).
using CvRegionFn = int (*)(void* user, CvRegion* region);

struct CvConv {
    // Set by the caller.
    LbHandle* out = nullptr;       // the new library; null: nothing is written (a dry walk)
    const char* library_path = ""; // the path as converted, for the region data record
    CvRegionFn region_value = nullptr;
    void* region_user = nullptr;
    const volatile std::sig_atomic_t* cancel = nullptr; // non-zero: stop at the next record
    const CvSlots* slots = nullptr;

    // Conversion state, set at the start of each library.
    std::int64_t out_pos = 0; // output position (also counted when nothing is written)
    std::int64_t dir_pos = 0;
    std::int64_t data_pos = 0;
    std::int64_t attr_offset = 0;
    std::uint16_t entries_written = 0;
    std::uint16_t objects_written = 0;
    char object_name[17] = {};
    int region_ordinal = 0;
    bool cancelled = false;
    std::vector<LbRecord*> directory; // the old directory in file order
};

// Hands a holder to the handler of its kind: the holder back, or null for a failure.
LbRecord* cv_dispatch(CvConv* conv, LbRecord* rec);
// Converts the library open in `in` into conv->out through the `lib` slot. 1 on success;
// 0 with STATUS, TW_ERR or VAL_ERR set, or conv->cancelled.
int cv_convert(CvConv* conv, LbHandle* in);
