// lib205up as a function, so that tests can run whole conversions in-process.
#pragma once

// Converts the library named by argv[1]; the kit is started and wn0 displayed by the caller.
// The result is the exit status: 0 when the library was converted, every form saved and the
// result put in place; 1 otherwise.
int lib205up_run(int argc, char** argv);

// Fills the video and library-list start-up slots and starts the kit on the lines display
// with wn0 shown.
void lib205up_start();

// lib205up_start, lib205up_run, then kit_close.
int lib205up_program(int argc, char** argv);
