// Kit start-up, error reporting, allocation and the kit's lists.
#pragma once

#include <cstddef>
#include <cstdint>

#include "kit/platform/display.h"

// ---- Error reporting ---------------------------------------------------------
// TW_ERR: the kit error number, 0 = none. A failing kit operation sets it; nothing in the
// kit clears it. Before returning, every reporting operation calls the kit error handler
// with its own name whenever TW_ERR is non-zero (so an unacknowledged error is reported
// again by the next operation).
extern std::int16_t TW_ERR;
extern std::int16_t VAL_ERR; // validation error number of the last field check
using KitErrorHandler = void (*)(const char* operation);
extern KitErrorHandler kit_error_handler; // default: does nothing

// Calls the kit error handler with `operation` when TW_ERR is non-zero. Every reporting
// operation ends with it.
void kit_report(const char* operation);

// ---- Start-up and close --------------------------------------------------------
// The display backend vid_init opens; set it before kit_init (TW_DISPLAY overrides it).
// Default lines; full-screen programs choose terminal.
extern plat::Backend kit_backend;

// The seven start-up hook slots, called in this order by kit_init (an empty slot is skipped):
enum KitHookSlot {
    KIT_HOOK_0 = 0,       // empty
    KIT_HOOK_VIDEO = 1,   // display start-up: vid_init (filled by the display layer)
    KIT_HOOK_2 = 2,       // empty
    KIT_HOOK_CHOICE = 3,  // choice-list template (forms layer)
    KIT_HOOK_FORMS = 4,   // form-window step (forms layer)
    KIT_HOOK_5 = 5,       // empty
    KIT_HOOK_LIBRARY = 6, // list of open libraries, byte order, field-type figure (library layer)
    KIT_HOOK_COUNT = 7
};
using KitHook = int (*)();
extern KitHook kit_hooks[KIT_HOOK_COUNT];

// Runs the start-up hooks once; a second call does nothing. Returns what the last hook
// returned. The display hook is always present (the display layer fills it statically).
int kit_init();
bool kit_started();

// Closing hooks registered by upper layers (the library layer closes its open dialog
// libraries); kit_close runs them in reverse order of registration, then closes the display.
// Registering a hook twice keeps one registration; registrations outlive kit_close and
// kit_test_reset, so a hook may be registered from a static initialiser or a start-up hook.
using KitCloseHook = void (*)();
void kit_on_close(KitCloseHook hook);
void kit_off_close(KitCloseHook hook); // withdraws a registration (tests)
void kit_close();

// Fatal start-up failure: kit_close, message 1 on stderr (after the terminal is restored, so
// that it stays visible), exit status 1.
[[noreturn]] void kit_fatal_nomem();

// ---- Test seams ---------------------------------------------------------------------
// Undoes start-up: runs kit_close unless it already ran since start-up (closing hooks,
// display closed), removes the critical-error box and hook, and puts every kit global back to
// its initial value (TW_ERR, VAL_ERR, the error handler, display state, attribute map, tones,
// Ctrl-Break callback, mem_get failure plan, kit_backend = lines). The start-up hook table
// and the closing-hook registrations are left as the layers made them.
// Start again with: kit_test_reset(); plat::headless_open(); kit_backend = headless; kit_init();
void kit_test_reset();
// The sequence above in one call: a fresh kit on a fresh headless display. Returns kit_init's
// result.
int kit_test_start(int rows = 25, int cols = 80);

// ---- Ctrl-C / Ctrl-Break ---------------------------------------------------------
// Makes Ctrl-C harmless and stores the callback kb_getkey calls for the empty key that
// Ctrl-Break leaves.
void kit_break(void (*callback)());

// ---- Messages ---------------------------------------------------------------------
constexpr int KIT_MSG_COUNT = 24;
const char* kit_msg(int number); // "" for a number outside 0-23

// ---- Memory -------------------------------------------------------------------------
// A zero-filled block, or null with TW_ERR = 1; reports as "mem_get". Free with mem_free.
void* mem_get(std::size_t size);
void mem_free(void* block);
// Test seam: make the nth mem_get from now fail (0 = never).
void mem_fail_after(int nth);

// ---- Lists ------------------------------------------------------------------------
// A circular doubly linked ring with a head node; each node's payload follows its header
// in the same allocation.
struct KitNode {
    KitNode* next;
    KitNode* prev;
    void* data; // points at the payload right behind the node
};
KitNode* kl_new(); // head node pointing at itself, or null
KitNode* kl_insert(KitNode* before, std::size_t payload_size); // new node linked before `before`
KitNode* kl_nth(KitNode* head, int n); // n-th node (0 = first), null if none
void kl_remove(KitNode* node);         // unlinks and frees
void kl_free(KitNode* head);           // removes every node and the head
int kl_count(const KitNode* head);
