// Hard links, permission bits, and the exchange of a finished file for the original: what is
// where after a success and after a failure at every step, with and without hard links.
#include "host_fixture.h"
#include "kit/platform/dos_exchange.h"

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>

using host_test::HostTest;
using namespace plat;

namespace {

using LinkTest = HostTest;

ino_t inode_of(const std::string& host) {
    struct stat st {};
    return lstat(host.c_str(), &st) == 0 ? st.st_ino : 0;
}

unsigned mode_of(const std::string& host) {
    struct stat st {};
    return stat(host.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

TEST_F(LinkTest, LinkGivesASecondNameAndNeverReplaces) {
    enter();
    make_file("lib.twd", "library");
    make_file("A.h", "upper");
    make_dir("sub");
    ASSERT_EQ(dos_link("LIB.TWD", "lib.old", NameMatch::exact), 0);
    EXPECT_EQ(inode_of(path("lib.twd")), inode_of(path("lib.old")));
    EXPECT_EQ(read_file("lib.old"), "library");
    struct Case {
        const char* from;
        const char* to;
        NameMatch match;
        int dos;
    } cases[] = {
        {"lib.twd", "A.h", NameMatch::exact, DOS_EACCESS},   // an existing name stays
        {"lib.twd", "a.h", NameMatch::resolve, DOS_EACCESS}, // lands on A.h
        {"missing", "other", NameMatch::exact, DOS_EFILE_NOT_FOUND},
        {"lib.twd", "nodir/x", NameMatch::exact, DOS_EPATH_NOT_FOUND},
        {"lib.twd", "sub", NameMatch::exact, DOS_EACCESS},
    };
    for (const Case& c : cases)
        EXPECT_EQ(dos_link(c.from, c.to, c.match), c.dos) << c.from << " -> " << c.to;
    EXPECT_EQ(read_file("A.h"), "upper");
    EXPECT_FALSE(host_exists("other"));
    // The exact name beside one that differs in case.
    ASSERT_EQ(dos_link("lib.twd", "a.h", NameMatch::exact), 0);
    EXPECT_EQ(read_file("a.h"), "library");
    EXPECT_EQ(read_file("A.h"), "upper");
}

// Planted faults: the errors of a file system without hard links are told apart from a failed
// call, so that the caller can take another way.
TEST_F(LinkTest, PlantedFaultsTellNoLinksFromAFailure) {
    enter();
    make_file("lib.twd", "library");
    struct Case {
        int host_errno;
        int dos;
    } cases[] = {
        {EPERM, DOS_EINVALID_FUNCTION},  {EOPNOTSUPP, DOS_EINVALID_FUNCTION},
        {ENOSYS, DOS_EINVALID_FUNCTION}, {EMLINK, DOS_EINVALID_FUNCTION},
        {EACCES, DOS_EACCESS},           {EXDEV, DOS_ENOT_SAME_DEVICE},
        {ENOSPC, DOS_EDISK_FULL},        {EROFS, DOS_EWRITE_PROTECT},
    };
    for (const Case& c : cases) {
        FaultScope faults;
        fault_set(FileOp::link, 1, c.host_errno);
        EXPECT_EQ(dos_link("lib.twd", "lib.old"), c.dos) << c.host_errno;
        EXPECT_EQ(fault_calls(FileOp::link), 1);
        EXPECT_FALSE(host_exists("lib.old"));
        dos_reset();
    }
}

TEST_F(LinkTest, CopyModeGivesTheNewVersionTheOldBits) {
    enter();
    make_file("FORMS.TWD", "old");
    make_file("TWNEW", "new");
    make_file("twnew", "other");
    ASSERT_EQ(chmod(path("FORMS.TWD").c_str(), 0640), 0);
    ASSERT_EQ(chmod(path("TWNEW").c_str(), 0600), 0);
    ASSERT_EQ(chmod(path("twnew").c_str(), 0600), 0);
    {
        FaultScope faults;
        fault_set(FileOp::mode, 1, EACCES);
        EXPECT_EQ(dos_copy_mode("forms.twd", "twnew", NameMatch::exact), DOS_EACCESS);
        EXPECT_EQ(mode_of(path("twnew")), 0600u);
    }
    ASSERT_EQ(dos_copy_mode("forms.twd", "twnew", NameMatch::exact), 0);
    EXPECT_EQ(mode_of(path("twnew")), 0640u);
    EXPECT_EQ(mode_of(path("TWNEW")), 0600u); // only the exact name
    EXPECT_EQ(dos_copy_mode("missing", "twnew"), DOS_EFILE_NOT_FOUND);
    EXPECT_EQ(dos_copy_mode("forms.twd", "nodir/x"), DOS_EPATH_NOT_FOUND);
}

// The exchange in a directory "Libs", given as "libs": every name of a result is a DOS name
// with that directory part.
class ExchangeTest : public HostTest {
  protected:
    static constexpr const char* kLib = "libs/FORMS.TWD";
    static constexpr const char* kBackup = "libs/FORMS.old";
    static constexpr const char* kFinished = "libs/TWNEW001";

    void SetUp() override {
        HostTest::SetUp();
        enter();
    }
    void fresh(bool earlier) {
        std::filesystem::remove_all(path("Libs"));
        make_dir("Libs");
        make_file("Libs/FORMS.TWD", "original");
        ASSERT_EQ(chmod(path("Libs/FORMS.TWD").c_str(), 0640), 0);
        make_file("Libs/TWNEW001", "converted");
        if (earlier) make_file("Libs/FORMS.old", "earlier");
    }
    static std::string content(const std::string& dos_name) {
        std::ifstream in(dos_host_path(dos_name.c_str()), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    std::set<std::string> listing() const {
        std::set<std::string> names;
        for (const auto& e : std::filesystem::directory_iterator(path("Libs")))
            names.insert("libs/" + e.path().filename().string());
        return names;
    }
    // What every outcome must show: the original under its name, or, once placed, the
    // converted file there and the original as the backup; an earlier backup intact where the
    // result says; the converted file where the result says; nothing else in the directory.
    void expect_nothing_lost(const DosExchange& x, bool had_earlier) const {
        std::set<std::string> named{kLib};
        if (x.placed) {
            EXPECT_EQ(x.original, kBackup);
            EXPECT_EQ(x.finished, kLib);
            EXPECT_EQ(content(kLib), "converted");
            EXPECT_EQ(content(kBackup), "original");
            EXPECT_EQ(mode_of(path("Libs/FORMS.TWD")), 0640u);
            named.insert(kBackup);
        } else {
            EXPECT_NE(x.error, 0);
            EXPECT_EQ(x.original, kLib);
            EXPECT_EQ(content(kLib), "original");
            EXPECT_EQ(x.finished, kFinished);
            EXPECT_EQ(content(kFinished), "converted");
            named.insert(kFinished);
        }
        if (had_earlier) {
            if (!x.placed) {
                EXPECT_EQ(x.earlier, kBackup); // a single fault never keeps it from coming back
            }
            if (x.earlier.empty()) {
                EXPECT_TRUE(x.placed); // deleted only once the exchange is done
            } else {
                EXPECT_EQ(content(x.earlier), "earlier") << x.earlier;
                EXPECT_TRUE(x.placed || x.earlier == kBackup);
                named.insert(x.earlier);
            }
        } else {
            EXPECT_EQ(x.earlier, "");
        }
        if (x.placed && x.error == 0) {
            EXPECT_EQ(x.earlier, "");
        }
        EXPECT_EQ(listing(), named);
    }
};

TEST_F(ExchangeTest, PutsTheFinishedFileInPlaceWithOrWithoutLinks) {
    for (bool links : {true, false}) {
        for (bool earlier : {false, true}) {
            SCOPED_TRACE(std::string(links ? "links" : "no links") +
                         (earlier ? ", earlier backup" : ""));
            fresh(earlier);
            const ino_t original = inode_of(path("Libs/FORMS.TWD"));
            FaultScope faults;
            if (!links) fault_set(FileOp::link, 1, EPERM, true);
            const DosExchange x = dos_exchange(kFinished, kLib, kBackup);
            EXPECT_EQ(x.error, 0);
            EXPECT_TRUE(x.placed);
            EXPECT_EQ(x.linked, links);
            expect_nothing_lost(x, earlier);
            EXPECT_EQ(inode_of(path("Libs/FORMS.old")), original);
        }
    }
}

// Every call of the exchange fails in turn, with and without hard links.
TEST_F(ExchangeTest, AFaultAtEveryStepLosesNothing) {
    for (bool links : {true, false}) {
        for (bool earlier : {true, false}) {
            auto plant_links = [&] {
                if (!links) fault_set(FileOp::link, 1, EPERM, true);
            };
            fresh(earlier);
            fault_clear();
            plant_links();
            ASSERT_TRUE(dos_exchange(kFinished, kLib, kBackup).placed);
            int counts[static_cast<int>(FileOp::count_)];
            int total = 0;
            for (int op = 0; op < static_cast<int>(FileOp::count_); ++op) {
                counts[op] = fault_calls(static_cast<FileOp>(op));
                if (!links && static_cast<FileOp>(op) == FileOp::link) counts[op] = 0;
                total += counts[op];
            }
            // Mode, then (earlier backup) placeholder, its close, its rename and sync, then
            // the link or first rename, the replace or second rename, the sync, the deletion.
            EXPECT_EQ(total, earlier ? 9 : 4);
            int placed = 0, kept = 0;
            for (int op = 0; op < static_cast<int>(FileOp::count_); ++op) {
                for (int nth = 1; nth <= counts[op]; ++nth) {
                    SCOPED_TRACE(std::string(links ? "links" : "no links") +
                                 (earlier ? ", earlier backup" : "") + ": op " +
                                 std::to_string(op) + " call " + std::to_string(nth));
                    fresh(earlier);
                    fault_clear();
                    plant_links();
                    fault_set(static_cast<FileOp>(op), nth, EACCES);
                    const DosExchange x = dos_exchange(kFinished, kLib, kBackup);
                    expect_nothing_lost(x, earlier);
                    ++(x.placed ? placed : kept);
                }
            }
            // Up to the exchange itself a failure undoes everything; after it (the syncs, the
            // deletion of the earlier backup) the finished file stays in place.
            EXPECT_EQ(kept, earlier ? 6 : 3);
            EXPECT_EQ(placed, earlier ? 3 : 1);
        }
    }
    fault_clear();
}

// Without links, when the second rename and its undo both fail, the library's name is
// empty and the result says where each file is.
TEST_F(ExchangeTest, AFailedUndoSaysWhereEachFileIs) {
    fresh(true);
    FaultScope faults;
    fault_set(FileOp::link, 1, EPERM, true);
    fault_set(FileOp::rename, 3, EACCES, true); // renames: aside, library, finished, undo
    const DosExchange x = dos_exchange(kFinished, kLib, kBackup);
    EXPECT_EQ(x.error, DOS_EACCESS);
    EXPECT_FALSE(x.placed);
    EXPECT_EQ(x.original, kBackup);
    EXPECT_EQ(x.finished, kFinished);
    ASSERT_EQ(x.earlier.rfind("libs/TW", 0), 0u) << x.earlier;
    EXPECT_EQ(content(kBackup), "original");
    EXPECT_EQ(content(kFinished), "converted");
    EXPECT_EQ(content(x.earlier), "earlier");
    EXPECT_EQ(listing(), (std::set<std::string>{kBackup, kFinished, x.earlier}));
}

// Names the exchange builds are exact: a file whose name differs from the backup's only in
// case is never touched, and the library keeps its real name when it was given in another
// case, also where the second rename makes the name anew.
TEST_F(ExchangeTest, NamesDifferingOnlyInCaseAreLeftAlone) {
    for (bool links : {true, false}) {
        SCOPED_TRACE(links ? "links" : "no links");
        fresh(false);
        make_file("Libs/FORMS.OLD", "another file");
        make_file("Libs/twnew001", "another temporary");
        FaultScope faults;
        if (!links) fault_set(FileOp::link, 1, EPERM, true);
        const DosExchange x = dos_exchange(kFinished, "LIBS/forms.twd", kBackup);
        EXPECT_EQ(x.error, 0);
        ASSERT_TRUE(x.placed);
        EXPECT_EQ(x.finished, "LIBS/forms.twd");
        EXPECT_EQ(read_file("Libs/FORMS.TWD"), "converted");
        EXPECT_EQ(read_file("Libs/FORMS.old"), "original");
        EXPECT_EQ(read_file("Libs/FORMS.OLD"), "another file");
        EXPECT_EQ(read_file("Libs/twnew001"), "another temporary");
        EXPECT_EQ(listing(), (std::set<std::string>{"libs/FORMS.TWD", "libs/FORMS.old",
                                                    "libs/FORMS.OLD", "libs/twnew001"}));
    }
}

// Nothing changes when the library or the finished file is missing.
TEST_F(ExchangeTest, MissingFilesChangeNothing) {
    fresh(true);
    DosExchange x = dos_exchange("libs/TWNONE", kLib, kBackup);
    EXPECT_EQ(x.error, DOS_EFILE_NOT_FOUND);
    EXPECT_FALSE(x.placed);
    x = dos_exchange(kFinished, "libs/NONE.TWD", "libs/NONE.old");
    EXPECT_EQ(x.error, DOS_EFILE_NOT_FOUND);
    EXPECT_EQ(listing(),
              (std::set<std::string>{"libs/FORMS.TWD", "libs/FORMS.old", "libs/TWNEW001"}));
    EXPECT_EQ(content(kBackup), "earlier");
}

} // namespace
