/*
 * Turns the error indicators that a conversion step leaves behind into one message number and then
 * into text. cv_check looks at the indicators in a fixed order, translates the first pending one
 * through a table into VAL_ERR, and resets the others. cv_message then joins the text for VAL_ERR
 * with cv_detail, and cv_message_done clears both. Until that last call VAL_ERR stays set, so a
 * further cv_check reports failure again.
 */
#include "libconv/errcheck.h"

#include <cstdio>

#include "kit/display/critical.h"

std::int16_t STATUS = -1;
int cv_rt_error = 0;
std::string cv_detail;

namespace {

struct Entry {
    int key;
    int value;
};

struct Text {
    int number;
    const char* text;
};

// 103 has no entry here on purpose: cv_msgtext then falls through to its generic text, which the
// detail completes.
const Text kMessages[] = {
    {0, "Unknown error"},
    {9, "No choices available"},
    {13, "Field value is too large - must be less than 32,768"},
    {16, "Field entry required"},
    {27, "The specified drive/path is non-existent."},
    {28, "The TWD form library extension must be ."},
    {40, "This file is not a TWD library file."},
    {41, "Cannot find the requested file."},
    {42, "This file is currently locked.  Please try again in a few minutes."},
    {43, "Cannot create the requested file."},
    {55, "Insufficient privileges to access the requested library."},
    {56, "File positioning error occurred when searching the library."},
    {57, "This library has been corrupted and can no longer be used."},
    {58, "Attempt to access file failed."},
    {61, "Access denied - No permission for file."},
    {62, "File I/O error - No such file or directory."},
    {63, "File I/O error - No space left on device."},
    {65, "Couldn't create a temporary file."},
    {68, "Error opening file"},
    {69, "Error reading file"},
    {70, "Error writing file"},
    {71, "Error closing file"},
    {72, "Memory is low.  Cannot convert this library."},
    {76, "Library could not be unlocked."},
    {77, "Unexpected end of library file encountered."},
    {81, "A rollback file exists for this library.  Cannot use it."},
    {82, "This library is not the latest version.  Cannot convert it."},
    {101, "Continuing after DOS critical error."},
    {102, "Can't read dialog box or menu from libconv.twd"},
    {104, "This library has already been converted.  Cannot convert it."},
};

// Library status -> message number.
const Entry kStatusMessages[] = {
    {1, 72},  {2, 68},  {3, 69},  {4, 70},  {5, 71},  {6, 56},   {12, 57},
    {13, 40}, {14, 76}, {72, 55}, {74, 57}, {75, 77}, {76, 42},  {77, 41},
    {78, 57}, {79, 42}, {84, 57}, {85, 27}, {86, 55}, {136, 82},
};

// Kit error number -> message number.
const Entry kTwErrMessages[] = {
    {1, 72}, {2, 68}, {3, 69}, {4, 70}, {5, 71}, {93, 41},
};

// 0 can mean "no entry" because neither table maps a key to message 0.
template <std::size_t N> int lookup(const Entry (&table)[N], int key) {
    for (const Entry& e : table)
        if (e.key == key) return e.value;
    return 0;
}

// Sets VAL_ERR from a translation, or 103 with "NAME = number" as the detail.
void translate(int message, const char* name, int number) {
    if (message != 0) {
        VAL_ERR = static_cast<std::int16_t>(message);
        return;
    }
    // STATUS 16 has no table entry, so the detail becomes "STATUS = 16" and cv_message yields "No
    // message for VAL_ERR = STATUS = 16".
    char text[48];
    std::snprintf(text, sizeof text, "%s = %d", name, number);
    cv_detail = text;
    VAL_ERR = CV_MSG_NO_TEXT;
}

} // namespace

int cv_status_message(int status) {
    return lookup(kStatusMessages, status);
}

int cv_twerr_message(int tw_err) {
    return lookup(kTwErrMessages, tw_err);
}

// The order decides which error is shown: a message number already set wins over STATUS, then
// TW_ERR, then cv_rt_error. With STATUS 4 and TW_ERR 1 both pending, only message 70 results and
// TW_ERR is dropped.
int cv_check() {
    int ok = 0;
    if (VAL_ERR != 0) {
        // The message number is already set.
    } else if (STATUS != -1) {
        translate(cv_status_message(STATUS), "STATUS", STATUS);
    } else if (TW_ERR != TWE_NONE) {
        translate(cv_twerr_message(TW_ERR), "TW_ERR", TW_ERR);
    } else if (cv_rt_error == -1) {
        dos_reset();
        VAL_ERR = CV_MSG_CRITICAL;
    } else {
        ok = 1;
    }
    // Runs on every path, so an indicator that lost to an earlier one cannot surface at the next
    // check.
    cv_rt_error = 0;
    crit_flag = 0;
    TW_ERR = TWE_NONE;
    STATUS = -1;
    return ok;
}

const char* cv_msgtext(int number) {
    if (number >= 0 && number < 105)
        for (const Text& t : kMessages)
            if (t.number == number) return t.text;
    // The check's own detail ("STATUS = 16") says more than the bare number would.
    if (cv_detail.empty()) cv_detail = std::to_string(number);
    return "No message for VAL_ERR = ";
}

std::string cv_message() {
    // Must come before cv_detail is read, because cv_msgtext may fill it with the number.
    std::string text = cv_msgtext(VAL_ERR);
    return text + cv_detail;
}

void cv_message_done() {
    VAL_ERR = 0;
    // A detail left here would be appended to the next message.
    cv_detail.clear();
}
