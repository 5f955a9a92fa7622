// The display layer's start-up and its test start.
#include "kit/display/kit.h"

#include "kit/display/critical.h"
#include "kit/display/video.h"

void display_install() {
    kit_set_startup(KIT_HOOK_VIDEO, vid_init);
    kit_on_reset(ce_test_reset);
    kit_on_reset(vid_test_reset);
}

void kit_break(void (*callback)()) {
    // Ctrl-C reaches a raw-mode program as the key code 3, which is what DOS delivers once
    // its Ctrl-C interrupt is made harmless: only the callback needs keeping.
    kb_break_callback = callback;
}

int kit_test_start(int rows, int cols) {
    kit_test_reset();
    display_install();
    plat::headless_open(rows, cols);
    kit_backend = plat::Backend::headless;
    return kit_init();
}
