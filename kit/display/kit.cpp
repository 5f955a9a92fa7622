// Kit start-up and close, error reporting, the message table and allocation.
#include "kit/display/kit.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "kit/display/critical.h"
#include "kit/display/video.h"

std::int16_t TW_ERR = 0;
std::int16_t VAL_ERR = 0;

namespace {

void ignore_error(const char*) {}

bool started = false;
bool closed = false; // kit_close ran since start-up
int start_result = 0;
int mem_fail_countdown = 0; // the allocation that fails when this reaches 0 (0 = none planned)

std::vector<KitCloseHook>& close_hooks() {
    static std::vector<KitCloseHook> hooks;
    return hooks;
}

const char* const MESSAGES[KIT_MSG_COUNT] = {
    "",
    "Insufficient memory to run the program\n",
    "Unable to open TWTERMCAP file\n",
    "TERM not found in TWTERMCAP file\n",
    "TERM definition is too long\n",
    "TERM variable not defined in environment\n",
    "Unable to use a dumb terminal\n",
    "Error in TERM definition in TWTERMCAP\n",
    "Unable to assign channel for SYS$INPUT\n",
    "QIO system service call failed\n",
    "No help available",
    "=== Top ===",
    "=== Bottom ===",
    "am",
    "pm",
    "Press the <ENTER> key or <ESC> key to exit help and continue",
    "Use cursor pad keys to scroll through help text",
    "Do you want to exit this form [y/n] ?",
    "Do you want to quit this form [y/n] ?",
    "Cursor keys scroll, <ENTER> selects and <ESC> exits choice menu",
    "*DATA HELP",
    "*SCROLL HELP",
    "*MENU HELP",
    "Unable to access the video screen\n",
};

} // namespace

KitErrorHandler kit_error_handler = ignore_error;
plat::Backend kit_backend = plat::Backend::lines;
KitHook kit_hooks[KIT_HOOK_COUNT] = {nullptr, vid_init, nullptr, nullptr,
                                     nullptr, nullptr,  nullptr};

void kit_report(const char* operation) {
    if (TW_ERR != 0 && kit_error_handler) kit_error_handler(operation);
}

int kit_init() {
    if (started) return start_result;
    started = true;
    closed = false;
    for (KitHook hook : kit_hooks)
        if (hook) start_result = hook();
    return start_result;
}

bool kit_started() {
    return started;
}

void kit_on_close(KitCloseHook hook) {
    auto& hooks = close_hooks();
    if (hook && std::find(hooks.begin(), hooks.end(), hook) == hooks.end()) hooks.push_back(hook);
}

void kit_off_close(KitCloseHook hook) {
    auto& hooks = close_hooks();
    hooks.erase(std::remove(hooks.begin(), hooks.end(), hook), hooks.end());
}

void kit_close() {
    closed = true;
    // A copy: a hook may withdraw itself while it runs.
    std::vector<KitCloseHook> hooks = close_hooks();
    for (auto it = hooks.rbegin(); it != hooks.rend(); ++it)
        (*it)();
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

void kit_break(void (*callback)()) {
    // Ctrl-C reaches a raw-mode program as the key code 3, which is what DOS delivers once
    // its Ctrl-C interrupt is made harmless: only the callback needs keeping.
    kb_break_callback = callback;
}

const char* kit_msg(int number) {
    if (number < 0 || number >= KIT_MSG_COUNT) return MESSAGES[0];
    return MESSAGES[number];
}

void* mem_get(std::size_t size) {
    void* block = nullptr;
    bool planned_failure = mem_fail_countdown > 0 && --mem_fail_countdown == 0;
    if (!planned_failure) block = std::calloc(1, size ? size : 1);
    if (!block) TW_ERR = 1;
    kit_report("mem_get");
    return block;
}

void mem_free(void* block) {
    std::free(block);
}

void mem_fail_after(int nth) {
    mem_fail_countdown = nth > 0 ? nth : 0;
}

void kit_test_reset() {
    if ((started && !closed) || plat::display_is_open()) kit_close();
    ce_test_reset();
    vid_test_reset();
    TW_ERR = 0;
    VAL_ERR = 0;
    kit_error_handler = ignore_error;
    kit_backend = plat::Backend::lines;
    mem_fail_countdown = 0;
    started = false;
    closed = false;
    start_result = 0;
}

int kit_test_start(int rows, int cols) {
    kit_test_reset();
    plat::headless_open(rows, cols);
    kit_backend = plat::Backend::headless;
    return kit_init();
}
