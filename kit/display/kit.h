// The display layer's start-up: the backend choice, the install call a program makes before
// kit_init, Ctrl-Break, and the tests' fresh start. Includes the core headers, so code of the
// layers above finds the kit's start-up and reporting names in one place.
#pragma once

#include "kit/core/error.h"
#include "kit/core/hooks.h"
#include "kit/core/list.h"
#include "kit/core/memory.h"
#include "kit/core/messages.h"
#include "kit/platform/display.h"

// The display backend vid_init opens; set it before kit_init (TW_DISPLAY overrides it).
// Default lines; full-screen programs choose terminal.
extern plat::Backend& kit_backend;

// Fills the video start-up slot with vid_init and registers the display layer's state
// resets. Every program that uses the display calls it before kit_init.
void display_install();

// ---- Ctrl-C / Ctrl-Break ---------------------------------------------------------
// Makes Ctrl-C harmless and stores the callback kb_getkey calls for the empty key that
// Ctrl-Break leaves.
void kit_break(void (*callback)());

// ---- Test seam ----------------------------------------------------------------------
// A fresh kit on a fresh headless display: kit_test_reset, display_install, a headless
// display of the given size, kit_backend = headless, kit_init. Returns kit_init's result.
int kit_test_start(int rows = 25, int cols = 80);
