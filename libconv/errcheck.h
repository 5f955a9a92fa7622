// The converter's error state and its one error check: whatever a step left pending (a
// message number, a library status, a kit error number, the run time's error indicator)
// becomes a single message number in VAL_ERR, whose text and detail the caller shows.
#pragma once

#include <cstdint>
#include <string>

#include "kit/display/kit.h"

// The last library status a converter step left; -1 = none.
extern std::int16_t STATUS;
// The run time's error indicator: -1 after an operating-system error outside the known
// classes of the lock operations. Nothing on this host sets it; the check still honours it.
extern int cv_rt_error;
// Extra text shown with the message ("STATUS = 16", ".twd", a message number).
extern std::string cv_detail;

// Message numbers the converter sets itself.
enum CvMessage : std::int16_t {
    CV_MSG_NONE = 0,
    CV_MSG_NO_CHOICES = 9,
    CV_MSG_TOO_LARGE = 13,
    CV_MSG_REQUIRED = 16,
    CV_MSG_NO_PATH = 27,
    CV_MSG_EXTENSION = 28,
    CV_MSG_NO_ACCESS = 61,
    CV_MSG_CRITICAL = 101,
    CV_MSG_NO_DIALOG = 102,
    CV_MSG_NO_TEXT = 103,
    CV_MSG_CONVERTED = 104,
};

// The error check: 1 when nothing is pending, 0 when VAL_ERR now holds a message number.
// Always leaves STATUS -1 and TW_ERR, crit_flag and the run time's indicator 0.
int cv_check();

// Translations behind the check; 0 where the table has no entry (the check then shows
// message 103 with the number as detail).
int cv_status_message(int status);
int cv_twerr_message(int tw_err);

// Text of a message number. A number without text of its own gives "No message for
// VAL_ERR = " and, unless a detail is already set, the number as the detail text.
const char* cv_msgtext(int number);
// The text of VAL_ERR followed by the detail text: what a message line shows.
std::string cv_message();
// Clears VAL_ERR and the detail text once the message has been shown.
void cv_message_done();
