// Dialog libraries: opening a form library as a dialog library, loading its forms and menus
// by name into the form engine's objects, binding the names stored with them to the
// application's routines and data, and loading the forms and sub-menus that menu items name.
//
// Every open library path has one shared information node (use count, attribute table, path,
// handles) in the kit's list of open dialog libraries; every handle and every object loaded
// from the library holds one reference. Failing operations set TW_ERR and report their name.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "kit/forms/form.h"
#include "kit/library/library.h"

struct MemFile;

// ---- Routine table ---------------------------------------------------------------------------
// Any routine of a slot the loader binds: cast to the slot's own type when bound (FormHook for
// the form, menu, item and region hooks, ScrollHook for a form's scroll routine, the data
// field check for a field's validation routine). dl_routine() makes the cast.
using DlRoutineFn = void (*)();
struct DlRoutine {
    const char* name; // null ends the table; compared exactly
    DlRoutineFn fn;
};
template <class F> constexpr DlRoutine dl_routine(const char* name, F* fn) {
    return {name, reinterpret_cast<DlRoutineFn>(fn)};
}

// ---- Binding a data record --------------------------------------------------------------------
// By default the fields take consecutive places in the data record in field order (see
// docs/ARCHITECTURE.md); an application can give a field its own place, or bind it to a
// variable of its own, by the field's name.
struct DlPlace {
    const char* field; // null ends the table
    std::size_t offset, size;
};
struct DlVar {
    const char* field; // null ends the table
    void* variable;
    std::size_t size;
    bool flag; // the variable is a flag (1 on, 0 off): the field gets DF_FLAG_VAR
};
struct DlBinding {
    const DlPlace* places = nullptr; // overrides of the default layout
    const DlVar* vars = nullptr;     // fields bound to variables of their own
};

// ---- Form table ------------------------------------------------------------------------------
struct DlFormEntry {
    const char* name; // null ends the table
    void* record;     // data record or null
    std::size_t record_size;
    const DlRoutine* routines;
    MemFile* choices;
    const DlBinding* binding = nullptr;
};

// ---- Library information ------------------------------------------------------------------------
constexpr int DL_ATTR_TABLE = 102;
struct DlNode {
    std::int16_t use;               // handles and loaded objects referring to it
    std::uint8_t attrs[256];        // the library's table, the rest of the map zero
    std::string path;               // exactly as given to dl_open, whole
    std::vector<LbHandle*> handles; // every handle open on the path, oldest first
};

// The list of open dialog libraries (null before dialogs_install's start-up hook ran).
extern KitNode* dl_libraries;
// The node of `path`, or null.
DlNode* dl_node_of(const char* path);

// Fills the library-list start-up slot (the byte order through the library layer, the list of
// open dialog libraries, the field-type table's longest-text figure), registers the closing
// hook that closes every handle of every open dialog library, the state reset, and the form
// layer's hook that gives back a loaded object's reference to its node.
void dialogs_install();
// The largest longest-text figure of the field-type table, taken at start-up.
extern int dl_longest_text;

// ---- Operations -------------------------------------------------------------------------------
LbHandle* dl_open(const char* path);
int dl_close(LbHandle* lib);

enum DlLoadMode : int { DL_TREE = 1, DL_THIS_MENU = 2 };
Form* dl_mnget(int mode, LbHandle* lib, const DlFormEntry* forms, const DlRoutine* routines,
               const char* name);
// `record` of `record_size` bytes is never written past; `binding` may be null.
Form* dl_fmget(const char* name, void* record, std::size_t record_size, const DlRoutine* routines,
               MemFile* choices, LbHandle* lib, const DlBinding* binding = nullptr);
Form* _findfm(const char* name, const DlFormEntry* forms, LbHandle* lib);

enum DlObjectKind : int { DL_FORM = 1, DL_MENU = 2 };
Form* _lfmget(int kind, LbHandle* lib, const char* name);
// One item with its children into `obj`, the object _lfmget is loading from `lib`.
int _lobjget(Form* obj, LbHandle* lib, std::int16_t* status, std::int16_t* counter);

// Binds the stored routine names of the object and its items through `routines` (null: an
// empty table); names not found leave their slots empty. Marks the object bound.
void dl_bind_routines(Form* form, const DlRoutine* routines);
// Binds the data record and variables as described above; sets the fields' readiness 02h and
// the form's check bit 04h when every field is bound. Returns the record size the default
// layout needs (tools use it to make a zero-filled record).
std::size_t dl_bind_record(Form* form, void* record, std::size_t record_size,
                           const DlBinding* binding);
// The record size the default layout of the form needs.
std::size_t dl_record_size(Form* form);
// Attaches `mf` to the choice list of every data field that has one (inside scroll regions
// too), setting the fields' readiness 04h and the form's check bit 08h.
void dl_attach_choices(Form* form, MemFile* mf);
