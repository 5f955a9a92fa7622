// Host errors as DOS error numbers and critical-error classification.
#include "kit/platform/crit.h"
#include "kit/platform/files.h"

#include <cerrno>
#include <cstdio>
#include <gtest/gtest.h>

namespace {

struct ErrnoCase {
    int host;
    // Tells two kinds of ENOENT apart: 2 when it is false, 3 when the directory itself is missing.
    bool dir_missing;
    // Splits EIO by direction: 29 while writing, 30 while reading.
    bool writing;
    int dos;
};

TEST(DosErrors, HostErrnoMapping) {
    const ErrnoCase cases[] = {
        {0, false, false, 0},       {ENOENT, false, false, 2},       {ENOENT, true, false, 3},
        {ENOTDIR, false, false, 3}, {ENAMETOOLONG, false, false, 3}, {EMFILE, false, false, 4},
        {EACCES, false, false, 5},  {EPERM, false, false, 5},        {EEXIST, false, false, 5},
        {EISDIR, false, false, 5},  {ENOTEMPTY, false, false, 5},    {EROFS, false, true, 19},
        {ENXIO, false, false, 21},  {ENODEV, false, false, 21},      {ENOMEDIUM, false, false, 21},
        {EIO, false, true, 29},     {EIO, false, false, 30},         {ENOSPC, false, true, 39},
        {EXDEV, false, false, 17},
    };
    for (const auto& c : cases)
        EXPECT_EQ(plat::dos_error_from_errno(c.host, c.dir_missing, c.writing), c.dos)
            << "errno " << c.host << " dir_missing " << c.dir_missing << " writing " << c.writing;
}

// Here writing is what the caller passes in and writing_out what the CritError must hold
// afterwards. They differ for EROFS, where false goes in and true comes out.
struct CritCase {
    int host;
    bool writing;
    bool critical;
    // Compared only in critical rows. The 0 for EROFS is a real expected code, while the 0 in rows
    // that are not critical is a filler.
    int code;
    bool writing_out;
};

TEST(CritErrors, ClassifyKeepsCallerContext) {
    const CritCase cases[] = {
        {EROFS, false, true, 0, true}, // a write-protected disk is always met while writing
        {ENXIO, false, true, 2, false},     {ENODEV, true, true, 2, true},
        {ENOMEDIUM, false, true, 2, false}, {EIO, true, true, 10, true},
        {EIO, false, true, 11, false},      {ENOSPC, true, false, 0, false},
        {ENOENT, false, false, 0, false},   {EACCES, true, false, 0, false},
    };
    for (const auto& c : cases) {
        plat::CritError e;
        // Context the caller fills in before classifying. The checks at the end of the loop show
        // that crit_classify sets code and writing without resetting these three fields.
        e.drive = 3;
        e.area = 2;
        e.retry_allowed = false;
        bool got = plat::crit_classify(c.host, c.writing, &e);
        EXPECT_EQ(got, c.critical) << "errno " << c.host;
        // Without a critical error there are no fields to compare, and a wrong verdict has already
        // been recorded by the check above.
        if (!got || !c.critical) continue;
        EXPECT_EQ(e.code, c.code) << "errno " << c.host;
        EXPECT_EQ(e.writing, c.writing_out) << "errno " << c.host;
        EXPECT_EQ(e.drive, 3);
        EXPECT_EQ(e.area, 2);
        EXPECT_FALSE(e.retry_allowed);
    }
}

// Asks for a retry whatever the error says, so a different result from crit_ask must come from
// crit_ask itself.
plat::CritAction answer_retry(const plat::CritError&) {
    return plat::CritAction::retry;
}

TEST(CritErrors, AskWithoutHookFailsAndRefusesRetryWhenNotAllowed) {
    plat::crit_set_hook(nullptr);
    plat::CritError e;
    // Clears crit_flag first, so the 1 seen below can only have been set by the crit_ask call in
    // between.
    dos_reset();
    EXPECT_EQ(plat::crit_ask(e), plat::CritAction::fail);
    EXPECT_EQ(crit_flag, 1); // as after "Return"
    dos_reset();
    EXPECT_EQ(crit_flag, 0);
    plat::crit_set_hook(answer_retry);
    EXPECT_EQ(plat::crit_ask(e), plat::CritAction::retry);
    // The hook still answers retry, but crit_ask turns that into fail when the error does not
    // allow one.
    e.retry_allowed = false;
    EXPECT_EQ(plat::crit_ask(e), plat::CritAction::fail);
    // The hook outlives the test body, so it is removed here to keep it from answering in later
    // tests.
    plat::crit_set_hook(nullptr);
}

TEST(CritErrors, AbortRunsTheAbortHookOnceThenEndsWithStatusOne) {
    // The hook is expected to end the program itself; one that returns, or one that aborts
    // again from inside, still ends it.
    EXPECT_EXIT(
        {
            plat::crit_set_abort([] {
                std::fputs("hook;", stderr);
                // Calls back into the abort that is already running. The pattern ^hook;$ matches
                // the whole of stderr, so a second run of the hook, printing hook;hook;, would
                // fail the test.
                plat::crit_abort();
            });
            plat::crit_abort();
        },
        ::testing::ExitedWithCode(1), "^hook;$");
    // With no hook set, the exit status is still 1 and nothing may be printed. Each EXPECT_EXIT
    // statement runs in a child process, so the hook set above never reaches the parent.
    EXPECT_EXIT(
        {
            plat::crit_set_abort(nullptr);
            plat::crit_abort();
        },
        ::testing::ExitedWithCode(1), "^$");
}

} // namespace
