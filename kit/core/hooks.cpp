// Kit start-up slots, closing hooks, the abort of a critical error and the reset registry.
#include "kit/core/hooks.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "kit/core/messages.h"
#include "kit/core/state.h"
#include "kit/platform/crit.h"
#include "kit/platform/display.h"

using core_detail::state;

namespace {

// The registrations live outside the resettable state: the layers make them once, at the
// program's start-up.
struct Registry {
    KitHook startup[KIT_HOOK_COUNT] = {};
    std::vector<KitCloseHook> close_hooks;
    std::vector<void (*)()> resets;
    // The closing hooks kit_close has still to run, last first. A hook is taken off before it
    // runs, so a close that starts inside a hook (an abort from a failing file call) runs
    // only the hooks that have not run yet.
    std::vector<KitCloseHook> pending;
    bool closing = false;
};

Registry& registry() {
    static Registry r;
    return r;
}

void run_close_hooks() {
    Registry& r = registry();
    if (!r.closing) {
        r.closing = true;
        r.pending = r.close_hooks; // a copy: a hook may withdraw itself while it runs
    }
    while (!r.pending.empty()) {
        KitCloseHook hook = r.pending.back();
        r.pending.pop_back();
        hook();
    }
    r.closing = false;
}

// "Abort" chosen for a critical error: the program ends inside the failing call, but the
// closing hooks still release what the layers hold (lock directories above all). The box is
// off first, so a call that fails in a closing hook fails quietly instead of asking again.
// (The platform empties the abort hook before calling it: it cannot run twice.)
[[noreturn]] void abort_program() {
    plat::crit_set_hook(nullptr);
    kit_close();
    std::exit(1);
}

} // namespace

void kit_set_startup(KitHookSlot slot, KitHook hook) {
    if (slot >= 0 && slot < KIT_HOOK_COUNT) registry().startup[slot] = hook;
}

KitHook kit_startup_hook(KitHookSlot slot) {
    return slot >= 0 && slot < KIT_HOOK_COUNT ? registry().startup[slot] : nullptr;
}

int kit_init() {
    if (state.started) return state.start_result;
    state.started = true;
    state.closed = false;
    plat::crit_set_abort(abort_program);
    for (KitHook hook : registry().startup)
        if (hook) state.start_result = hook();
    return state.start_result;
}

bool kit_started() {
    return state.started;
}

void kit_on_close(KitCloseHook hook) {
    auto& hooks = registry().close_hooks;
    if (hook && std::find(hooks.begin(), hooks.end(), hook) == hooks.end()) hooks.push_back(hook);
}

void kit_off_close(KitCloseHook hook) {
    auto& hooks = registry().close_hooks;
    hooks.erase(std::remove(hooks.begin(), hooks.end(), hook), hooks.end());
    auto& pending = registry().pending;
    pending.erase(std::remove(pending.begin(), pending.end(), hook), pending.end());
}

void kit_close() {
    state.closed = true;
    run_close_hooks();
    if (plat::display_is_open()) {
        plat::display_flush();
        plat::display_close();
    }
}

void kit_fatal_nomem() {
    // Closing first gives the terminal back, so the message stays visible after the
    // full-screen display is gone.
    kit_close();
    std::fputs(kit_msg(1), stderr);
    std::exit(1);
}

void kit_on_reset(void (*reset)()) {
    auto& resets = registry().resets;
    if (reset && std::find(resets.begin(), resets.end(), reset) == resets.end())
        resets.push_back(reset);
}

void kit_test_reset() {
    if ((state.started && !state.closed) || plat::display_is_open()) kit_close();
    for (void (*reset)() : registry().resets)
        reset();
    state = core_detail::CoreState{};
    plat::crit_test_reset();
}
