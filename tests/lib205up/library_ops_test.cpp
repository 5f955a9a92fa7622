// The directory walk and the 3.05 object operations against golden libraries.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

#include "kit/library/dirwalk.h"
#include "kit/library/placing.h"
#include "kit/platform/fault.h"
#include "kit/platform/files.h"
#include "tests/lib205up/fixtures.h"

using namespace fx;

namespace {

// Exercises the directory walk and the check-out, release, replace, append, free and repack calls
// on small libraries built in a temporary directory. Each test writes a file image, opens it
// through a Lib, makes its calls, then reads the file back and checks fixed byte positions in the
// header and directory entries. The handle carries the state between calls: its stream position,
// the place of a running walk and a cached directory. Two sweeps plant a fault at successive file
// operations of a repack and expect the library to survive each failure.
const LbDesc* entry_desc() {
    return lb_desc(LB_ED205, -3);
}

// Opens the library for the length of a scope. The destructor drops the handle's cached directory
// first, closes only when a stream is still present, and frees the handle last because both
// earlier steps use it.
struct Lib {
    LbHandle* h;
    explicit Lib(const std::string& path, int mode = LB_UPDATE) : h(lb_handle_new(path.c_str())) {
        std::int16_t st;
        EXPECT_EQ(lb_open(mode, &st, h), 1) << st;
    }
    ~Lib() {
        lb_dircache_forget(h);
        if (h->stream) {
            std::int16_t st;
            lb_close(h, &st);
        }
        lb_handle_free(h);
    }
};

// The length comes from the entry's own name-length field, not from a terminating NUL.
std::string name_of(const std::uint8_t* e) {
    return {reinterpret_cast<const char*>(e + entry_desc()->fields[LB_DE_NAME].offset),
            static_cast<std::size_t>(lb_get(e, entry_desc(), LB_DE_NAMELEN))};
}

// Little-endian field of a file image.
long at16(const std::string& b, std::size_t off) {
    // Going through int16_t keeps the sign, so a stored 0xFFFF reads as -1 and not 65535.
    return static_cast<std::int16_t>(
        lb_le16(reinterpret_cast<const std::uint8_t*>(b.data()) + off));
}
long at32(const std::string& b, std::size_t off) {
    return static_cast<std::int32_t>(
        lb_le32(reinterpret_cast<const std::uint8_t*>(b.data()) + off));
}
// Directory entry i of a file image.
std::size_t entry_at(int i) {
    // The header takes 70 bytes and each entry 40, so entry 1 starts at 110. Within an entry the
    // tests read the object's offset at +6, length at +10, kind at +14, name length at +16, name
    // at +18, flags at +34 and user code at +36.
    return 70 + 40 * static_cast<std::size_t>(i);
}

class LibOps : public ::testing::Test {
  protected:
    TempDir dir;
    plat::FaultScope faults;
    std::string three() {
        return dir.write("LIB.TWD", library(3, 0,
                                            {{"A", form_object("A", true)},
                                             {"B", form_object("B", true)},
                                             {"C", form_object("C", true)}}));
    }
};

TEST_F(LibOps, WalkPassesOverFreeEntriesAndEndsAtTheDirectorysEnd) {
    // Flag 0x20 marks a free entry; the walk must skip it yet go on to live ones behind it.
    struct Case {
        const char* what;
        Bytes file;
        std::vector<std::string> names;
    } cases[] = {
        {"all free",
         library(2, 2,
                 {{"X", form_object("X", false), 0x20}, {"Y", form_object("Y", false), 0x20}}),
         {}},
        {"free between live",
         library(2, 2,
                 {{"A", form_object("A", false)},
                  {"X", form_object("X", false), 0x20},
                  {"B", form_object("B", false)}}),
         {"A", "B"}},
        // The directory runs into the end of the file.
        {"directory at end of file", header(2, 2, 1, 1, 999) + entry(0, 0, "E"), {"E"}},
    };
    for (const Case& c : cases) {
        Lib lib(dir.write("W.TWD", c.file), LB_READ);
        std::uint8_t e[LB_ENTRY_SIZE];
        std::int16_t st;
        std::vector<std::string> got;
        for (int ok = lb_dirfirst(e, lib.h, &st); ok; ok = lb_dirnext(e, lib.h, &st))
            got.push_back(name_of(e));
        // The code must say that the entries ran out, so a walk cut short by a read error doesn't
        // pass as a complete one.
        EXPECT_EQ(st, LB_E_NOENTRY) << c.what;
        EXPECT_EQ(got, c.names) << c.what;
        std::int64_t pos;
        plat::dos_tell(lib.h->stream, &pos);
        // A finished walk leaves the stream at 70, on the first entry.
        EXPECT_EQ(pos, 70) << c.what;
    }
}

TEST_F(LibOps, SeekobjChecksOutOnlyInMode64AndRespectsAnotherUser) {
    const std::string path = dir.write(
        "LIB.TWD",
        library(3, 0, {{"A", form_object("A", true)}, {"B", form_object("B", true), 0x40, "ABC"}}));
    Lib lib(path);
    std::int32_t length;
    std::uint16_t flags;
    std::int16_t st;
    // 5 is not an accepted seek mode and is refused before A is touched: A can still be checked
    // out below.
    EXPECT_EQ(lb_seekobj("A", "", 5, &length, &flags, lib.h, &st), 0);
    EXPECT_EQ(st, LB_E_LOCK);
    EXPECT_EQ(lb_seekobj("B", "", LB_SEEK_CHECKOUT, &length, &flags, lib.h, &st), 0);
    EXPECT_EQ(st, LB_OUT_OTHER);
    // A plain seek succeeds on B although ABC holds it; only the check-out above was refused.
    ASSERT_EQ(lb_seekobj("B", "", LB_SEEK_PLAIN, &length, &flags, lib.h, &st), 1);
    ASSERT_EQ(lb_seekobj("A", "XY", LB_SEEK_CHECKOUT, &length, &flags, lib.h, &st), 1);
    EXPECT_EQ(flags, 0x40);
    std::int64_t pos;
    plat::dos_tell(lib.h->stream, &pos);
    // Read after the check-out and before the release, so it shows that flag 0x40 and the user
    // code are already in the file while the handle is still open.
    const std::string before = dir.read("LIB.TWD");
    EXPECT_EQ(pos, at32(before, entry_at(0) + 6));
    EXPECT_EQ(at16(before, entry_at(0) + 34), 0x40);
    // The explicit length keeps the zero padding; a plain literal would end at the first NUL.
    EXPECT_EQ(before.substr(entry_at(0) + 36, 4), std::string("XY\0\0", 4));
    // Released: flag and code cleared; releasing again writes nothing.
    ASSERT_EQ(lb_release("A", "XY", lib.h, &st), 1);
    const std::string after = dir.read("LIB.TWD");
    EXPECT_EQ(at16(after, entry_at(0) + 34), 0);
    EXPECT_EQ(after.substr(entry_at(0) + 36, 4), std::string(4, '\0'));
    const int writes = plat::fault_calls(plat::FileOp::write);
    EXPECT_EQ(lb_release("A", "XY", lib.h, &st), 1);
    EXPECT_EQ(plat::fault_calls(plat::FileOp::write), writes);
}

TEST_F(LibOps, ReplaceInPlaceKeepsTheOffset) {
    Lib lib(three());
    const std::string before = dir.read("LIB.TWD");
    std::int32_t length;
    std::uint16_t flags;
    std::int16_t st;
    ASSERT_EQ(lb_seekobj("B", "", LB_SEEK_CHECKOUT, &length, &flags, lib.h, &st), 1);
    // Five bytes fewer than B has now, so it fits the old space: offset and live count stay,
    // length and kind change, and the check-out flag remains set.
    ASSERT_EQ(lb_replace("B", "", length - 5, flags, 7, lib.h, &st), 1) << st;
    const std::string after = dir.read("LIB.TWD");
    EXPECT_EQ(at32(after, entry_at(1) + 6), at32(before, entry_at(1) + 6));
    EXPECT_EQ(at32(after, entry_at(1) + 10), length - 5);
    EXPECT_EQ(at16(after, entry_at(1) + 14), 7); // the form kind word
    EXPECT_EQ(at16(after, entry_at(1) + 34), 0x40);
    EXPECT_EQ(at16(after, 10), 3);
}

TEST_F(LibOps, AGrowingObjectFreesItsEntryAndRepacksWithTwentyMoreEntries) {
    const std::string path = three();
    const std::string before = dir.read("LIB.TWD");
    Lib lib(path);
    std::uint8_t e[LB_ENTRY_SIZE];
    std::int16_t st;
    // A walk stands after A and B.
    ASSERT_EQ(lb_dirfirst(e, lib.h, &st), 1);
    ASSERT_EQ(lb_dirnext(e, lib.h, &st), 1);
    std::int32_t length;
    std::uint16_t flags;
    ASSERT_EQ(lb_seekobj("B", "", LB_SEEK_CHECKOUT, &length, &flags, lib.h, &st), 1);
    // 100 bytes more than B's space holds. B's entry is freed, the repack carries over A and C,
    // and B then gets a new entry behind them.
    ASSERT_EQ(lb_replace("B", "", length + 100, flags, 1, lib.h, &st), 1) << st;
    std::int64_t pos;
    // Taken before the walk resumes, while the stream still stands where B's new data is to be
    // written.
    plat::dos_tell(lib.h->stream, &pos);
    // The walk goes on at C.
    ASSERT_EQ(lb_dirnext(e, lib.h, &st), 1);
    EXPECT_EQ(name_of(e), "C");
    // B comes up a second time because its new slot lies after C's. The 19 free entries behind it
    // are then passed over.
    EXPECT_EQ(lb_dirnext(e, lib.h, &st), 1);
    EXPECT_EQ(name_of(e), "B");
    EXPECT_EQ(lb_dirnext(e, lib.h, &st), 0);
    EXPECT_EQ(st, LB_E_NOENTRY);
    lb_dircache_forget(lib.h);
    lb_close(lib.h, &st);
    const std::string after = dir.read("LIB.TWD");
    EXPECT_EQ(at16(after, 10), 3);      // live count: down by one, back up by one
    EXPECT_EQ(at16(after, 12), 2 + 20); // entries: the two live ones at repack time + 20
    // The attribute block follows the 22 entries at 70 + 880 = 950; with its 1314 bytes the first
    // object starts at 2264.
    EXPECT_EQ(at32(after, 14), 70 + 40 * 22);
    // A and C keep their order; B is in the first free slot, at the end of the file.
    const std::size_t objects = 70 + 40 * 22 + 1314;
    EXPECT_EQ(at32(after, entry_at(0) + 6), static_cast<long>(objects));
    EXPECT_EQ(after.substr(entry_at(0) + 18, 1), "A");
    EXPECT_EQ(after.substr(entry_at(1) + 18, 1), "C");
    EXPECT_EQ(after.substr(entry_at(2) + 18, 1), "B");
    EXPECT_EQ(at16(after, entry_at(2) + 34), 0x40);
    EXPECT_EQ(at32(after, entry_at(2) + 10), length + 100);
    EXPECT_EQ(at32(after, entry_at(2) + 6), pos);
    // B's entry already states its new length, but none of its data has been written, so the file
    // ends exactly at B's offset.
    EXPECT_EQ(static_cast<std::size_t>(pos), after.size());
    EXPECT_EQ(at16(after, entry_at(3) + 34), 0x20);
    EXPECT_EQ(at32(after, entry_at(3) + 10), 0);
    // The attribute block and A's records came over byte for byte.
    EXPECT_EQ(after.substr(70 + 40 * 22, 1314), before.substr(70 + 40 * 3, 1314));
    EXPECT_EQ(after.substr(objects, form_object("A", true).size()), form_object("A", true));
    EXPECT_FALSE(std::filesystem::exists(dir.file("LIB.twt")));
    // Counting the directory's files also catches a leftover under some other name.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path),
                            std::filesystem::directory_iterator()),
              1);
}

TEST_F(LibOps, AFailedRepackLeavesTheLibraryAsItWas) {
    const Bytes original = dir.read(three());
    using plat::FileOp;
    for (FileOp op : {FileOp::open, FileOp::read, FileOp::write, FileOp::seek, FileOp::tell,
                      FileOp::flush, FileOp::close, FileOp::rename}) {
        // Fails the first call of this operation, then the second, and so on until the repack
        // succeeds. An operation the repack doesn't use ends at nth = 1.
        for (int nth = 1;; ++nth) {
            const std::string path = dir.write("LIB.TWD", original);
            Lib lib(path);
            std::int16_t st;
            // Set after the open and cleared before the checks, so that only the repack can meet
            // the fault.
            plat::fault_set(op, nth, EIO);
            const int ok = lb_repack(lib.h, 20, &st);
            plat::fault_clear();
            if (ok) break; // the fault lay past the repack's last call of op
            // The handle must still have an open stream after the failure, whichever step failed.
            EXPECT_NE(lib.h->stream, nullptr) << static_cast<int>(op) << " " << nth;
            EXPECT_TRUE(dir.read("LIB.TWD") == original) << static_cast<int>(op) << " " << nth;
            EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path),
                                    std::filesystem::directory_iterator()),
                      1)
                << static_cast<int>(op) << " " << nth;
        }
    }
}

// A handle that defers its flushes: a check-out still in the stream's buffer is kept by a failed
// repack, also in the file it opens again.
TEST_F(LibOps, AFailedRepackKeepsTheDeferredWritesOfAPrivateHandle) {
    const Bytes original = dir.read(three());
    using plat::FileOp;
    for (FileOp op : {FileOp::write, FileOp::flush, FileOp::close, FileOp::rename}) {
        for (int nth = 1;; ++nth) {
            const std::string path = dir.write("LIB.TWD", original);
            Lib lib(path);
            lb_set_private(lib.h);
            std::int16_t st;
            std::int32_t length;
            std::uint16_t flags;
            const int flushes = plat::fault_calls(FileOp::flush);
            ASSERT_EQ(lb_seekobj("B", "U", LB_SEEK_CHECKOUT, &length, &flags, lib.h, &st), 1);
            // An unchanged flush count proves the check-out was deferred; without that the rest of
            // the round would not test buffered data.
            EXPECT_EQ(plat::fault_calls(FileOp::flush), flushes); // deferred
            plat::fault_set(op, nth, EIO);
            const int ok = lb_repack(lib.h, 20, &st);
            plat::fault_clear();
            if (ok) break;
            const std::string where =
                std::to_string(static_cast<int>(op)) + " " + std::to_string(nth);
            ASSERT_NE(lib.h->stream, nullptr) << where;
            std::uint8_t e[LB_ENTRY_SIZE];
            int slot;
            // Asks through the handle first: B must still count as checked out by U.
            EXPECT_EQ(lb_findslot("B", "U", lib.h, e, &slot, &st), 1) << where;
            EXPECT_EQ(st, LB_OUT_MINE) << where;
            // Pushes the buffered entry out so that the separate read below can see it. The
            // planted fault has to be cleared by now, or this flush could fail too.
            ASSERT_EQ(plat::dos_flush(lib.h->stream), 0) << where;
            const Bytes now = dir.read("LIB.TWD");
            EXPECT_EQ(at16(now, entry_at(1) + 34) & 0x40, 0x40) << where;
        }
    }
}

TEST_F(LibOps, AppendCutsTheNameAtFifteenAndCountsTheObject) {
    const std::string path = dir.write(
        "LIB.TWD",
        library(3, 0, {{"A", form_object("A", true)}, {"X", form_object("X", true), 0x20}}));
    const std::string before = dir.read("LIB.TWD");
    Lib lib(path);
    std::int16_t st;
    // The 17-character name is cut to 15, which with its NUL fills the 16-byte field. The passed
    // flag 2 is joined by the check-out bit: 0x40 + 2 = 0x42.
    ASSERT_EQ(lb_append("ABCDEFGHIJKLMNOPQ", "U", 10, 2, 1, lib.h, &st), 1) << st;
    const std::string after = dir.read("LIB.TWD");
    EXPECT_EQ(at16(after, 10), 2);
    EXPECT_EQ(at16(after, entry_at(1) + 16), 15);
    EXPECT_EQ(after.substr(entry_at(1) + 18, 16), std::string("ABCDEFGHIJKLMNO\0", 16));
    EXPECT_EQ(at16(after, entry_at(1) + 34), 0x42);
    EXPECT_EQ(after.substr(entry_at(1) + 36, 4), std::string("U\0\0\0", 4));
    // The freed entry had space of its own, which is reused.
    EXPECT_EQ(at32(after, entry_at(1) + 6), at32(before, entry_at(1) + 6));
    // Ten bytes fit into the space of the free entry X, so the file doesn't grow.
    EXPECT_EQ(after.size(), before.size());
    ASSERT_EQ(lb_free("A", "", lib.h, &st), 1);
    const std::string freed = dir.read("LIB.TWD");
    EXPECT_EQ(at16(freed, entry_at(0) + 34), 0x20);
    // The append raised the live count from 1 to 2; freeing A brings it back to 1.
    EXPECT_EQ(at16(freed, 10), 1);
}

} // namespace
