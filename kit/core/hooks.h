// Kit start-up and close: the seven start-up slots, the closing hooks, the abort that a
// critical error can ask for, and the reset registry of the tests.
//
// Core names no layer. Each layer offers one install call that the program's start-up makes
// before kit_init (never a static initialiser: their order is unspecified, and a static
// library may drop them); it fills the layer's start-up slot and registers its closing hooks
// and its state reset.
#pragma once

// The seven start-up slots, run in this order by kit_init (an empty slot is skipped):
enum KitHookSlot {
    KIT_HOOK_0 = 0,       // empty
    KIT_HOOK_VIDEO = 1,   // display start-up
    KIT_HOOK_2 = 2,       // empty
    KIT_HOOK_CHOICE = 3,  // choice-list template
    KIT_HOOK_FORMS = 4,   // form-window step
    KIT_HOOK_5 = 5,       // empty
    KIT_HOOK_LIBRARY = 6, // library list: open libraries, byte order, field-type figure
    KIT_HOOK_COUNT = 7
};
using KitHook = int (*)();

// Fills `slot` (null empties it). A later call replaces the earlier hook.
void kit_set_startup(KitHookSlot slot, KitHook hook);
KitHook kit_startup_hook(KitHookSlot slot); // what the slot holds, null when empty

// Runs the filled start-up slots once; a second call does nothing. Returns what the last
// hook returned (0 when every slot is empty). Also makes an "abort" answer to a critical
// error end the program through kit_close's closing hooks (see the platform's crit.h).
int kit_init();
bool kit_started();

// Closing hooks: kit_close runs them in reverse order of registration, each once, then closes
// the display. Registering a hook twice keeps one registration; registrations outlive
// kit_close and kit_test_reset.
using KitCloseHook = void (*)();
void kit_on_close(KitCloseHook hook);
void kit_off_close(KitCloseHook hook); // withdraws a registration (tests)
void kit_close();

// Fatal start-up failure: kit_close, message 1 on stderr (after the terminal is restored, so
// that it stays visible), exit status 1.
[[noreturn]] void kit_fatal_nomem();

// ---- Test seams ---------------------------------------------------------------------
// A layer registers the function that puts its state back to its initial values (once; a
// second registration of the same function is ignored). Registrations outlive kit_test_reset.
void kit_on_reset(void (*reset)());
// Undoes start-up: runs kit_close unless it already ran since start-up (closing hooks,
// display closed), runs every registered reset in order of registration, and puts core's
// own state (TW_ERR, VAL_ERR, the error handler, the mem_get failure plan, start-up done) and
// the platform's critical-error state (hooks, crit_flag) back. The start-up slots and the
// registrations are left as the layers made them.
void kit_test_reset();
