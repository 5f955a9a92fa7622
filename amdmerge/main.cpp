/*
 * Passes amdmerge_run to amd_program, which starts and closes the kit around it.
 */
#include "amendo/app.h"

int main(int argc, char** argv) {
    return amd_program(amdmerge_run, argc, argv);
}
