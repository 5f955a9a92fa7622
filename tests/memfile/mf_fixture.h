// Scratch directory, kit state reset and a recording error handler for memory-file tests.
#pragma once

#include "kit/core/error.h"
#include "kit/core/hooks.h"
#include "kit/core/memory.h"
#include "kit/memfile/memfile.h"
#include "kit/platform/crit.h"
#include "kit/platform/fault.h"
#include "kit/platform/files.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <string>
#include <unistd.h>
#include <vector>

namespace mf_test {

// Shared by the tests of each file that includes this header; SetUp empties it, so a test can
// compare the exact sequence of reported operation names. Later failures within one test append,
// hence the clears inside loops.
inline std::vector<std::string> g_reports;
inline void record_report(const char* operation) {
    g_reports.emplace_back(operation);
}

class MemFileTest : public ::testing::Test {
  protected:
    void SetUp() override {
        char tmpl[] = "/tmp/twkit-memfile-XXXXXX";
        // mkdtemp overwrites the X characters in place, so the template has to be a writable array
        // and not a string literal.
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir_ = tmpl;
        kit_test_reset();
        plat::fault_clear();
        plat::crit_set_hook(nullptr);
        g_reports.clear();
        kit_error_handler = record_report;
    }
    void TearDown() override {
        // Released before the directory goes, because a memory file with deferred sections still
        // holds its text file open.
        for (MemFile* mf : owned_)
            mf_free(mf);
        plat::fault_clear();
        kit_test_reset();
        std::string cmd = "rm -rf '" + dir_ + "'";
        if (std::system(cmd.c_str()) != 0) ADD_FAILURE() << "cannot remove " << dir_;
    }

    std::string path(const std::string& rel) const { return dir_ + "/" + rel; }
    std::string write(const std::string& rel, const std::string& bytes) const {
        // The temporary stream is destroyed at the end of this statement, which flushes and closes
        // the file before its path is returned. An existing file is truncated, and binary mode
        // keeps the line ends as given.
        std::ofstream(path(rel), std::ios::binary) << bytes;
        return path(rel);
    }
    std::string read(const std::string& rel) const {
        std::ifstream in(path(rel), std::ios::binary);
        // A file that cannot be opened also yields an empty string; use exists() to tell it from
        // an empty file.
        return {std::istreambuf_iterator<char>(in), {}};
    }
    bool exists(const std::string& rel) const { return access(path(rel).c_str(), F_OK) == 0; }

    // A memory file freed at the end of the test.
    MemFile* make(int limit = 2000, int width = 80) {
        MemFile* mf = mf_new(static_cast<std::int16_t>(limit), static_cast<std::int16_t>(width));
        if (mf != nullptr) owned_.push_back(mf);
        return mf;
    }
    // Needed before a test calls mf_free itself, or TearDown would free the same record twice.
    void forget(MemFile* mf) { std::erase(owned_, mf); }

    // The rows of the current selection.
    static std::vector<std::string> rows(MemFile* mf) {
        std::vector<std::string> out;
        for (int i = 0; i < mf->sel_count; ++i) {
            // A null row becomes a visible marker, since building a string from a null pointer is
            // undefined.
            const char* t = mf_row(static_cast<std::int16_t>(i), mf);
            out.emplace_back(t != nullptr ? t : "<null>");
        }
        return out;
    }
    // Every row of the table, whatever is selected.
    static std::vector<std::string> table(const MemFile* mf) {
        std::vector<std::string> out;
        for (int i = 0; i < mf->row_count; ++i)
            out.emplace_back(mf->rows[i] != nullptr ? mf->rows[i]->text : "<null>");
        return out;
    }

    std::string dir_;
    std::vector<MemFile*> owned_;
};

} // namespace mf_test
