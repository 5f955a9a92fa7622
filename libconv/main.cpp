// libconv: converts form libraries of the release before 2.05 into release 2.05 format.
#include <cstdio>

#include "libconv/batch.h"

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fputs("libconv: the full-screen converter is not built yet; name the libraries to "
                   "convert them in batch mode (libconv --help)\n",
                   stderr);
        return 1;
    }
    return cv_batch_main(argc, argv);
}
