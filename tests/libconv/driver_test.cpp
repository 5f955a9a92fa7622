// Converting a library in place: what is on disk after a success, and that every failure
// leaves the library (and its backup) exactly as it was, with no temporary file behind.
#include <cerrno>
#include <fstream>
#include <sys/stat.h>
#include <utility>

#include "fixture.h"
#include "libconv/driver.h"
#include "libconv/names.h"

namespace cvtest {
namespace {

// Each region gets 7, the value golden_objects(7, 7) is built with, so a successful run can be
// compared with golden byte for byte.
int answer_7(void*, CvRegion* r) {
    r->data.answer = 7;
    return 1;
}

class Driver : public ConvTest {
  protected:
    // A file system without hard links: every link is refused as FAT refuses it.
    static void no_links() { plat::fault_set(plat::FileOp::link, 1, EPERM, true); }
    int run(const std::string& path, bool keep = true) {
        CvConv conv;
        conv.slots = &slots;
        conv.region_value = answer_7;
        return cv_convert_file(&conv, path.c_str(), CvFileOptions{keep, false}, &result);
    }
    // Members are initialized in the order they are declared: objs has to stand before old and
    // golden, which are built from it.
    const std::vector<Obj> objs = golden_objects(7, 7);
    const Bytes old = old_library(objs);
    const Bytes golden = converted_library(objs);
    CvFileResult result;
};

TEST_F(Driver, KeepReplacesAPreviousBackup) {
    const std::string lib = dir.write("FORMS.TWD", old);
    dir.write("FORMS.old", "previous backup");
    ASSERT_EQ(1, run(lib)) << message();
    EXPECT_TRUE(dir.read("FORMS.TWD") == golden);
    EXPECT_TRUE(dir.read("FORMS.old") == old);
    EXPECT_EQ((std::vector<std::string>{"FORMS.TWD", "FORMS.old"}), listing(dir.path));
}

TEST_F(Driver, NoKeepDeletesTheBackupAndAPreviousOne) {
    const std::string lib = dir.write("FORMS.TWD", old);
    dir.write("FORMS.old", "previous backup");
    ASSERT_EQ(1, run(lib, false)) << message();
    EXPECT_TRUE(dir.read("FORMS.TWD") == golden);
    EXPECT_EQ((std::vector<std::string>{"FORMS.TWD"}), listing(dir.path));
}

// The backup name is the program's own: a file whose name differs from it only in case is
// another file, neither set aside nor deleted, whether the backup is kept or not.
TEST_F(Driver, AFileNamedLikeTheBackupInAnotherCaseIsLeftAlone) {
    for (bool keep : {true, false}) {
        SCOPED_TRACE(keep);
        // Written anew in each pass, since the first has left a converted library under this name.
        const std::string lib = dir.write("FORMS.TWD", old);
        dir.write("forms.OLD", "another file");
        ASSERT_EQ(1, run(lib, keep)) << message();
        EXPECT_TRUE(dir.read("FORMS.TWD") == golden);
        EXPECT_EQ("another file", dir.read("forms.OLD"));
        const std::vector<std::string> kept{"FORMS.TWD", "FORMS.old", "forms.OLD"};
        const std::vector<std::string> dropped{"FORMS.TWD", "forms.OLD"};
        EXPECT_EQ(keep ? kept : dropped, listing(dir.path));
        // Removes the backup of the first pass, so that the second starts without one. After the
        // second there is nothing to remove, which std::filesystem::remove reports by returning
        // false, not by an error.
        std::filesystem::remove(dir.file("FORMS.old"));
    }
}

TEST_F(Driver, NamesFollowTheRealCaseAndPermissionsAreKept) {
    const std::string lib = dir.write("Forms.TWD", old);
    ASSERT_EQ(0, chmod(lib.c_str(), 0640));
    std::string path;
    // The path built here ends in forms.twd, a name that does not exist in this case; the run has
    // to find Forms.TWD from it and name the backup after the file found.
    ASSERT_TRUE(cv_library_path(dir.file("forms"), &path));
    ASSERT_EQ(1, run(path)) << message();
    EXPECT_EQ((std::vector<std::string>{"Forms.TWD", "Forms.old"}), listing(dir.path));
    EXPECT_TRUE(dir.read("Forms.TWD") == golden);
    struct stat st {};
    ASSERT_EQ(0, stat(lib.c_str(), &st));
    // The converted library is a new file put in place of the old one, so the mode must be carried
    // over to it. The mask drops the file type bits and keeps the permission, set-id and sticky
    // bits.
    EXPECT_EQ(0640u, st.st_mode & 07777);
}

TEST_F(Driver, TemporaryFileIsMadeInTheLibrarysDirectory) {
    std::filesystem::create_directory(dir.path / "sub");
    const std::string lib = dir.write("sub/FORMS.TWD", old);
    // The callback is a plain function pointer and cannot capture, so it reaches seen and where
    // through static storage. seen outlives the test and is cleared before use.
    static std::vector<std::string> seen;
    seen.clear();
    static const emit::TempDir* where;
    where = &dir;
    CvConv conv;
    conv.slots = &slots;
    conv.region_value = [](void*, CvRegion* r) {
        // A region is asked about in the middle of the conversion, which is when the temporary
        // file can be seen next to the library.
        seen = listing(where->path / "sub");
        r->data.answer = 7;
        return 1;
    };
    ASSERT_EQ(1, cv_convert_file(&conv, lib.c_str(), CvFileOptions{}, &result)) << message();
    ASSERT_EQ(2u, seen.size());
    EXPECT_EQ("FORMS.TWD", seen[0]);
    // rfind with position 0 is a test for a prefix: the name is TW and six more characters.
    EXPECT_EQ(0u, seen[1].rfind("TW", 0)) << seen[1];
    EXPECT_EQ(8u, seen[1].size());
    EXPECT_EQ((std::vector<std::string>{"sub"}), listing(dir.path));
    EXPECT_EQ((std::vector<std::string>{"FORMS.TWD", "FORMS.old"}), listing(dir.path / "sub"));
}

TEST_F(Driver, LongPathsAreNotCut) {
    std::filesystem::path deep = dir.path;
    // Six names of 60 characters, each short enough for a single name, add 6 x 61 = 366 characters
    // to the path with their separators.
    for (int i = 0; i < 6; ++i)
        deep /= std::string(60, static_cast<char>('a' + i));
    std::filesystem::create_directories(deep);
    const std::string lib = (deep / "FORMS.TWD").string();
    ASSERT_GT(lib.size(), 300u);
    { std::ofstream(lib, std::ios::binary) << old; }
    ASSERT_EQ(1, run(lib)) << message();
    EXPECT_EQ((std::vector<std::string>{"FORMS.TWD", "FORMS.old"}), listing(deep));
    std::ifstream in(lib, std::ios::binary);
    EXPECT_TRUE(std::string(std::istreambuf_iterator<char>(in), {}) == golden);
}

TEST_F(Driver, WithoutHardLinksTwoRenamesDoIt) {
    no_links();
    const std::string lib = dir.write("FORMS.TWD", old);
    // With links refused, there is a moment when no file has the library's name: the library is
    // first renamed to the backup, then the converted file takes its place.
    ASSERT_EQ(1, run(lib)) << message();
    EXPECT_TRUE(dir.read("FORMS.TWD") == golden);
    EXPECT_TRUE(dir.read("FORMS.old") == old);
}

TEST_F(Driver, WithoutHardLinksAFailedSecondRenameIsUndone) {
    no_links();
    const std::string lib = dir.write("FORMS.TWD", old);
    dir.write("FORMS.old", "previous backup");
    // Renames: previous backup set aside, library to backup, converted file to library.
    plat::fault_set(plat::FileOp::rename, 3, EACCES);
    EXPECT_EQ(0, run(lib));
    EXPECT_EQ("Error writing file", message());
    EXPECT_TRUE(dir.read("FORMS.TWD") == old);
    EXPECT_EQ("previous backup", dir.read("FORMS.old"));
    EXPECT_EQ((std::vector<std::string>{"FORMS.TWD", "FORMS.old"}), listing(dir.path));
}

TEST_F(Driver, FailedExchangeStepsLeaveLibraryAndBackup) {
    // With a previous backup: its rename aside (rename 1), the link, the replace (rename 2).
    const std::pair<plat::FileOp, int> steps[] = {
        {plat::FileOp::rename, 1}, {plat::FileOp::link, 1}, {plat::FileOp::rename, 2}};
    for (const auto& [op, nth] : steps) {
        SCOPED_TRACE(static_cast<int>(op));
        const std::string lib = dir.write("FORMS.TWD", old);
        dir.write("FORMS.old", "previous backup");
        plat::fault_set(op, nth, EACCES);
        EXPECT_EQ(0, run(lib));
        // Cleared before the next pass, whose own calls must not meet this fault.
        plat::fault_clear();
        EXPECT_EQ("Error writing file", message());
        EXPECT_TRUE(dir.read("FORMS.TWD") == old);
        EXPECT_EQ("previous backup", dir.read("FORMS.old"));
        EXPECT_EQ((std::vector<std::string>{"FORMS.TWD", "FORMS.old"}), listing(dir.path));
    }
}

// Faults while converting: the library stays byte for byte, nothing else is left.
TEST_F(Driver, FaultsLeaveTheLibraryAsItWas) {
    // How many records a clean conversion writes (one write each; the temporary file is
    // flushed only by its sync, the first flush).
    {
        emit::TempDir clean;
        const std::string lib = clean.write("FORMS.TWD", old);
        plat::fault_clear();
        ASSERT_EQ(1, run(lib)) << message();
    }
    const int writes = plat::fault_calls(plat::FileOp::write);
    // With more than 20 writes, writes / 2 is at least 10, so that error strikes well after the
    // third write and well before the last one.
    ASSERT_GT(writes, 20);
    struct Case {
        const char* what;
        plat::FileOp op;
        int nth;
        int host_errno;
        bool repeat;
        const char* message;
    };
    // A full disk stays full, so that fault repeats; the others fail one call and let the clean-up
    // after it succeed. The second open is the one that makes the temporary file, since the
    // library itself is opened first.
    const Case cases[] = {
        {"disk full", plat::FileOp::write, 3, ENOSPC, true, "Error writing file"},
        {"critical error while writing", plat::FileOp::write, writes / 2, EIO, false,
         "Error writing file"},
        {"directory not writable", plat::FileOp::open, 2, EACCES, false, "Error opening file"},
        {"read error", plat::FileOp::read, 4, EIO, false, "Error reading file"},
        {"failed sync", plat::FileOp::flush, 1, EIO, false, "Error writing file"},
        {"failed close of the new library", plat::FileOp::close, 1, EIO, false,
         "Error closing file"},
        {"positioning fails", plat::FileOp::seek, 1, EINVAL, false,
         "File positioning error occurred when searching the library."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string lib = dir.write("FORMS.TWD", old);
        plat::fault_set(c.op, c.nth, c.host_errno, c.repeat);
        EXPECT_EQ(0, run(lib));
        plat::fault_clear();
        EXPECT_EQ(c.message, message());
        // The flag must be down again after a failure, or it would still be up when the next
        // library is converted.
        EXPECT_EQ(0, crit_flag);
        EXPECT_TRUE(dir.read("FORMS.TWD") == old);
        EXPECT_EQ((std::vector<std::string>{"FORMS.TWD"}), listing(dir.path));
    }
}

TEST_F(Driver, BadLibrariesAreRefusedAndLeftAlone) {
    using namespace emit;
    struct Case {
        const char* what;
        Bytes bytes; // empty: no file
        int mode;
        const char* message;
    };
    // 30 bytes are less than the 70 of the header record, while cutting 10 bytes from the end
    // leaves the header whole and the last object short.
    const Case cases[] = {
        {"missing", "", 0644, "Cannot find the requested file."},
        {"not a library", "just some text, not a library at all......", 0644,
         "This file is not a TWD library file."},
        {"truncated header", old.substr(0, 30), 0644,
         "Unexpected end of library file encountered."},
        {"truncated object", old.substr(0, old.size() - 10), 0644,
         "Unexpected end of library file encountered."},
        {"read-only", old, 0444, "Access denied - No permission for file."},
        {"already converted", golden, 0644,
         "This library is not the latest version.  Cannot convert it."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The case before may have left a read-only file, so the next write has to create a new
        // one instead of opening that.
        std::filesystem::remove(dir.file("FORMS.TWD"));
        const std::string lib = dir.file("FORMS.TWD");
        if (!c.bytes.empty()) {
            dir.write("FORMS.TWD", c.bytes);
            chmod(lib.c_str(), static_cast<mode_t>(c.mode));
        }
        EXPECT_EQ(0, run(lib));
        EXPECT_EQ(c.message, message());
        if (!c.bytes.empty()) {
            EXPECT_TRUE(dir.read("FORMS.TWD") == c.bytes);
            EXPECT_EQ((std::vector<std::string>{"FORMS.TWD"}), listing(dir.path));
        } else {
            EXPECT_TRUE(listing(dir.path).empty());
        }
    }
}

TEST_F(Driver, DirectoryNamedLikeALibraryIsNoLibrary) {
    std::filesystem::create_directory(dir.path / "FORMS.TWD");
    // The check and the conversion must agree: both treat a directory as a library that is not
    // there.
    EXPECT_EQ(0, cv_convertible(dir.file("FORMS.TWD").c_str()));
    EXPECT_EQ("Cannot find the requested file.", message());
    EXPECT_EQ(0, run(dir.file("FORMS.TWD")));
    EXPECT_EQ("Cannot find the requested file.", message());
    EXPECT_EQ((std::vector<std::string>{"FORMS.TWD"}), listing(dir.path));
}

TEST_F(Driver, ConvertibleCheck) {
    using namespace emit;
    struct Case {
        const char* what;
        Bytes bytes;
        int ok;
        const char* message;
    };
    // cv_convertible tells an already converted library apart from other releases, whereas
    // cv_convert_file, run on the same golden bytes in the test of bad libraries, reports it as
    // not the latest version.
    const Case cases[] = {
        {"old release", old, 1, ""},
        {"already converted", golden, 0,
         "This library has already been converted.  Cannot convert it."},
        {"release 3.05", header(3, 0, 0, 0, 70) + attr_block(), 0,
         "This library is not the latest version.  Cannot convert it."},
        {"header of 65 bytes", rec_len(-1, 71, header(1, 136, 0, 0, 71).substr(6) + "x"), 0,
         "This library has been corrupted and can no longer be used."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string lib = dir.write("X.TWD", c.bytes);
        EXPECT_EQ(c.ok, cv_convertible(lib.c_str()));
        EXPECT_EQ(c.message, message());
    }
}

} // namespace
} // namespace cvtest
