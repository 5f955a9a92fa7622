// Kit start-up slots, closing hooks, the reset registry and the abort of a critical error.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <string>
#include <vector>

#include "kit/core/error.h"
#include "kit/core/hooks.h"
#include "kit/platform/crit.h"
#include "kit/platform/display.h"
#include "kit/platform/fault.h"
#include "kit/platform/files.h"

namespace {

// Records which start-up, closing and reset callbacks the kit calls, and in what order. In the
// fixture tests, small hooks append their names to one shared list that the test then compares.
// Slots and closing registrations are kept by the kit, not by a test, so the fixture empties them
// around each run. Tests that end the process cannot read the list afterwards: their hooks write
// to stderr, and the expected text and exit status show the order.
std::vector<std::string> events;
int hook_video() {
    events.push_back("video");
    return 1;
}
// The three start-up hooks return 1, 7 and 5, so the result of kit_init tells which ran last: 5
// can be neither the first value, the largest nor the sum.
int hook_choice() {
    events.push_back("choice");
    return 7;
}
int hook_library() {
    events.push_back("library");
    return 5;
}
void close_first() {
    events.push_back("close first");
}
void close_second() {
    events.push_back("close second");
}

class Hooks : public ::testing::Test {
  protected:
    void SetUp() override {
        kit_test_reset();
        events.clear();
        for (int s = 0; s < KIT_HOOK_COUNT; ++s)
            kit_set_startup(static_cast<KitHookSlot>(s), nullptr);
    }
    void TearDown() override {
        // The hooks come off before the reset, because kit_test_reset closes a started kit and
        // would run them, and because registrations outlive a reset. Tests that never registered
        // them pass through here too.
        kit_off_close(close_first);
        kit_off_close(close_second);
        kit_test_reset();
        for (int s = 0; s < KIT_HOOK_COUNT; ++s)
            kit_set_startup(static_cast<KitHookSlot>(s), nullptr);
    }
};

TEST_F(Hooks, InitRunsTheHooksInSlotOrderOnceAndReturnsTheLast) {
    EXPECT_EQ(kit_startup_hook(KIT_HOOK_VIDEO), nullptr); // core fills no slot itself
    // Filled in the order library, video, choice, so the expected order can come only from the
    // slots.
    kit_set_startup(KIT_HOOK_LIBRARY, hook_library);
    kit_set_startup(KIT_HOOK_VIDEO, hook_video);
    kit_set_startup(KIT_HOOK_CHOICE, hook_choice);
    EXPECT_EQ(kit_startup_hook(KIT_HOOK_CHOICE), hook_choice);
    EXPECT_FALSE(kit_started());
    EXPECT_EQ(kit_init(), 5);
    EXPECT_TRUE(kit_started());
    EXPECT_EQ(events, (std::vector<std::string>{"video", "choice", "library"}));
    // A second call leaves the first set-up untouched.
    EXPECT_EQ(kit_init(), 5);
    // Three events, not six: the second call returned 5 again without running a hook.
    EXPECT_EQ(events.size(), 3u);
}

TEST_F(Hooks, EmptyTableStartsWithNothingAndSlotsOutsideTheTableAreIgnored) {
    // The first index past the table and the one before it; neither may store hook_video where
    // kit_init would find it.
    kit_set_startup(static_cast<KitHookSlot>(KIT_HOOK_COUNT), hook_video);
    kit_set_startup(static_cast<KitHookSlot>(-1), hook_video);
    EXPECT_EQ(kit_startup_hook(static_cast<KitHookSlot>(KIT_HOOK_COUNT)), nullptr);
    EXPECT_EQ(kit_init(), 0);
    EXPECT_TRUE(events.empty());
}

TEST_F(Hooks, CloseRunsClosingHooksInReverseOrderAndClosesTheDisplay) {
    plat::headless_open();
    kit_init();
    kit_on_close(close_first);
    kit_on_close(close_second);
    // The repeat must not move the hook either: as the newest entry, close_first would run before
    // close_second.
    kit_on_close(close_first); // one registration only
    kit_close();
    EXPECT_EQ(events, (std::vector<std::string>{"close second", "close first"}));
    EXPECT_FALSE(plat::display_is_open());
    // kit_test_reset closes as well, and the registrations stay for the next start.
    events.clear();
    kit_test_reset(); // kit_close ran already: nothing to close
    EXPECT_TRUE(events.empty());
    kit_init();
    kit_test_reset();
    EXPECT_EQ(events, (std::vector<std::string>{"close second", "close first"}));
    EXPECT_FALSE(kit_started());
}

int resets_a = 0, resets_b = 0;
void reset_a() {
    ++resets_a;
}
void reset_b() {
    ++resets_b;
}

TEST_F(Hooks, ResetRunsEveryRegisteredResetOnceAndPutsCoreBack) {
    kit_on_reset(reset_a);
    kit_on_reset(reset_b);
    kit_on_reset(reset_a); // one registration only
    kit_init();
    // Core state is first set away from its defaults, so the checks below can pass only if the
    // reset restores it.
    TW_ERR = TWE_FORMAT;
    VAL_ERR = 9;
    kit_error_handler = [](const char*) { events.push_back("handler"); };
    crit_flag = 1;
    plat::crit_set_hook([](const plat::CritError&) { return plat::CritAction::retry; });
    resets_a = resets_b = 0;
    kit_test_reset();
    EXPECT_EQ(resets_a, 1);
    EXPECT_EQ(resets_b, 1);
    EXPECT_EQ(TW_ERR, TWE_NONE);
    EXPECT_EQ(VAL_ERR, 0);
    EXPECT_EQ(crit_flag, 0);
    EXPECT_EQ(plat::crit_hook(), nullptr);
    // An error is set so that kit_report has something to report; if the handler above were still
    // installed, it would add "handler" to events.
    TW_ERR = TWE_NOMEM;
    kit_report("x"); // the default handler again: nothing recorded
    TW_ERR = TWE_NONE;
    EXPECT_TRUE(events.empty());
    // The registrations outlive the reset.
    kit_test_reset();
    EXPECT_EQ(resets_a, 2);
}

TEST(KitFatal, NoMemoryClosesTheKitThenShowsMessageOneAndEndsWithStatusOne) {
    // The statement runs in a child process, so its registration and exit do not reach the other
    // tests. The hook's text ends in a newline, which the dot in the pattern has to match as well.
    EXPECT_EXIT(
        {
            kit_test_reset();
            kit_init();
            kit_on_close([] { std::fputs("closing hook ran\n", stderr); });
            kit_fatal_nomem();
        },
        ::testing::ExitedWithCode(1), "closing hook ran.*Insufficient memory to run the program");
}

// ---- Abort -----------------------------------------------------------------------------
// The platform ends the program when the box answers "Abort"; once the kit has started, the
// closing hooks run first, each once, with the box off.

plat::CritAction box_aborts(const plat::CritError&) {
    std::fputs("box;", stderr);
    return plat::CritAction::abort;
}

// A closing hook whose own file call meets the failing disk.
void close_on_failing_disk() {
    // With the box still on, this second failure would call box_aborts again and print another
    // "box;", which the anchored pattern rejects. "failed" needs both an error result and a set
    // crit_flag, so the call has to return to the hook.
    std::fputs("close failing;", stderr);
    plat::fault_set(plat::FileOp::mkdir, 1, ENXIO);
    const int err = plat::dos_mkdir("/tmp/twkit-abort-never-made");
    std::fprintf(stderr, "mkdir %s;", err != plat::DOS_OK && crit_flag ? "failed" : "??");
}
void close_other() {
    std::fputs("close other;", stderr);
}

void fail_a_call_with_the_box_aborting() {
    plat::crit_set_hook(box_aborts);
    plat::fault_set(plat::FileOp::mkdir, 1, ENXIO);
    plat::dos_mkdir("/tmp/twkit-abort-never-made");
    // Reached only if the abort lets the call return; both the extra text and status 0 then fail
    // the test.
    std::fputs("returned;", stderr);
    std::exit(0);
}

// close_other is registered first and so runs last, which proves that a failing file call inside
// one closing hook does not keep the remaining hooks from running.
TEST(KitAbort, RunsTheClosingHooksWithTheBoxOffThenEnds) {
    EXPECT_EXIT(
        {
            kit_test_reset();
            kit_init();
            kit_on_close(close_other);
            kit_on_close(close_on_failing_disk); // runs first
            fail_a_call_with_the_box_aborting();
        },
        ::testing::ExitedWithCode(1), "^box;close failing;mkdir failed;close other;$");
}

TEST(KitAbort, DuringKitCloseTheHooksThatRanAreNotRunAgain) {
    EXPECT_EXIT(
        {
            kit_test_reset();
            kit_init();
            kit_on_close(close_other);
            kit_on_close([] {
                // This hook is the newest, so kit_close starts with it and the abort happens
                // halfway through closing. The abort carries on with close_other; starting over
                // would print "close aborting;" twice.
                std::fputs("close aborting;", stderr);
                fail_a_call_with_the_box_aborting();
            });
            kit_close();
            std::exit(0);
        },
        ::testing::ExitedWithCode(1), "^close aborting;box;close other;$");
}

TEST(KitAbort, BeforeStartUpTheProgramJustEnds) {
    EXPECT_EXIT(
        {
            kit_test_reset();
            kit_on_close(close_other); // the kit has not started: nothing to close
            fail_a_call_with_the_box_aborting();
        },
        ::testing::ExitedWithCode(1), "^box;$");
}

} // namespace
