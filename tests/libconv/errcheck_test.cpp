// The error check and the message texts.
#include "fixture.h"

namespace cvtest {
namespace {

using ErrorCheck = ConvTest;

// Each row sets the error sources together and expects one winner. A message number already in
// VAL_ERR comes first, so 104 survives STATUS 12 and TW_ERR 4. STATUS comes before TW_ERR: 77 with
// TW_ERR 4 gives 41, where TW_ERR 4 alone gives 70.
TEST_F(ErrorCheck, PendingErrorsBecomeOneMessage) {
    struct Case {
        const char* what;
        // STATUS rests at -1, while the other sources rest at 0. Different codes may share a
        // message: status 77 and TW_ERR 93 both give 41.
        std::int16_t status, tw_err, val_err;
        int rt_error;
        int number;
        const char* shown;
    };
    const Case cases[] = {
        {"status without a message", 16, 0, 0, 0, 103, "No message for VAL_ERR = STATUS = 16"},
        {"status 136", 136, 0, 0, 0, 82,
         "This library is not the latest version.  Cannot convert it."},
        {"status 75", 75, 0, 0, 0, 77, "Unexpected end of library file encountered."},
        {"status before TW_ERR", 77, 4, 0, 0, 41, "Cannot find the requested file."},
        {"TW_ERR 93", -1, 93, 0, 0, 41, "Cannot find the requested file."},
        {"TW_ERR 4", -1, 4, 0, 0, 70, "Error writing file"},
        {"TW_ERR without a message", -1, 6, 0, 0, 103, "No message for VAL_ERR = TW_ERR = 6"},
        {"message already set", 12, 4, 104, -1, 104,
         "This library has already been converted.  Cannot convert it."},
        {"run-time indicator", -1, 0, 0, -1, 101, "Continuing after DOS critical error."},
        {"message without text", -1, 0, 500, 0, 500, "No message for VAL_ERR = 500"},
        {"number 103 set directly", -1, 0, 103, 0, 103, "No message for VAL_ERR = 103"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        STATUS = c.status;
        TW_ERR = c.tw_err;
        VAL_ERR = c.val_err;
        cv_rt_error = c.rt_error;
        // Set for every row, so the clearing below is checked whichever source wins.
        crit_flag = 1;
        EXPECT_EQ(0, cv_check());
        EXPECT_EQ(c.number, VAL_ERR);
        EXPECT_EQ(c.shown, cv_message());
        // Everything else is cleared, so the next check succeeds once the message is shown.
        EXPECT_EQ(-1, STATUS);
        EXPECT_EQ(0, TW_ERR);
        EXPECT_EQ(0, cv_rt_error);
        EXPECT_EQ(0, crit_flag);
        cv_message_done();
        EXPECT_EQ(1, cv_check());
        EXPECT_EQ(0, VAL_ERR);
    }
}

TEST_F(ErrorCheck, EveryStatusAndKitErrorHasAMessageOrShowsItsNumber) {
    // Every library status the layer or the converter sets, through the check.
    for (int status = 1; status <= 136; ++status) {
        STATUS = static_cast<std::int16_t>(status);
        ASSERT_EQ(0, cv_check());
        const std::string shown = cv_message();
        // A lookup result of 0 means the code has no text of its own, and the message must then
        // name the source and the code. Otherwise rfind from position 0 returns 0 only for a text
        // that begins with "No message".
        if (cv_status_message(status) == 0)
            EXPECT_EQ("No message for VAL_ERR = STATUS = " + std::to_string(status), shown);
        else
            EXPECT_NE(0u, shown.rfind("No message", 0)) << status << ": " << shown;
        // A number left in VAL_ERR would win over the next status, so it has to be cleared on each
        // pass.
        cv_message_done();
    }
    EXPECT_EQ(57, cv_status_message(84));
    EXPECT_EQ(42, cv_status_message(79));
    EXPECT_EQ(0, cv_status_message(16));
    EXPECT_EQ(72, cv_twerr_message(1));
    EXPECT_EQ(0, cv_twerr_message(12));
}

// Relies on the fixture's SetUp having put every source at rest.
TEST_F(ErrorCheck, NothingPendingSucceeds) {
    EXPECT_EQ(1, cv_check());
    EXPECT_EQ(0, VAL_ERR);
    EXPECT_EQ("Unknown error", std::string(cv_msgtext(0)));
    EXPECT_EQ("Field entry required", std::string(cv_msgtext(16)));
}

} // namespace
} // namespace cvtest
