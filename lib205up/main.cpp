/*
 * Hands the command line to lib205up_program and returns its result.
 */
#include "lib205up/app.h"

int main(int argc, char** argv) {
    return lib205up_program(argc, argv);
}
