// A scratch directory for file-service tests, with fault injection and the critical-error
// hook reset around each test, and a scripted critical-error hook.
#pragma once

#include "kit/platform/crit.h"
#include "kit/platform/fault.h"
#include "kit/platform/files.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace host_test {

// Scripted hook: answers in order (the last answer repeats) and records each error.
struct HookScript {
    std::vector<plat::CritAction> answers;
    // Its length also tells scripted_hook which answer is due.
    std::vector<plat::CritError> seen;
};
// The hook is a plain function without a context argument, so its script lives in this one shared
// object, which SetUp empties.
inline HookScript g_hook;

// With answers {retry, fail} the first error gets retry, the second and later ones fail. With no
// answers each error gets fail.
inline plat::CritAction scripted_hook(const plat::CritError& e) {
    g_hook.seen.push_back(e);
    if (g_hook.answers.empty()) return plat::CritAction::fail;
    // The error was recorded above, so the size is at least 1 and the first error has index 0.
    std::size_t i = g_hook.seen.size() - 1;
    return g_hook.answers[i < g_hook.answers.size() ? i : g_hook.answers.size() - 1];
}

class HostTest : public ::testing::Test {
  protected:
    // A derived fixture with its own SetUp must call this one first, since path() and enter() need
    // dir_.
    void SetUp() override {
        // mkdtemp writes the final name over the X's, so this must be a writable array.
        char tmpl[] = "/tmp/twkit-files-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir_ = tmpl;
        char* cwd = getcwd(nullptr, 0);
        old_cwd_ = cwd;
        std::free(cwd);
        unsetenv("TW_DRIVES");
        // Changing the variable is not enough; the drive table is read again here.
        plat::dos_drives_reload();
        plat::fault_clear();
        plat::crit_set_hook(nullptr);
        g_hook = HookScript{};
    }
    void TearDown() override {
        plat::fault_clear();
        plat::crit_set_hook(nullptr);
        // Leave the scratch directory before it is deleted, as enter() may have made it the
        // current one.
        if (chdir(old_cwd_.c_str()) != 0) ADD_FAILURE() << "cannot return to " << old_cwd_;
        unsetenv("TW_DRIVES");
        plat::dos_drives_reload();
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
        if (ec) ADD_FAILURE() << "cannot remove " << dir_ << ": " << ec.message();
    }

    std::string path(const std::string& rel) const { return dir_ + "/" + rel; }
    void make_file(const std::string& rel, const std::string& text = "x") const {
        std::ofstream(path(rel), std::ios::binary) << text;
    }
    void make_dir(const std::string& rel) const { ASSERT_EQ(mkdir(path(rel).c_str(), 0777), 0); }
    // A missing file also reads as "", so use host_exists to tell it from an empty one.
    std::string read_file(const std::string& rel) const {
        std::ifstream in(path(rel), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    bool host_exists(const std::string& rel) const {
        struct stat st {};
        // lstat does not follow links, so a dangling link counts as existing.
        return lstat(path(rel).c_str(), &st) == 0;
    }
    void enter() const { ASSERT_EQ(chdir(dir_.c_str()), 0); }

    std::string dir_;
    std::string old_cwd_;
};

} // namespace host_test
