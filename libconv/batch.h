// Batch mode of the converter: the libraries named on the command line are converted one
// after another with the same conversion and the same bytes on disk as the full-screen run,
// on the lines display; scroll-region values come from the command line or a values file.
#pragma once

// Exit status: 0 none failed, 1 a library failed, 2 the command line or the values file was
// refused (nothing written), 130 interrupted.
enum CvExit { CV_EXIT_OK = 0, CV_EXIT_FAILED = 1, CV_EXIT_USAGE = 2, CV_EXIT_INTERRUPTED = 130 };

// Runs batch mode with the kit started and wn0 displayed.
int cv_batch_run(int argc, char** argv);
// Starts the kit on the lines display, runs batch mode and closes the kit.
int cv_batch_main(int argc, char** argv);
