// libconv: converts form libraries of the release before 2.05 into release 2.05 format.
// Without arguments it is the full-screen converter; with them, batch mode.
#include "libconv/batch.h"
#include "libconv/screen.h"

int main(int argc, char** argv) {
    if (argc < 2) return cv_screen_main(argv[0]);
    return cv_batch_main(argc, argv);
}
