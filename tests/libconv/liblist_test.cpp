// The library list of the library dialog: which libraries of the current directory it offers,
// in which order and width, the field text its checks give, and where libconv.twd is found.
#include <filesystem>
#include <string>
#include <vector>

#include "fixture.h"
#include "kit/memfile/memfile.h"
#include "kit/platform/files.h"
#include "libconv/liblist.h"
#include "libconv/screen.h"

namespace cvtest {
namespace {

class LibList : public ConvTest {
  protected:
    void SetUp() override {
        ConvTest::SetUp();
        plat::dos_getcwd(&start);
        ASSERT_EQ(0, plat::dos_chdir(dir.path.c_str()));
    }
    void TearDown() override {
        mf_free(list);
        plat::dos_chdir(start.c_str());
        ConvTest::TearDown();
    }
    std::vector<std::string> rows() {
        std::vector<std::string> out;
        for (std::int16_t i = 0; list && i < list->row_count; ++i)
            out.emplace_back(mf_row(i, list));
        return out;
    }
    std::string start;
    MemFile* list = nullptr;
    const Bytes old = old_library(golden_objects());
};

TEST_F(LibList, OffersOnlyConvertibleLibrariesSortedAndAsWideAsTheLongestName) {
    dir.write("b forms.twd", old); // a name with a blank
    dir.write("A.TWD", old);
    dir.write("a_library_with_a_long_name.twd", old);
    dir.write("done.twd", converted_library(golden_objects()));
    dir.write("broken.twd", old.substr(0, 20));
    dir.write("other.txt", old);
    std::filesystem::create_directory(dir.path / "sub.twd");
    EXPECT_EQ(3, cv_list_build(&list));
    EXPECT_EQ(
        (std::vector<std::string>{"  A.TWD", "  a_library_with_a_long_name.twd", "  b forms.twd"}),
        rows());
    EXPECT_EQ(2 + static_cast<int>(std::string("a_library_with_a_long_name.twd").size()),
              list->row_width);
    // The libraries left out leave nothing pending: no message is shown for them.
    EXPECT_EQ("", message());
}

TEST_F(LibList, ChecksGiveTheFieldText) {
    dir.write("b forms.twd", old);
    dir.write("A.TWD", old);
    ASSERT_EQ(2, cv_list_build(&list));
    EXPECT_EQ(16, list->row_width); // at least 16 characters
    EXPECT_EQ("", cv_list_field_text(list));
    cv_list_mark(list, 1, true);
    EXPECT_EQ(1, cv_list_checked(list));
    EXPECT_EQ("b forms.twd", cv_list_field_text(list)); // the rest of the row, blank kept
    cv_list_mark(list, -1, true);
    EXPECT_EQ(CV_SELECTED, cv_list_field_text(list));
    EXPECT_EQ(static_cast<char>(CV_CHECK_MARK), rows()[0][0]);
    cv_list_mark(list, -1, false);
    EXPECT_EQ(0, cv_list_checked(list));
}

TEST_F(LibList, RebuiltWithoutWhatIsNoLongerConvertible) {
    dir.write("one.twd", old);
    dir.write("two.twd", old);
    ASSERT_EQ(2, cv_list_build(&list));
    dir.write("one.twd", converted_library(golden_objects()));
    EXPECT_EQ(1, cv_list_build(&list));
    EXPECT_EQ((std::vector<std::string>{"  two.twd"}), rows());
    std::filesystem::remove(dir.path / "two.twd");
    EXPECT_EQ(0, cv_list_build(&list));
    EXPECT_EQ(nullptr, list);
}

TEST_F(LibList, DialogLibraryPath) {
    const std::string installed = dir.file("installed/libconv.twd");
    std::string want;
    ASSERT_EQ(0, plat::dos_fullpath(dir.file("cfg/libconv.twd").c_str(), &want));
    // TWDPATH with or without its separator at the end names the same file.
    EXPECT_EQ(want, cv_dialog_path(dir.file("cfg").c_str(), installed));
    EXPECT_EQ(want, cv_dialog_path((dir.file("cfg") + "/").c_str(), installed));
    EXPECT_EQ(want, cv_dialog_path((dir.file("cfg") + "\\").c_str(), installed));
    // Unset or empty: the current directory's libconv.twd, else the installed copy.
    std::string installed_full;
    ASSERT_EQ(0, plat::dos_fullpath(installed.c_str(), &installed_full));
    EXPECT_EQ(installed_full, cv_dialog_path(nullptr, installed));
    EXPECT_EQ(installed_full, cv_dialog_path("", installed));
    dir.write("libconv.twd", "x");
    std::string here;
    ASSERT_EQ(0, plat::dos_fullpath(dir.file("libconv.twd").c_str(), &here));
    EXPECT_EQ(here, cv_dialog_path("", installed));
}

} // namespace
} // namespace cvtest
