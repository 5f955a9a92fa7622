// The two upgrade-data programs as functions, so that tests can run them in-process.
// The caller has started the kit and displayed wn0; the result is the exit status.
#pragma once

int amendo_run(int argc, char** argv);
int amdmerge_run(int argc, char** argv);

// The two programs' start-up: the display layer installed (nothing else: neither program
// links a layer with a start-up slot of its own), the kit started on the lines display, wn0
// displayed.
void amd_start();
// amd_start, then `run`, then kit_close.
int amd_program(int (*run)(int, char**), int argc, char** argv);
