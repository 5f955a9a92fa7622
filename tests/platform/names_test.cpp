// Paths, drives and case-insensitive resolution; names taken exactly; directories, rename,
// remove, mktemp.
#include "host_fixture.h"
#include "kit/platform/dos_internal.h"

#include <cerrno>
#include <clocale>
#include <cstdlib>
#include <functional>
#include <set>

using host_test::g_hook;
using host_test::HostTest;
using host_test::scripted_hook;
using namespace plat;

namespace {

using NamesTest = HostTest;

TEST_F(NamesTest, ResolvesExistingComponentsWithoutRegardToCase) {
    make_dir("Src");
    make_file("Src/Main.C");
    make_file("Src/dup.h");
    make_file("Src/DUP.H");
    make_file("Src/Both");
    make_file("Src/both");
    struct Case {
        const char* given;
        const char* host; // relative to the scratch directory
    } cases[] = {
        {"src\\main.c", "Src/Main.C"},                                 // both separators, real case
        {"SRC/MAIN.C", "Src/Main.C"},   {"src//main.c", "Src/Main.C"}, // repeated separators
        {"src/Dup.h", "Src/Dup.h"},     // ambiguous: the given spelling stays
        {"src/both", "Src/both"},       // an exact match wins
        {"src/New.Txt", "Src/New.Txt"}, // a new name keeps its case
        {"nodir/X.c", "nodir/X.c"},     // below a missing directory nothing is resolved
    };
    for (const auto& c : cases)
        EXPECT_EQ(dos_host_path(path(c.given).c_str()), path(c.host)) << c.given;
    enter();
    EXPECT_EQ(dos_host_path("SRC\\MAIN.C"), "Src/Main.C");
}

TEST_F(NamesTest, DrivesAndFullPaths) {
    make_dir("Data");
    make_dir("Data/Libs");
    make_file("Data/Libs/Forms.twd");
    // Default table: every letter is the root, the current drive is C.
    EXPECT_EQ(dos_getdrive(), 2);
    EXPECT_EQ(dos_host_path(("D:" + path("data")).c_str()), path("Data"));
    std::string full;
    enter();
    ASSERT_EQ(dos_fullpath("data\\LIBS\\forms.TWD", &full), 0);
    EXPECT_EQ(full, "C:" + path("Data/Libs/Forms.twd"));
    ASSERT_EQ(dos_fullpath("data/./libs/../Libs/new.twd", &full), 0);
    EXPECT_EQ(full, "C:" + path("Data/Libs/new.twd"));

    std::string table = "C=" + path("Data") + ";e=" + path("Data/Libs/");
    setenv("TW_DRIVES", table.c_str(), 1);
    dos_drives_reload();
    EXPECT_EQ(dos_host_path("C:\\LIBS\\FORMS.TWD"), path("Data/Libs/Forms.twd"));
    EXPECT_EQ(dos_host_path("\\libs"), path("Data/Libs")); // root of the current drive
    EXPECT_EQ(dos_host_path("E:/forms.twd"), path("Data/Libs/Forms.twd"));
    ASSERT_EQ(dos_fullpath("E:\\forms.twd", &full), 0);
    EXPECT_EQ(full, "E:/Forms.twd");
    EXPECT_EQ(dos_fullpath("Q:\\x", &full), DOS_EPATH_NOT_FOUND); // no such drive
    EXPECT_EQ(dos_setdrive(16), DOS_EINVALID_DRIVE);

    // Selecting a drive enters its directory; each drive keeps its own.
    ASSERT_EQ(dos_chdir("C:\\LIBS"), 0);
    ASSERT_EQ(dos_setdrive(4), 0);
    EXPECT_EQ(dos_getdrive(), 4);
    std::string cwd;
    ASSERT_EQ(dos_getcwd(&cwd), 0);
    EXPECT_EQ(cwd, "E:/");
    EXPECT_EQ(dos_host_path("C:forms.twd"), path("Data/Libs/Forms.twd"));
    ASSERT_EQ(dos_setdrive(2), 0);
    ASSERT_EQ(dos_getcwd(&cwd), 0);
    EXPECT_EQ(cwd, "C:/Libs");
}

// ".." never climbs above a drive's root, whether the path starts at the root, at another
// drive's directory or at the current directory.
TEST_F(NamesTest, DotDotStopsAtTheDrivesRoot) {
    make_dir("Data");
    make_dir("Data/etc");
    make_dir("Data/Sub");
    make_file("Data/file");
    make_dir("etc");
    make_file("etc/passwd");
    const std::string table = "C=/;D=" + path("Data");
    setenv("TW_DRIVES", table.c_str(), 1);
    dos_drives_reload();
    struct Case {
        const char* given;
        const char* host; // relative to the scratch directory
        const char* full;
    } cases[] = {
        {"D:\\..\\..\\etc", "Data/etc", "D:/etc"},
        {"D:\\..\\..", "Data", "D:/"},
        {"D:/../etc/passwd", "Data/etc/passwd", "D:/etc/passwd"}, // not the scratch etc/passwd
        {"D:\\sub\\..\\..\\..\\sub\\.\\x", "Data/Sub/x", "D:/Sub/x"},
        {"D:\\SUB\\..", "Data", "D:/"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(dos_host_path(c.given), path(c.host)) << c.given;
        std::string full;
        ASSERT_EQ(dos_fullpath(c.given, &full), 0) << c.given;
        EXPECT_EQ(full, c.full) << c.given;
    }
    // Below a file or a missing directory ".." is left to the host, which refuses it.
    EXPECT_FALSE(dos_exists("D:\\file\\..\\sub"));
    EXPECT_FALSE(dos_exists("D:\\none\\..\\sub"));
    bool is_dir = false;
    EXPECT_TRUE(dos_exists("D:\\sub\\..\\sub", &is_dir));
    EXPECT_TRUE(is_dir);

    // From a directory of the drive, relative paths stop at its root too.
    ASSERT_EQ(dos_setdrive(3), 0);
    ASSERT_EQ(dos_chdir("sub"), 0);
    EXPECT_EQ(dos_host_path("..\\..\\..\\etc"), path("Data/etc"));
    ASSERT_EQ(dos_chdir("..\\..\\.."), 0);
    std::string cwd;
    ASSERT_EQ(dos_getcwd(&cwd), 0);
    EXPECT_EQ(cwd, "D:/");
    ASSERT_EQ(dos_setdrive(2), 0);
    // Another drive's remembered directory as the start.
    ASSERT_EQ(dos_chdir("D:\\sub"), 0);
    EXPECT_EQ(dos_host_path("D:..\\..\\etc"), path("Data/etc"));
}

// In an 8-bit locale <cctype> counts accented letters as letters and folds their case;
// names, wildcards and drive letters still fold ASCII letters only.
TEST_F(NamesTest, AsciiOnlyFoldingInAnEightBitLocale) {
    make_dir("locales");
    const std::string locales = path("locales");
    const std::string build =
        "localedef -i de_DE -f ISO-8859-1 '" + locales + "/de_DE.ISO-8859-1' >/dev/null 2>&1";
    if (std::system(build.c_str()) != 0) GTEST_SKIP() << "cannot build a Latin-1 locale";
    setenv("LOCPATH", locales.c_str(), 1);
    const std::string saved = std::setlocale(LC_CTYPE, nullptr);
    const bool latin1 = std::setlocale(LC_CTYPE, "de_DE.ISO-8859-1") != nullptr;
    unsetenv("LOCPATH");
    if (!latin1) GTEST_SKIP() << "the Latin-1 locale does not load";
    make_file("\xe9t\xe9"); // "été"
    enter();
    setenv("TW_DRIVES", "\xe9=/nowhere;C=/", 1); // an accented "drive letter" is no drive
    dos_drives_reload();
    EXPECT_EQ(dos_host_path("\xc9T\xc9"), "\xc9T\xc9"); // "ÉTÉ" is another name
    EXPECT_EQ(dos_host_path("\xe9T\xe9"), "\xe9t\xe9");
    EXPECT_FALSE(dos_wildmatch("\xc9*", "\xe9t\xe9"));
    EXPECT_EQ(dos_host_path("\xe9:x"), "\xe9:x"); // a name, not a drive
    std::string full;
    EXPECT_EQ(dos_fullpath("\xc9:\\x", &full), 0);
    EXPECT_EQ(full, "C:" + path("\xc9:/x"));
    std::setlocale(LC_CTYPE, saved.c_str());
}

TEST_F(NamesTest, MakeRemoveAndChangeDirectory) {
    make_file("plain");
    enter();
    EXPECT_EQ(dos_mkdir("LOCK.tw$"), 0);
    EXPECT_EQ(dos_mkdir("lock.TW$"), DOS_EACCESS); // the lock exists (any case)
    EXPECT_EQ(dos_mkdir("plain"), DOS_EACCESS);    // a plain file holds the name
    EXPECT_EQ(dos_mkdir("no/such/dir"), DOS_EPATH_NOT_FOUND);
    EXPECT_EQ(dos_chdir("PLAIN"), DOS_EPATH_NOT_FOUND);
    EXPECT_EQ(dos_chdir("missing"), DOS_EFILE_NOT_FOUND);
    ASSERT_EQ(dos_chdir("lock.tw$"), 0);
    ASSERT_EQ(dos_chdir(".."), 0);
    make_file("LOCK.tw$/inside");
    EXPECT_EQ(dos_rmdir("lock.tw$"), DOS_EACCESS); // not empty
    ASSERT_EQ(dos_remove("LOCK.TW$/INSIDE"), 0);
    EXPECT_EQ(dos_remove("LOCK.TW$/INSIDE"), DOS_EFILE_NOT_FOUND);
    EXPECT_EQ(dos_remove("lock.tw$"), DOS_EACCESS); // a directory is not deleted as a file
    EXPECT_EQ(dos_rmdir("lock.tw$"), 0);
    EXPECT_FALSE(host_exists("LOCK.tw$"));
    bool is_dir = true;
    EXPECT_TRUE(dos_exists("PLAIN", &is_dir));
    EXPECT_FALSE(is_dir);
    EXPECT_FALSE(dos_exists("lock.tw$"));
}

TEST_F(NamesTest, RenameNeverReplaces) {
    using detail::RenameMethod;
    enter();
    make_dir("sub");
    for (RenameMethod m : {RenameMethod::noreplace, RenameMethod::link, RenameMethod::check}) {
        SCOPED_TRACE(static_cast<int>(m));
        detail::rename_first_method = m;
        make_file("lib.twd", "new");
        make_file("LIB.OLD", "old");
        make_file("tw123", "tmp");
        EXPECT_EQ(dos_rename("lib.twd", "lib.old"), DOS_EACCESS); // exists in another case
        EXPECT_EQ(read_file("LIB.OLD"), "old");
        EXPECT_EQ(read_file("lib.twd"), "new");
        EXPECT_EQ(dos_rename("missing", "other"), DOS_EFILE_NOT_FOUND);
        EXPECT_EQ(dos_rename("nodir/missing", "other"), DOS_EPATH_NOT_FOUND);
        EXPECT_EQ(dos_rename("lib.twd", "nodir/lib.twd"), DOS_EPATH_NOT_FOUND);
        EXPECT_EQ(dos_rename("sub", "Lib.old"), DOS_EACCESS);
        // The converters' exchange: old name away, then the new file in its place.
        ASSERT_EQ(dos_remove("lib.old"), 0);
        ASSERT_EQ(dos_rename("LIB.TWD", "Lib.Old"), 0);
        ASSERT_EQ(dos_rename("TW123", "lib.twd"), 0);
        ASSERT_EQ(dos_sync_dir("lib.twd"), 0);
        EXPECT_EQ(read_file("Lib.Old"), "new");
        EXPECT_EQ(read_file("lib.twd"), "tmp");
        EXPECT_FALSE(host_exists("tw123"));
        ASSERT_EQ(dos_remove("lib.twd"), 0);
        ASSERT_EQ(dos_remove("lib.old"), 0);
    }
    detail::rename_first_method = RenameMethod::noreplace;
    EXPECT_EQ(dos_rename("sub", "moved"), 0);
    EXPECT_TRUE(host_exists("moved"));
}

TEST_F(NamesTest, ReplacePutsTheNewFileInPlaceInOneStep) {
    FaultScope faults;
    enter();
    make_file("OUT.C_U", "old output");
    make_file("AM1", "new output");
    // A failing rename leaves both files as they were: the old output is never lost.
    fault_set(FileOp::rename, 1, EIO);
    EXPECT_NE(dos_replace("AM1", "out.c_u"), 0);
    EXPECT_EQ(read_file("OUT.C_U"), "old output");
    EXPECT_EQ(read_file("AM1"), "new output");
    fault_clear();
    ASSERT_EQ(dos_replace("AM1", "out.c_u"), 0); // resolves to the existing OUT.C_U
    EXPECT_EQ(read_file("OUT.C_U"), "new output");
    EXPECT_FALSE(host_exists("AM1"));
    make_file("AM2", "first");
    ASSERT_EQ(dos_replace("AM2", "fresh"), 0); // no earlier file
    EXPECT_EQ(read_file("fresh"), "first");
    make_dir("sub");
    make_file("AM3", "x");
    EXPECT_EQ(dos_replace("AM3", "sub"), DOS_EACCESS); // a directory is never replaced
    EXPECT_TRUE(host_exists("AM3"));
}

TEST_F(NamesTest, MktempCreatesExclusiveUniqueNames) {
    make_dir("Libs");
    std::set<std::string> names;
    for (int i = 0; i < 20; ++i) {
        std::string made;
        DosFile* f = nullptr;
        ASSERT_EQ(dos_mktemp((dir_ + "\\LIBS\\TWXXXXXX").c_str(), &made, &f), 0);
        ASSERT_EQ(made.substr(0, dir_.size() + 8), dir_ + "\\LIBS\\TW"); // directory part kept
        std::string tail = made.substr(dir_.size() + 8);
        ASSERT_EQ(tail.size(), 6u);
        for (char c : tail)
            EXPECT_TRUE((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) << made;
        EXPECT_TRUE(host_exists("Libs/TW" + tail));
        EXPECT_EQ(dos_write(f, "ab", 2), 0);
        EXPECT_EQ(dos_close(f), 0);
        names.insert(made);
    }
    EXPECT_EQ(names.size(), 20u);

    // A clash is tried again under another name; a name without X's is created once.
    FaultScope faults;
    fault_set(FileOp::open, 1, EEXIST);
    std::string made;
    DosFile* f = nullptr;
    ASSERT_EQ(dos_mktemp(path("TWXXXXXX").c_str(), &made, &f), 0);
    EXPECT_EQ(fault_calls(FileOp::open), 2);
    dos_close(f);
    make_file("PLAIN");
    EXPECT_EQ(dos_mktemp(path("PLAIN").c_str(), &made, &f), DOS_EACCESS);
    EXPECT_EQ(f, nullptr);
    // The name made is exact: "plain" beside "PLAIN" is a new file.
    ASSERT_EQ(dos_mktemp(path("plain").c_str(), &made, &f), 0);
    EXPECT_EQ(dos_write(f, "new", 3), 0);
    EXPECT_EQ(dos_close(f), 0);
    EXPECT_EQ(read_file("plain"), "new");
    EXPECT_EQ(read_file("PLAIN"), "x");
    // Never through a link.
    ASSERT_EQ(symlink(path("elsewhere").c_str(), path("LINK").c_str()), 0);
    EXPECT_EQ(dos_mktemp(path("LINK").c_str(), &made, &f), DOS_EACCESS);
    EXPECT_FALSE(host_exists("elsewhere"));
}

TEST_F(NamesTest, PlantedFaultsFailDirectoryOperations) {
    enter();
    struct Case {
        FileOp op;
        int host_errno;
        int dos;
    } cases[] = {
        {FileOp::mkdir, EROFS, 19}, {FileOp::mkdir, EACCES, 5}, {FileOp::rename, EXDEV, 17},
        {FileOp::remove, EIO, 29},  {FileOp::chdir, ENXIO, 21}, {FileOp::rmdir, EBUSY, 5},
    };
    make_file("a");
    make_dir("d");
    for (const auto& c : cases) {
        FaultScope faults;
        fault_set(c.op, 1, c.host_errno);
        int got = -1;
        switch (c.op) {
        case FileOp::mkdir:
            got = dos_mkdir("new");
            break;
        case FileOp::rename:
            got = dos_rename("a", "b");
            break;
        case FileOp::remove:
            got = dos_remove("a");
            break;
        case FileOp::chdir:
            got = dos_chdir("d");
            break;
        case FileOp::rmdir:
            got = dos_rmdir("d");
            break;
        default:
            break;
        }
        EXPECT_EQ(got, c.dos) << "op " << static_cast<int>(c.op) << " errno " << c.host_errno;
    }
    // Nothing was done by the failed calls.
    EXPECT_TRUE(host_exists("a"));
    EXPECT_TRUE(host_exists("d"));
    EXPECT_FALSE(host_exists("new"));
}

// A name the program built is taken exactly: beside an existing "A.h" the exact calls make,
// replace, rename to, test and remove "a.h" itself, while the default calls land on "A.h".
// The directory of the path ("sub" for "Sub") is resolved either way.
TEST_F(NamesTest, ExactNamesNeverLandOnANameDifferingInCase) {
    enter();
    auto open_with = [](OpenMode mode) {
        return [mode](NameMatch m) {
            DosFile* f = nullptr;
            int err = dos_open("sub/a.h", mode, &f, m);
            if (f) {
                const int wrote = mode == OpenMode::read ? 0 : dos_write(f, "made", 4);
                const int closed = dos_close(f);
                err = wrote ? wrote : closed;
            }
            return err;
        };
    };
    auto exists_as = [](bool want_dir) {
        return [want_dir](NameMatch m) {
            bool is_dir = !want_dir;
            return dos_exists("sub/a.h", &is_dir, m) && is_dir == want_dir ? 0 : 1;
        };
    };
    struct Case {
        const char* what;
        std::function<int(NameMatch)> call;
        int exact;        // result of the exact call
        const char* made; // what "Sub/a.h" then holds: text, "<dir>", or null for nothing
        int resolved;     // result of the default call, which reaches "A.h"
    } cases[] = {
        {"create new", open_with(OpenMode::create_new), 0, "made", DOS_EACCESS},
        {"write", open_with(OpenMode::write), 0, "made", 0},
        {"append", open_with(OpenMode::append), 0, "made", 0},
        {"read", open_with(OpenMode::read), DOS_EFILE_NOT_FOUND, nullptr, 0},
        {"replace", [](NameMatch m) { return dos_replace("tmp", "sub/a.h", m); }, 0, "new", 0},
        {"rename", [](NameMatch m) { return dos_rename("tmp", "sub/a.h", m); }, 0, "new",
         DOS_EACCESS},
        {"mkdir", [](NameMatch m) { return dos_mkdir("sub/a.h", m); }, 0, "<dir>", DOS_EACCESS},
        {"exists", exists_as(false), 1, nullptr, 0},
        {"remove", [](NameMatch m) { return dos_remove("sub/a.h", m); }, DOS_EFILE_NOT_FOUND,
         nullptr, 0},
        {"rmdir", [](NameMatch m) { return dos_rmdir("sub/a.h", m); }, DOS_EFILE_NOT_FOUND, nullptr,
         DOS_EPATH_NOT_FOUND},
    };
    auto fresh = [&] {
        std::filesystem::remove_all(path("Sub"));
        make_dir("Sub");
        make_file("Sub/A.h", "upper");
        make_file("tmp", "new");
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fresh();
        EXPECT_EQ(c.call(NameMatch::exact), c.exact);
        EXPECT_EQ(read_file("Sub/A.h"), "upper");
        if (!c.made) {
            EXPECT_FALSE(host_exists("Sub/a.h"));
        } else if (std::string(c.made) == "<dir>") {
            EXPECT_TRUE(std::filesystem::is_directory(path("Sub/a.h")));
        } else {
            EXPECT_EQ(read_file("Sub/a.h"), c.made);
        }
        fresh();
        EXPECT_EQ(c.call(NameMatch::resolve), c.resolved);
        EXPECT_FALSE(host_exists("Sub/a.h"));
    }
    // The exact name itself is found, and replaced.
    fresh();
    bool is_dir = true;
    EXPECT_TRUE(dos_exists("sub/A.h", &is_dir, NameMatch::exact));
    EXPECT_FALSE(is_dir);
    ASSERT_EQ(dos_replace("tmp", "sub/A.h", NameMatch::exact), 0);
    EXPECT_EQ(read_file("Sub/A.h"), "new");
    // An exact name held by a link is taken, wherever the link points.
    ASSERT_EQ(symlink(path("nowhere").c_str(), path("Sub/l.h").c_str()), 0);
    EXPECT_TRUE(dos_exists("sub/l.h", &is_dir, NameMatch::exact));
    EXPECT_FALSE(is_dir);
    EXPECT_FALSE(dos_exists("sub/l.h"));
}

// The exact calls run under fault injection and critical-error handling like the others:
// a write-protect fault goes to the hook, whose retry lets the call succeed.
TEST_F(NamesTest, ExactCallsMeetPlantedFaultsAndTheCriticalErrorHook) {
    enter();
    make_file("A.h", "upper");
    make_dir("D.tw$");
    struct Case {
        FileOp op;
        std::function<int()> call;
        const char* made; // exact name there afterwards, or null when it is gone
    } cases[] = {
        {FileOp::open,
         [] {
             DosFile* f = nullptr;
             int err = dos_open("a.h", OpenMode::create_new, &f, NameMatch::exact);
             dos_close(f);
             return err;
         },
         "a.h"},
        {FileOp::rename, [] { return dos_rename("a.h", "b.h", NameMatch::exact); }, "b.h"},
        {FileOp::rename, [] { return dos_replace("b.h", "c.h", NameMatch::exact); }, "c.h"},
        {FileOp::remove, [] { return dos_remove("c.h", NameMatch::exact); }, nullptr},
        {FileOp::mkdir, [] { return dos_mkdir("d.tw$", NameMatch::exact); }, "d.tw$"},
        {FileOp::rmdir, [] { return dos_rmdir("d.tw$", NameMatch::exact); }, nullptr},
    };
    crit_set_hook(scripted_hook);
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.op));
        FaultScope faults;
        g_hook = host_test::HookScript{{CritAction::retry, CritAction::fail}, {}};
        fault_set(c.op, 1, EROFS);
        EXPECT_EQ(c.call(), 0);
        ASSERT_EQ(g_hook.seen.size(), 1u);
        EXPECT_EQ(g_hook.seen[0].code, CRIT_WRITE_PROTECT);
        EXPECT_TRUE(g_hook.seen[0].writing);
        EXPECT_EQ(fault_calls(c.op), 2); // the failed call and its retry
        if (c.made) {
            EXPECT_TRUE(host_exists(c.made));
        }
    }
    EXPECT_EQ(read_file("A.h"), "upper");
    EXPECT_TRUE(host_exists("D.tw$"));
    EXPECT_FALSE(host_exists("d.tw$"));
    // Without a hook the planted fault fails the exact call as the host error would.
    crit_set_hook(nullptr);
    FaultScope faults;
    fault_set(FileOp::mkdir, 1, EROFS);
    EXPECT_EQ(dos_mkdir("x.tw$", NameMatch::exact), DOS_EWRITE_PROTECT);
    EXPECT_EQ(crit_flag, 1);
    dos_reset();
    EXPECT_FALSE(host_exists("x.tw$"));
}

} // namespace
