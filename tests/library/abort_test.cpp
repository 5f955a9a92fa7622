// "Abort and return to DOS" inside a failing file call still releases the library's lock:
// the kit's abort runs the closing hooks, with the box off, before the program ends.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <vector>

#include "kit/core/hooks.h"
#include "kit/library/library.h"
#include "kit/platform/crit.h"
#include "kit/platform/fault.h"
#include "tests/library/emit.h"

using namespace emit;

namespace {

LbHandle* g_lib = nullptr;

// Stands in for the box: every question is answered "Abort", and each one is told on stderr.
plat::CritAction answer_abort(const plat::CritError&) {
    std::fputs("box;", stderr);
    return plat::CritAction::abort;
}

// What a layer that holds libraries registers: close them, releasing their locks.
void close_library() {
    std::int16_t st;
    const int ok = lb_close(g_lib, &st);
    std::fprintf(stderr, "closed %s;", ok ? "ok" : "failed");
}

class AbortTest : public ::testing::Test {
  protected:
    TempDir dir;
    std::string path, lock;
    void SetUp() override {
        path = dir.write("FORMS.TWD", header(2, 2, 0, 0, 70, 0) + attr_block());
        lock = dir.file("FORMS.tw$");
        lb_locking = 1;
    }

    // In the child: the kit started, the library open with its lock, the box "installed",
    // then the attribute block is read from a failing disk.
    void open_then_fail_reading(bool rmdir_fails) {
        kit_test_reset();
        kit_init();
        kit_on_close(close_library);
        g_lib = lb_handle_new(path.c_str());
        std::int16_t st;
        if (!lb_open(LB_UPDATE_LOCKED, &st, g_lib)) std::exit(9);
        if (!std::filesystem::is_directory(lock)) std::exit(8);
        plat::crit_set_hook(answer_abort);
        if (rmdir_fails) plat::fault_set(plat::FileOp::rmdir, 1, EIO);
        plat::fault_set(plat::FileOp::read, 1, EIO);
        std::vector<std::uint8_t> buf(LB_ATTRS_SIZE);
        lb_attrs(&st, g_lib, buf.data());
        std::fputs("returned;", stderr); // an abort never comes back
        std::exit(0);
    }
};

TEST_F(AbortTest, LeavesNoLockBehind) {
    EXPECT_EXIT(open_then_fail_reading(false), ::testing::ExitedWithCode(1), "^box;closed ok;$");
    EXPECT_TRUE(std::filesystem::exists(path));
    EXPECT_FALSE(std::filesystem::exists(lock));
}

TEST_F(AbortTest, AFailingRmdirWhileClosingDoesNotAskAgain) {
    // The box is off while the closing hooks run: the failing rmdir fails the close quietly
    // (the lock stays, as the disk refused it), and the program still ends.
    EXPECT_EXIT(open_then_fail_reading(true), ::testing::ExitedWithCode(1), "^box;closed failed;$");
    EXPECT_TRUE(std::filesystem::is_directory(lock));
}

} // namespace
