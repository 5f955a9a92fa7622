// Whole conversions run in-process: messages, exit status and the files left behind,
// including a fault planted at every file operation of a run.
#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

#include "kit/display/kit.h"
#include "kit/display/window.h"
#include "kit/library/byteorder.h"
#include "kit/library/libcheck.h"
#include "kit/platform/fault.h"
#include "lib205up/app.h"
#include "lib205up/form305.h"
#include "tests/lib205up/fixtures.h"

using namespace fx;
namespace fs = std::filesystem;

namespace {

const char kBannerText[] = "\n"
                           "This is a conversion program used to translate TWD form libraries.\n"
                           "It takes a 2.05 version of a twd form library and changes it into\n"
                           "a 3.05 version.  The old version is saved in a file with the same\n"
                           "name but an extension of .old.\n"
                           " \n";

struct Result {
    int status;
    std::string out;
};

Result run(std::vector<std::string> args, int fail_alloc = 0) {
    kit_test_reset();
    lib205up_start();
    std::vector<char*> argv;
    args.insert(args.begin(), "lib205up");
    for (auto& a : args)
        argv.push_back(a.data());
    mem_fail_after(fail_alloc);
    testing::internal::CaptureStdout();
    const int status = lib205up_run(static_cast<int>(argv.size()), argv.data());
    Result r{status, testing::internal::GetCapturedStdout()};
    kit_close();
    return r;
}

// A 2.05 form; `grows` stores its value record without the NUL its count should hold, so
// that the re-save writes one byte more than the copy pass did.
Bytes form(const std::string& name, bool grows = false) {
    Form f;
    f.name = name;
    f.items = 2;
    f.fields = 1;
    const Bytes value = grows ? rec(-12, cstr_raw(4, "XXXX")) : value_rec("XXXX");
    return opening305(name) + geometry(Geometry{}) + form205(f) + message_window() +
           item_hdr(Item{2, 1, 1, 1, 10}) + text_rec("Label:") + item_hdr(Item{}) +
           field(Field{}, false) + value + trailer();
}

Bytes lib205(const std::vector<std::string>& names, int grow = -1, int hflags = 0) {
    std::vector<Object> objs;
    for (std::size_t i = 0; i < names.size(); ++i)
        objs.push_back({names[i], form(names[i], static_cast<int>(i) == grow)});
    return library(2, 2, objs, hflags);
}

std::set<std::string> files_in(const fs::path& dir) {
    std::set<std::string> names;
    for (const auto& e : fs::directory_iterator(dir))
        names.insert(e.path().filename().string());
    return names;
}

bool is_converted(const Bytes& b) {
    if (b.size() < 10 || b[8] != 3 || b[9] != 0) return false;
    std::vector<LbProblem> problems;
    return lb_check(reinterpret_cast<const std::uint8_t*>(b.data()), b.size(), &problems) == 0;
}

std::string lines(const std::string& out) {
    return out.substr(out.find(" \n") + 2);
}

class Run : public ::testing::Test {
  protected:
    TempDir dir;
    plat::FaultScope faults;
    void TearDown() override {
        fm_clock = [] { return FmClock{2026, 1, 1, 0, 0, 0}; };
    }
};

TEST_F(Run, ExitStatusTellsSuccessFromFailure) {
    const std::string lib = dir.write("FORMS.TWD", lib205({"A", "B"}));
    struct Case {
        std::vector<std::string> args;
        int status;
        std::string text;
    } cases[] = {
        {{}, 1, "Correct usage: lib205up lib_file_name\n"},
        {{lib, lib}, 1, "Correct usage: lib205up lib_file_name\n"},
        {{"--help"}, 0, "Correct usage: lib205up lib_file_name\n"},
        {{dir.file("NONE.TWD")}, 1, "Library file specified does not exist.\n"},
        {{lib}, 0, "Form A saved successfully.\nForm B saved successfully.\n"},
        {{lib}, 1, "This library has already been converted.\n"},
    };
    for (const Case& c : cases) {
        const Result r = run(c.args);
        EXPECT_EQ(r.status, c.status) << c.text;
        EXPECT_EQ(r.out, kBannerText + c.text);
    }
    const Result v = run({"--version"});
    EXPECT_EQ(v.status, 0);
    EXPECT_EQ(v.out.rfind("lib205up version ", 0), 0u) << v.out;
    EXPECT_TRUE(is_converted(dir.read("FORMS.TWD")));
    EXPECT_TRUE(dir.read("FORMS.old") == lib205({"A", "B"}));
    EXPECT_EQ(files_in(dir.path), (std::set<std::string>{"FORMS.TWD", "FORMS.old"}));
}

TEST_F(Run, MemoryShortAnywhere) {
    // Each allocation of a run in turn fails: the transfer buffer falls back to its small size
    // silently; any other failure ends the run with the library untouched and no file left.
    const Bytes original = lib205({"A", "B"});
    int refused = 0, completed = 0;
    for (int nth = 1; nth <= 40; ++nth) {
        const std::string lib = dir.write("FORMS.TWD", original);
        const Result r = run({lib}, nth);
        if (r.status == 0) {
            ++completed;
            EXPECT_TRUE(dir.read("FORMS.old") == original);
            fs::remove(dir.file("FORMS.old"));
            continue;
        }
        if (lines(r.out) == "Insufficient memory.\n") ++refused;
        EXPECT_TRUE(dir.read("FORMS.TWD") == original) << nth << lines(r.out);
        EXPECT_EQ(files_in(dir.path), std::set<std::string>{"FORMS.TWD"}) << nth << lines(r.out);
    }
    EXPECT_GE(refused, 5);
    EXPECT_GE(completed, 1); // the transfer buffer fell back, or nth lay past the last allocation
}

TEST_F(Run, BadInputLeavesTheLibraryUntouched) {
    Bytes wrong_sig = lib205({"A"});
    wrong_sig[6] = 'X';
    Bytes unknown = lib205({"A"});
    unknown[8] = 1;
    unknown[9] = static_cast<char>(136);
    Bytes count = lib205({"A", "B"});
    count.replace(10, 2, i16(3));
    Bytes no_trailer = library(2, 2, {{"A", form("A").substr(0, form("A").size() - 13)}});
    Bytes long_string = lib205({"A"});
    const std::size_t at = long_string.find(cstr("fld"));
    long_string.replace(at, 2, i16(17)); // a count above the field's 16
    Bytes stray = library(2, 2, {{"A", geometry(Geometry{}) + form("A")}});
    const std::string corrupted = "File or program has been corrupted\n";
    struct Case {
        const char* what;
        Bytes file;
        std::string text;
    } cases[] = {
        {"short file", Bytes(20, 'x'), "Unable to read library record.\n" + corrupted},
        {"not a header", rec(-3, Bytes(34, '\0')), "Unable to read library record.\n" + corrupted},
        {"unknown version", unknown,
         "This is an unknown library format, it cannot be converted\nwith this program.\n"},
        {"wrong signature", wrong_sig, "Cannot open source library.\n"},
        {"wrong count", count, corrupted},
        {"no trailer", no_trailer, corrupted},
        {"record of another kind", stray, corrupted},
        {"string too long", long_string, corrupted},
        {"misnamed", library(2, 2, {{"A", form("B")}}),
         "Error - form B is stored under the name A; nothing was converted.\n"},
        {"two of one name", library(2, 2, {{"A", form("A")}, {"A", form("A")}}),
         "Error - the library holds two forms named A; nothing was converted.\n"},
        {"checked out", library(2, 2, {{"A", form("A")}, {"B", form("B"), 0x40, "ABC"}}),
         "Form A saved successfully.\n"
         "Error - form B is checked out by user ABC; release it and run again.\n"},
    };
    for (const Case& c : cases) {
        const std::string lib = dir.write("FORMS.TWD", c.file);
        const Result r = run({lib});
        EXPECT_EQ(r.status, 1) << c.what;
        EXPECT_EQ(lines(r.out), c.text) << c.what;
        EXPECT_TRUE(dir.read("FORMS.TWD") == c.file) << c.what;
        EXPECT_EQ(files_in(dir.path), std::set<std::string>{"FORMS.TWD"}) << c.what;
    }
}

// The 2.05 library's close at the end of the copy pass is checked like every library
// operation: a failed close stops the run with its library message.
TEST_F(Run, AFailedCloseOfThe205LibraryStopsTheRun) {
    const Bytes original = lib205({"A", "B"});
    const std::string lib = dir.write("FORMS.TWD", original);
    plat::fault_set(plat::FileOp::close, 2, EIO); // 1: the version check's own stream
    const Result r = run({lib});
    plat::fault_clear();
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(lines(r.out), "Error closing file\n");
    EXPECT_TRUE(dir.read("FORMS.TWD") == original);
    EXPECT_EQ(files_in(dir.path), std::set<std::string>{"FORMS.TWD"});
}

TEST_F(Run, ReadOnlyLibraryWithAGrowingFormIsConvertedAndKeepsItsFlags) {
    for (int flags : {0x0100, 0x0200}) {
        const Bytes original = lib205({"A", "B", "C"}, 1, flags);
        const std::string lib = dir.write("FORMS.TWD", original);
        const Result r = run({lib});
        EXPECT_EQ(r.status, 0) << r.out;
        // The walk goes on at C after B moved in the repack, and saves every form once.
        EXPECT_EQ(lines(r.out), "Form A saved successfully.\nForm B saved successfully.\n"
                                "Form C saved successfully.\n");
        const Bytes out = dir.read("FORMS.TWD");
        EXPECT_TRUE(is_converted(out));
        EXPECT_EQ(lb_le16(reinterpret_cast<const std::uint8_t*>(out.data()) + 18), flags);
        EXPECT_EQ(lb_le16(reinterpret_cast<const std::uint8_t*>(out.data()) + 12), 2 + 20);
        EXPECT_TRUE(dir.read("FORMS.old") == original);
        EXPECT_EQ(files_in(dir.path), (std::set<std::string>{"FORMS.TWD", "FORMS.old"}));
        fs::remove(dir.file("FORMS.old"));
    }
}

TEST_F(Run, SavesTheTrueDate) {
    fm_clock = [] { return FmClock{2026, 1, 1, 1, 2, 3}; };
    const std::string lib = dir.write("FORMS.TWD", lib205({"A"}));
    ASSERT_EQ(run({lib}).status, 0);
    const Bytes out = dir.read("FORMS.TWD");
    const std::size_t form_at = lb_le32(reinterpret_cast<const std::uint8_t*>(out.data()) + 76);
    // Form record after the opening (32) and geometry (26) records: header 6, 15 words, 2
    // bytes, then F14, F15, F16 (date), F17 (time).
    const auto* f = reinterpret_cast<const std::uint8_t*>(out.data()) + form_at + 58 + 6 + 30 + 2;
    EXPECT_EQ(lb_le32(f + 8), 2461042u);
    EXPECT_EQ(lb_le32(f + 12), 3723u);
}

TEST_F(Run, NamesAndPlaces) {
    // An entry with offset 0 and length 0, as the earlier converter keeps them.
    const Bytes a = form("A");
    const std::int64_t attrs = 70 + 80;
    const Bytes kept = header(2, 2, 1, 2, attrs) + entry(0, 0, "NONE") +
                       entry(attrs + 1314, static_cast<std::int64_t>(a.size()), "A") +
                       attr_block() + a;
    fs::create_directories(dir.path / "dir.v1");
    fs::create_directories(dir.path / "cwd");
    struct Case {
        const char* what;
        std::string arg; // relative to the test directory
        Bytes file;
        std::string backup;
    } cases[] = {
        {"no extension", "FORMS", lib205({"A"}), "FORMS.old"},
        {"dotted directory", "dir.v1/forms", lib205({"A"}), "dir.v1/forms.old"},
        {"dotted directory, backslash", "dir.v1\\forms.twd", lib205({"A"}), "dir.v1/forms.old"},
        {"entry without object", "KEPT.TWD", kept, "KEPT.old"},
    };
    const fs::path cwd = fs::current_path();
    for (const Case& c : cases) {
        std::string host = c.arg;
        std::replace(host.begin(), host.end(), '\\', '/');
        dir.write(host, c.file);
        fs::current_path(dir.path);
        const Result r = run({c.arg});
        fs::current_path(cwd);
        EXPECT_EQ(r.status, 0) << c.what << r.out;
        EXPECT_TRUE(is_converted(dir.read(host))) << c.what;
        EXPECT_TRUE(dir.read(c.backup) == c.file) << c.what;
        fs::remove(dir.file(host));
        fs::remove(dir.file(c.backup));
    }
    // A library outside the current directory: nothing is made where the program runs.
    const std::string lib = dir.write("dir.v1/OUT.TWD", lib205({"A"}));
    fs::current_path(dir.path / "cwd");
    const Result r = run({lib});
    fs::current_path(cwd);
    EXPECT_EQ(r.status, 0);
    EXPECT_TRUE(files_in(dir.path / "cwd").empty());
    EXPECT_EQ(files_in(dir.path / "dir.v1"), (std::set<std::string>{"OUT.TWD", "OUT.old"}));
    // Paths of any length, derived names included.
    const std::string deep = std::string(60, 'd') + "/" + std::string(60, 'e');
    fs::create_directories(dir.path / deep);
    const std::string long_lib =
        dir.write(deep + "/" + std::string(40, 'L') + ".TWD", lib205({"A"}));
    ASSERT_GT(long_lib.size(), 160u);
    EXPECT_EQ(run({long_lib}).status, 0);
    EXPECT_TRUE(is_converted(dir.read(deep + "/" + std::string(40, 'L') + ".TWD")));
    EXPECT_TRUE(dir.read(deep + "/" + std::string(40, 'L') + ".old") == lib205({"A"}));
    // A backup name that is the library itself is refused.
    const Bytes old = lib205({"A"});
    const std::string same = dir.write("LIB.OLD", old);
    const Result refused = run({same});
    EXPECT_EQ(refused.status, 1);
    EXPECT_NE(refused.out.find("is the library itself"), std::string::npos) << refused.out;
    EXPECT_TRUE(dir.read("LIB.OLD") == old);
}

// The backup name is the program's own: a file named like it in another case is neither set
// aside nor deleted. The converted library keeps the original's permission bits.
TEST_F(Run, TheBackupNameIsExactAndThePermissionBitsStay) {
    const Bytes original = lib205({"A"});
    const std::string lib = dir.write("FORMS.TWD", original);
    ASSERT_EQ(chmod(lib.c_str(), 0640), 0);
    dir.write("forms.OLD", "another file");
    const Result r = run({lib});
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_TRUE(is_converted(dir.read("FORMS.TWD")));
    EXPECT_TRUE(dir.read("FORMS.old") == original);
    EXPECT_EQ(dir.read("forms.OLD"), "another file");
    EXPECT_EQ(files_in(dir.path), (std::set<std::string>{"FORMS.TWD", "FORMS.old", "forms.OLD"}));
    struct stat st {};
    ASSERT_EQ(stat(lib.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
}

TEST_F(Run, AFailedRenameKeepsEveryFileNamed) {
    const Bytes original = lib205({"A", "B"});
    int failures = 0;
    for (int nth = 1;; ++nth) {
        const std::string lib = dir.write("FORMS.TWD", original);
        dir.write("FORMS.old", "earlier backup");
        plat::fault_set(plat::FileOp::rename, nth, EIO);
        const Result r = run({lib});
        plat::fault_clear();
        if (r.status == 0) break;
        ++failures;
        EXPECT_TRUE(dir.read("FORMS.TWD") == original) << nth << r.out;
        EXPECT_EQ(dir.read("FORMS.old"), "earlier backup") << nth << r.out;
        for (const std::string& f : files_in(dir.path)) {
            if (f == "FORMS.TWD" || f == "FORMS.old") continue;
            EXPECT_NE(r.out.find(f), std::string::npos) << f << " not named: " << r.out;
            EXPECT_TRUE(is_converted(dir.read(f))) << f;
            fs::remove(dir.file(f));
        }
    }
    EXPECT_GE(failures, 2);
}

// Where the library cannot even be put back under its name, the message says where it is.
TEST_F(Run, AnUndoThatFailsToo) {
    const Bytes original = lib205({"A"});
    const std::string lib = dir.write("FORMS.TWD", original);
    plat::fault_set(plat::FileOp::link, 1, EPERM, true); // no hard links: two renames
    plat::fault_set(plat::FileOp::rename, 2, EIO, true); // the second one and its undo fail
    const Result r = run({lib});
    plat::fault_clear();
    EXPECT_EQ(r.status, 1);
    EXPECT_FALSE(fs::exists(dir.file("FORMS.TWD")));
    EXPECT_TRUE(dir.read("FORMS.old") == original);
    EXPECT_EQ(r.out.find("is unchanged"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("the 2.05 library is now " + dir.file("FORMS.old")), std::string::npos)
        << r.out;
    for (const std::string& f : files_in(dir.path)) {
        if (f == "FORMS.old") continue;
        EXPECT_NE(r.out.find(f), std::string::npos) << f << " not named: " << r.out;
        EXPECT_TRUE(is_converted(dir.read(f))) << f;
    }
}

// A fault at every file operation of a whole run: afterwards either the converted library
// is in place with the 2.05 library as its backup, or the 2.05 library is untouched (and a
// kept converted file is named); the earlier backup is never lost and nothing stray is left.
TEST_F(Run, FaultSweepLosesNothing) {
    using plat::FileOp;
    const Bytes original = lib205({"A", "B", "C"}, 1);
    const std::string earlier = "earlier backup";
    const std::string lib = dir.file("FORMS.TWD");
    auto fresh = [&] {
        for (const std::string& f : files_in(dir.path))
            fs::remove(dir.file(f));
        dir.write("FORMS.TWD", original);
        dir.write("FORMS.old", earlier);
    };
    fresh();
    plat::fault_clear();
    ASSERT_EQ(run({lib}).status, 0);
    int counts[static_cast<int>(FileOp::count_)];
    for (int op = 0; op < static_cast<int>(FileOp::count_); ++op)
        counts[op] = plat::fault_calls(static_cast<FileOp>(op));
    int converted = 0, untouched = 0, updating = 0;
    for (int op = 0; op < static_cast<int>(FileOp::count_); ++op) {
        for (int nth = 1; nth <= counts[op]; ++nth) {
            fresh();
            plat::fault_set(static_cast<FileOp>(op), nth, EIO);
            const Result r = run({lib});
            plat::fault_clear();
            const std::string where =
                "op " + std::to_string(op) + " call " + std::to_string(nth) + ": " + lines(r.out);
            const Bytes now = dir.read("FORMS.TWD");
            std::set<std::string> extra = files_in(dir.path);
            extra.erase("FORMS.TWD");
            extra.erase("FORMS.old");
            if (is_converted(now)) {
                ++converted;
                EXPECT_TRUE(dir.read("FORMS.old") == original) << where;
                if (r.out.find("Error updating forms.") != std::string::npos) {
                    ++updating;
                    EXPECT_EQ(r.status, 1) << where;
                }
            } else {
                ++untouched;
                EXPECT_TRUE(now == original) << where;
                EXPECT_EQ(dir.read("FORMS.old"), earlier) << where;
                EXPECT_EQ(r.status, 1) << where;
            }
            for (const std::string& f : extra)
                EXPECT_NE(r.out.find(f), std::string::npos) << "stray " << f << " after " << where;
        }
    }
    // A full disk stays full: every write from the nth on fails.
    for (int nth = 1; nth <= counts[static_cast<int>(FileOp::write)]; nth += 3) {
        fresh();
        plat::fault_set(FileOp::write, nth, ENOSPC, true);
        const Result r = run({lib});
        plat::fault_clear();
        EXPECT_EQ(r.status, 1) << nth;
        EXPECT_TRUE(dir.read("FORMS.TWD") == original) << nth << lines(r.out);
        EXPECT_EQ(dir.read("FORMS.old"), earlier) << nth;
        EXPECT_EQ(files_in(dir.path), (std::set<std::string>{"FORMS.TWD", "FORMS.old"}))
            << nth << lines(r.out);
    }
    EXPECT_GT(converted, 0);
    EXPECT_GT(untouched, 100);
    EXPECT_GT(updating, 0); // the re-save pass ended early, the library still put in place
}

} // namespace

namespace {

TEST(ProgramStartUp, Lib205upFillsTheVideoAndLibrarySlots) {
    kit_test_reset();
    for (int s = 0; s < KIT_HOOK_COUNT; ++s)
        kit_set_startup(static_cast<KitHookSlot>(s), nullptr);
    lib205up_start();
    for (int s = 0; s < KIT_HOOK_COUNT; ++s)
        EXPECT_EQ(kit_startup_hook(static_cast<KitHookSlot>(s)) != nullptr,
                  s == KIT_HOOK_VIDEO || s == KIT_HOOK_LIBRARY)
            << "slot " << s;
    EXPECT_GE(lb_order_mode, 0);
    kit_test_reset();
}

} // namespace
