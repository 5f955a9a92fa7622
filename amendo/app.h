// The two upgrade-data programs as functions, so that tests can run them in-process.
// The caller has started the kit and displayed wn0; the result is the exit status.
#pragma once

int amendo_run(int argc, char** argv);
int amdmerge_run(int argc, char** argv);

// Starts the kit on the lines display, runs `run` and closes the kit.
int amd_program(int (*run)(int, char**), int argc, char** argv);
