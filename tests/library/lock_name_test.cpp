// The library lock is named after the library as it is on disk and taken under exactly
// that name: one library spelled two ways meets one lock, two libraries differing only in
// case have a lock each.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "kit/library/library.h"
#include "kit/platform/fault.h"
#include "tests/library/emit.h"

using namespace emit;

namespace {

struct Handle {
    LbHandle* h;
    explicit Handle(const std::string& path) : h(lb_handle_new(path.c_str())) {}
    ~Handle() {
        if (h->stream) {
            std::int16_t st;
            lb_close(h, &st);
        }
        lb_handle_free(h);
    }
};

class LockName : public ::testing::Test {
  protected:
    TempDir dir;
    plat::FaultScope faults;
    void SetUp() override {
        lb_locking = 1;
        lb_lock_tries = 2;
        lb_lock_wait = 1;
    }
    void TearDown() override {
        lb_lock_tries = 5;
        lb_lock_wait = 100;
    }
    // The lock directories beside the libraries, by their names on disk.
    std::vector<std::string> locks() const {
        std::vector<std::string> names;
        for (const auto& e : std::filesystem::directory_iterator(dir.path))
            if (e.is_directory()) names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }
};

TEST_F(LockName, OneLockPerLibraryWhateverItsSpelling) {
    const Bytes lib = header(2, 2, 0, 0, 70, 0) + attr_block();
    dir.write("FORMS.TWD", lib);
    std::int16_t st;
    Handle first(dir.file("forms.twd"));
    ASSERT_TRUE(lb_open(66, &st, first.h));
    EXPECT_EQ(locks(), std::vector<std::string>{"FORMS.tw$"});
    Handle second(dir.file("Forms.Twd"));
    EXPECT_FALSE(lb_open(65, &st, second.h));
    EXPECT_EQ(LB_E_LOCKED, st);
    ASSERT_TRUE(lb_close(first.h, &st));
    EXPECT_TRUE(locks().empty());

    // Case twins: each library takes and releases its own lock, never the other's.
    dir.write("q.twd", lib);
    dir.write("Q.TWD", lib);
    Handle lower(dir.file("q.twd"));
    Handle upper(dir.file("Q.TWD"));
    ASSERT_TRUE(lb_open(66, &st, lower.h));
    ASSERT_TRUE(lb_open(66, &st, upper.h));
    EXPECT_EQ(locks(), (std::vector<std::string>{"Q.tw$", "q.tw$"}));
    ASSERT_TRUE(lb_close(upper.h, &st));
    EXPECT_EQ(locks(), std::vector<std::string>{"q.tw$"});
    // A release finds only its own lock: the twin's stays.
    EXPECT_FALSE(lb_unlock(upper.h, &st));
    EXPECT_EQ(LB_E_UNLOCK, st);
    EXPECT_EQ(locks(), std::vector<std::string>{"q.tw$"});
    ASSERT_TRUE(lb_close(lower.h, &st));
    EXPECT_TRUE(locks().empty());
}

} // namespace
