// The library layer against golden bytes.
#include <gtest/gtest.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <filesystem>

#include "kit/core/hooks.h"
#include "kit/library/library.h"
#include "kit/platform/fault.h"
#include "kit/platform/files.h"
#include "tests/library/emit.h"

using namespace emit;

namespace {

// Owns one handle for the length of a scope. A test may close the library itself and check the
// status; the destructor then finds a null stream and only frees the handle. Because it closes at
// the end of the scope, a loop can rewrite the same file on its next turn.
struct Lib {
    LbHandle* h;
    explicit Lib(const std::string& path) : h(lb_handle_new(path.c_str())) {}
    ~Lib() {
        // The close has to come before the free, since it works through the handle. Its status is
        // dropped here, so a test that cares about closing calls lb_close itself.
        if (h->stream) {
            std::int16_t st;
            lb_close(h, &st);
        }
        lb_handle_free(h);
    }
};

// Kinds are negative, as they are stored in the file. The edition defaults to LB_ED205, so a test
// names LB_ED305 only where the two differ.
const LbDesc* D(int kind, int ed = LB_ED205) {
    return lb_desc(ed, kind);
}

// Gives each test its own directory and a known state of the layer's global settings. Those
// settings outlive a test, and some tests change them, so SetUp puts them back instead of trusting
// what the last test left.
class LayerTest : public ::testing::Test {
  protected:
    TempDir dir;
    plat::FaultScope faults;
    void SetUp() override {
        // -1 means not yet classified: the next conversion works out the host's order for itself.
        lb_order_force(-1);
        lb_locking = 1;
        // LockDirectoryBesideTheLibrary counts on these five tries; the short wait keeps its
        // repeated attempts quick.
        lb_lock_tries = 5;
        lb_lock_wait = 1;
    }
    // The ByteOrder and Descriptors tests don't use this fixture, so a mode forced by a test here
    // must not be left behind for them.
    void TearDown() override { lb_order_force(-1); }
};

// Mode 3 leaves the file bytes as they are and mode 0 reverses them. The other two are mixed: mode
// 1 turns 03 02 01 00 into 01 00 03 02 by swapping the halves, and mode 2 into 02 03 00 01 by
// swapping the bytes in each half.
TEST(ByteOrder, EveryModeMapsTheFileImageToItsHostLayout) {
    // File image of 0x00010203 and 0x0102; the host image's first byte names the mode.
    const std::uint8_t file32[4] = {3, 2, 1, 0};
    const std::uint8_t file16[2] = {2, 1};
    struct Row {
        int mode;
        std::uint8_t host32[4];
        std::uint8_t host16[2];
    } rows[] = {
        {0, {0, 1, 2, 3}, {1, 2}},
        {1, {1, 0, 3, 2}, {2, 1}},
        {2, {2, 3, 0, 1}, {1, 2}},
        {3, {3, 2, 1, 0}, {2, 1}},
    };
    for (const Row& r : rows) {
        lb_order_force(r.mode);
        std::uint8_t h32[4], h16[2], back32[4], back16[2];
        lb_conv32(file32, h32);
        lb_conv16(file16, h16);
        EXPECT_EQ(0, std::memcmp(h32, r.host32, 4)) << "mode " << r.mode;
        EXPECT_EQ(0, std::memcmp(h16, r.host16, 2)) << "mode " << r.mode;
        // The 16-bit layout is the one the 32-bit layout uses for its halves.
        EXPECT_EQ(h32[0] == 0 || h32[0] == 2, h16[0] == 1) << "mode " << r.mode;
        // Each of the four layouts is its own inverse, so the same call turns host bytes back into
        // file bytes, and reading and writing can share one conversion.
        lb_conv32(h32, back32);
        lb_conv16(h16, back16);
        EXPECT_EQ(0, std::memcmp(back32, file32, 4)) << "mode " << r.mode;
        EXPECT_EQ(0, std::memcmp(back16, file16, 2)) << "mode " << r.mode;
    }
    lb_order_force(-1);
}

// The expected mode 3 is that of a little-endian host, so this test passes only on one.
TEST(ByteOrder, ClassifiedOnFirstUseAndByTheStartUpHook) {
    lb_order_force(-1);
    std::uint8_t out[2];
    const std::uint8_t in[2] = {0x34, 0x12};
    // For the stored 34 12, mode 0 would give 12 34. Getting 0x34 first shows that the order was
    // worked out before the bytes were moved.
    lb_conv16(in, out); // an unclassified mode is never used as mode 0
    EXPECT_EQ(3, lb_order_mode);
    EXPECT_EQ(0x34, out[0]);
    // The conversion above has already set the mode to 3. Without this reset the last check would
    // hold even if the hook did nothing.
    lb_order_force(-1);
    lb_install();
    ASSERT_NE(nullptr, kit_startup_hook(KIT_HOOK_LIBRARY));
    kit_startup_hook(KIT_HOOK_LIBRARY)();
    EXPECT_EQ(3, lb_order_mode);
}

// Checks every descriptor against itself: the field widths must add up to the stored length, and
// the furthest field end must be the size in memory. A field added to a table without its sizes
// being updated shows up here.
TEST(Descriptors, FixedKindsHaveTheirStoredLengthsInBothEditions) {
    for (int ed : {LB_ED205, LB_ED305})
        for (int kind = -1; kind >= -LB_KIND_MAX; --kind) {
            const LbDesc* d = lb_desc(ed, kind);
            // The older edition has no kinds beyond -21, and lb_desc answers null for them, so a
            // caller has to test the result before using it.
            if (ed == LB_ED205 && kind < -21) {
                EXPECT_EQ(nullptr, d);
                continue;
            }
            ASSERT_NE(nullptr, d) << kind;
            // stored starts at 6 for the frame's kind and length, which are not fields. memory is
            // the highest offset plus width, not a sum, because some kinds have unstored bytes in
            // front and fields out of offset order.
            int stored = 6, memory = 0;
            for (int i = 0; i < d->nfields; ++i) {
                stored += d->fields[i].width;
                memory = std::max(memory, d->fields[i].offset + d->fields[i].width);
                // lb_fieldno looks fields up by name, so two fields of one kind with the same name
                // could not be told apart.
                for (int j = 0; j < i; ++j)
                    EXPECT_STRNE(d->fields[i].name, d->fields[j].name) << kind;
            }
            EXPECT_EQ(memory, d->mem_size) << kind;
            // A zero fixed_length marks a kind that has no single stored length, so only its size
            // in memory is checked.
            if (d->fixed_length) {
                EXPECT_EQ(d->fixed_length, stored) << "kind " << kind << " edition " << ed;
            }
        }
}

TEST(Descriptors, InMemoryLayoutsAndTheChangedKinds) {
    // Kinds -4 and -9 begin with 8 unstored bytes; -5 keeps its single bytes in the order
    // first, third, second, fourth.
    EXPECT_EQ(8, D(-4)->fields[0].offset);
    EXPECT_EQ(8, D(-9)->fields[0].offset);
    // 8 unstored bytes and 22 stored ones: seven 16-bit values, two single bytes and three more
    // 16-bit values.
    EXPECT_EQ(30, D(-9)->mem_size);
    const LbDesc* g = D(-5);
    // Five 16-bit values fill offsets 0 to 9, so the four single bytes take 10 to 13. Only their
    // order in memory differs from the order of the fields.
    EXPECT_EQ(10, g->fields[lb_fieldno(g, "text_attr")].offset);
    EXPECT_EQ(12, g->fields[lb_fieldno(g, "border_attr")].offset);
    EXPECT_EQ(11, g->fields[lb_fieldno(g, "border_style")].offset);
    EXPECT_EQ(13, g->fields[lb_fieldno(g, "title_attr")].offset);
    EXPECT_EQ(0, g->fields[lb_fieldno(g, "top_row")].offset);
    // 3.05: form record F1-F11, N1-N4, F12, F13, F14-F19, N5, F20-F29, N6, N7.
    const LbDesc* f5 = D(-4, LB_ED305);
    EXPECT_EQ(29, D(-4)->nfields);
    EXPECT_EQ(36, f5->nfields);
    // F1-F11 take indexes 0 to 10 and N1-N4 take 11 to 14, which puts F12 at 15. F13 and F14-F19
    // run on to 22, N5 is 23, F20 is 24, and N7 comes last at 35. An index from one edition is
    // therefore wrong in the other beyond F11.
    EXPECT_EQ(15, lb_fieldno(f5, "f12"));
    EXPECT_EQ(23, lb_fieldno(f5, "window_options"));
    EXPECT_EQ(24, lb_fieldno(f5, "object_name"));
    EXPECT_EQ(35, lb_fieldno(f5, "routine_6"));
    EXPECT_EQ(19, lb_fieldno(D(-4), "object_name"));
    // Field record: H after the field name; text record 256 instead of 254.
    EXPECT_EQ(26, D(-11)->nfields);
    EXPECT_EQ(17, lb_fieldno(D(-11, LB_ED305), "h"));
    EXPECT_EQ(254, D(-10)->fields[0].width);
    EXPECT_EQ(256, D(-10, LB_ED305)->fields[0].width);
    EXPECT_EQ(LB_ED305, lb_edition_of(3, 0));
    EXPECT_EQ(LB_ED205, lb_edition_of(2, 2));
}

// Each row is a layer status and the kit error it maps to. Many statuses share one error, so the
// mapping can't be turned back. -1, the status of success, passes through unchanged, as do 4, 5,
// 13, 14 and 16.
TEST(ErrMap, StatusesMapToKitErrors) {
    const int rows[][2] = {{3, 12},  {6, 12},  {12, 12}, {72, 12}, {73, 12}, {74, 12},
                           {75, 12}, {78, 12}, {81, 12}, {83, 12}, {84, 12}, {76, 15},
                           {79, 15}, {80, 15}, {82, 15}, {77, 2},  {85, 2},  {86, 2},
                           {4, 4},   {13, 13}, {16, 16}, {14, 14}, {5, 5},   {-1, -1}};
    for (const auto& r : rows)
        EXPECT_EQ(r[1], lb_errmap(r[0])) << r[0];
}

// Mode 1 opens for reading and mode 2 for update. A library marked read-only by either header flag
// can still be read, with 0x80 noted in the handle's access, but opening it for update gives
// status 16.
TEST_F(LayerTest, OpenValidatesTheHeader) {
    const Bytes good = library(2, 2, {{"F", form_object("F", false)}});
    struct Row {
        const char* what;
        Bytes bytes;
        int mode;
        int status;
        std::uint16_t access;
    } rows[] = {
        {"good, read", good, 1, -1, 0},
        {"good, update", good, 2, -1, 0},
        {"bad signature", header(2, 2, 0, 0, 70, 0, 0x4757) + attr_block(), 1, 13, 0},
        {"first record not a header", entry(0, 0, "X") + good, 1, 13, 0},
        {"truncated header", good.substr(0, 40), 1, 75, 0},
        {"empty file", "", 1, 75, 0},
        {"read-only 0x0100, read", header(2, 2, 0, 0, 70, 0x0100) + attr_block(), 1, -1, 0x80},
        {"read-only 0x0200, read", header(2, 2, 0, 0, 70, 0x0200) + attr_block(), 1, -1, 0x80},
        {"read-only 0x0100, update", header(2, 2, 0, 0, 70, 0x0100) + attr_block(), 2, 16, 0},
        {"read-only 0x0200, update", header(2, 2, 0, 0, 70, 0x0200) + attr_block(), 2, 16, 0},
        {"unknown mode", good, 3, 72, 0},
    };
    for (const Row& r : rows) {
        Lib lib(dir.write("A.TWD", r.bytes));
        // Starts at 0, a status that no row expects, so a successful open has to store its -1 as
        // well.
        std::int16_t st = 0;
        const int ok = lb_open(r.mode, &st, lib.h);
        EXPECT_EQ(r.status, st) << r.what;
        // Status, return value and stream have to agree: a failed open leaves no stream behind,
        // which Lib's destructor relies on.
        EXPECT_EQ(r.status == -1, ok == 1) << r.what;
        EXPECT_EQ(r.status == -1, lib.h->stream != nullptr) << r.what;
        EXPECT_EQ(r.access, lib.h->access) << r.what;
    }
    // file() only builds the path and creates nothing, so the open fails with 77.
    Lib missing(dir.file("NONE.TWD"));
    std::int16_t st;
    EXPECT_EQ(0, lb_open(1, &st, missing.h));
    EXPECT_EQ(77, st);
}

TEST_F(LayerTest, ReadsCountedStringsUpToTheirWidth) {
    // A 16-byte field: 15 characters and the NUL (count 16) read back; count 17 is refused.
    const Bytes full =
        rec(-21, raw("FM_BEGIN:", 10) + raw("x", 16)) + rec(-13, cstr(std::string(300, 'd'))) +
        rec(-7, cstr("doc") + cstr("ABCDEFGHIJKLMNO") + cstr("") + cstr("") + i16(1));
    // The 16 letters and the NUL really are in the file, so the refusal comes from the count being
    // over the width and not from the file ending early.
    const Bytes over = rec(-7, cstr("doc") + cstr_raw(17, std::string(16, 'A') + '\0') + cstr("") +
                                   cstr("") + i16(1));
    const Bytes negative = rec(-7, cstr("doc") + cstr_raw(-1, "") + cstr("") + cstr("") + i16(1));
    Lib lib(dir.write("A.TWD", header(2, 2, 0, 0, 70) + full + over + negative));
    std::int16_t st;
    ASSERT_TRUE(lb_open(1, &st, lib.h));
    // Filled with 0xEE so that bytes a read doesn't touch differ from stored zeros. The size
    // leaves room for the 300 characters and their NUL.
    std::vector<std::uint8_t> buf(400, 0xEE);
    ASSERT_TRUE(lb_read(buf.data(), D(-21), lib.h, &st));
    EXPECT_EQ(0, std::memcmp(buf.data(), "FM_BEGIN:\0", 10));
    ASSERT_TRUE(lb_read(buf.data(), D(-13), lib.h, &st));
    EXPECT_EQ(std::string(300, 'd'), lb_gettext(buf.data(), D(-13), 0));
    ASSERT_TRUE(lb_read(buf.data(), D(-7), lib.h, &st));
    EXPECT_EQ(-1, st);
    EXPECT_EQ("ABCDEFGHIJKLMNO", lb_gettext(buf.data(), D(-7), 1));
    EXPECT_EQ("", lb_gettext(buf.data(), D(-7), 2));
    EXPECT_EQ(1, lb_get(buf.data(), D(-7), 4));
    // A snapshot taken before the refused read. The comparison starts at byte 40, so fields read
    // ahead of the refusal may change the bytes below that.
    std::vector<std::uint8_t> guard(buf);
    EXPECT_FALSE(lb_read(buf.data(), D(-7), lib.h, &st));
    EXPECT_EQ(84, st);
    // Nothing was stored past the field's buffer.
    EXPECT_EQ(0, std::memcmp(buf.data() + 40, guard.data() + 40, buf.size() - 40));
    // A negative count is as refused as a huge one.
    ASSERT_EQ(0, plat::dos_seek(lib.h->stream, 70 + full.size() + over.size(), SEEK_SET));
    EXPECT_FALSE(lb_read(buf.data(), D(-7), lib.h, &st));
    EXPECT_EQ(84, st);
}

TEST_F(LayerTest, AReadTakesTheFieldsWhateverLengthTheFrameGives) {
    // A record's fields are read as its descriptor gives them, however short or long its frame
    // says it is, and the stream is left right after them, where the next record is read.
    const Bytes geo = i16(1) + i16(2) + i16(3) + i16(4) + i16(5) + u8(1) + u8(2) + u8(3) + u8(4) +
                      i16(6) + i16(7) + i16(8);
    const Bytes doc = cstr("doc") + cstr("ABCDEFGHIJKLMNO") + cstr("") + cstr("z") + i16(9);
    const auto exact_geo = static_cast<std::int64_t>(6 + geo.size());
    const auto exact_doc = static_cast<std::int64_t>(6 + doc.size());
    // The records really take 26 and 39 bytes with their frames. Both are given the same total,
    // and 26 is not in the list, so the first frame is wrong on every turn and the second on all
    // but the one with 39.
    for (std::int64_t total :
         {std::int64_t{0}, std::int64_t{5}, std::int64_t{6}, std::int64_t{12}, exact_doc - 3,
          exact_doc, exact_doc + 40, exact_geo - 1, exact_geo + 1, std::int64_t{INT32_MAX}}) {
        const std::string path =
            dir.write("A.TWD", header(2, 2, 0, 0, 70) + rec_len(-5, total, geo) +
                                   rec_len(-7, total, doc) + rec(-13, cstr("after")));
        Lib lib(path);
        std::int16_t st;
        ASSERT_TRUE(lb_open(1, &st, lib.h));
        std::vector<std::uint8_t> buf(400);
        ASSERT_TRUE(lb_read(buf.data(), D(-5), lib.h, &st)) << total;
        EXPECT_EQ(1, lb_get(buf.data(), D(-5), 0)) << total;
        // Index 11 is the last of the twelve fields, so a length of 0 or 5 in the frame did not
        // cut the read short.
        EXPECT_EQ(8, lb_get(buf.data(), D(-5), 11)) << total;
        ASSERT_TRUE(lb_read(buf.data(), D(-7), lib.h, &st)) << total;
        EXPECT_EQ("ABCDEFGHIJKLMNO", lb_gettext(buf.data(), D(-7), 1)) << total;
        EXPECT_EQ("z", lb_gettext(buf.data(), D(-7), 3)) << total;
        EXPECT_EQ(9, lb_get(buf.data(), D(-7), 4)) << total;
        // This read succeeds only if the one before it stopped exactly at the end of its fields. A
        // stream moved on by the frame's length would have missed this record for most of the
        // totals.
        ASSERT_TRUE(lb_read(buf.data(), D(-13), lib.h, &st)) << total;
        EXPECT_EQ("after", lb_gettext(buf.data(), D(-13), 0)) << total;
    }
}

TEST_F(LayerTest, ReadFailures) {
    const Bytes g = rec(-5, i16(1) + i16(2) + i16(3) + i16(4) + i16(5) + u8(1) + u8(2) + u8(3) +
                                u8(4) + i16(6) + i16(7) + i16(8));
    const std::string path = dir.write("A.TWD", header(2, 2, 0, 0, 70) + g);
    std::vector<std::uint8_t> buf(64);
    std::int16_t st;
    // The cuts run from 70 to 94 in steps of 3, through the frame and the payload of the 26-byte
    // record. The header stays whole, so the open succeeds and the read is what fails. The cut at
    // 70 leaves no record at all and gives the same status.
    for (std::size_t cut = 70; cut < 70 + g.size(); cut += 3) { // end of file in every place
        // The turn before left the file shortened, and growing it again with resize_file would
        // fill it with zeros, so it is written afresh.
        dir.write("A.TWD", header(2, 2, 0, 0, 70) + g);
        std::filesystem::resize_file(path, cut);
        Lib lib(path);
        ASSERT_TRUE(lb_open(1, &st, lib.h));
        EXPECT_FALSE(lb_read(buf.data(), D(-5), lib.h, &st));
        EXPECT_EQ(75, st) << "cut at " << cut;
    }
    dir.write("A.TWD", header(2, 2, 0, 0, 70) + g);
    {
        Lib lib(path);
        ASSERT_TRUE(lb_open(1, &st, lib.h));
        // The record in the file is of kind -5. Asking for another kind gives 78, distinct from
        // the 75 of a file that ends.
        EXPECT_FALSE(lb_read(buf.data(), D(-4), lib.h, &st));
        EXPECT_EQ(78, st);
    }
    {
        Lib lib(path);
        ASSERT_TRUE(lb_open(1, &st, lib.h));
        // Set after the open, which has to read the header itself and would otherwise take the
        // failure.
        plat::fault_set(plat::FileOp::read, 1, EIO, true);
        EXPECT_FALSE(lb_read(buf.data(), D(-5), lib.h, &st));
        EXPECT_EQ(3, st);
        plat::fault_clear();
    }
}

// Reads two records into memory under each forced mode and writes them out again; the file must be
// the same every time. Values such as 0x0102 and -5 have bytes that differ, so a missed or doubled
// conversion changes the result.
TEST_F(LayerTest, ModeZeroHostWritesTheBytesOfALittleEndianHost) {
    const Bytes g = rec(-5, i16(0x0102) + i16(-2) + i16(3) + i16(4) + i16(5) + u8(1) + u8(2) +
                                u8(3) + u8(4) + i16(6) + i16(7) + i16(8));
    const Bytes f =
        rec(-11, i16(2) + i16(1) + i16(0) + i16(0) + i16(0) + i16(10) + i32(0x02000001) + i32(-5) +
                     zeros(8) + cstr("fld") + cstr("a") + cstr("") + cstr("") + cstr("") +
                     cstr("") + cstr("") + cstr("") + cstr("XXXX") + cstr(""));
    const Bytes golden = header(2, 2, 0, 0, 70) + g + f;
    for (int mode : {0, 1, 2, 3}) {
        lb_order_force(mode);
        Lib in(dir.write("IN.TWD", golden));
        std::int16_t st;
        ASSERT_TRUE(lb_open(1, &st, in.h));
        std::vector<std::uint8_t> hb(64), gb(64), fb(600);
        ASSERT_TRUE(lb_read(gb.data(), D(-5), in.h, &st));
        ASSERT_TRUE(lb_read(fb.data(), D(-11), in.h, &st));
        // Going through lb_get alone would not show how the bytes lie in memory. In mode 0 the
        // first byte of 0x0102 must be 01, where the file has 02.
        if (mode == 0) { // a big-endian host keeps integers most significant byte first
            EXPECT_EQ(0x01, gb[0]);
        }
        EXPECT_EQ(0x0102, lb_get(gb.data(), D(-5), 0)) << mode;
        EXPECT_EQ(-5, lb_get(fb.data(), D(-11), 7)) << mode;
        dir.write("OUT.TWD", header(2, 2, 0, 0, 70));
        Lib out(dir.file("OUT.TWD"));
        ASSERT_TRUE(lb_open(2, &st, out.h));
        // Puts the first record right behind the 70-byte header, where golden has it.
        ASSERT_EQ(0, plat::dos_seek(out.h->stream, 70, SEEK_SET));
        ASSERT_TRUE(lb_write(gb.data(), D(-5), out.h, &st));
        ASSERT_TRUE(lb_write(fb.data(), D(-11), out.h, &st));
        // The file is compared only after the close, so bytes still held by the stream are in it
        // by then.
        ASSERT_TRUE(lb_close(out.h, &st));
        EXPECT_EQ(golden, dir.read("OUT.TWD")) << "mode " << mode;
    }
}

TEST_F(LayerTest, WriteEncodesAndRefusesWhatDoesNotFit) {
    Lib lib(dir.write("A.TWD", header(2, 2, 0, 0, 70)));
    std::int16_t st;
    ASSERT_TRUE(lb_open(2, &st, lib.h));
    ASSERT_EQ(0, plat::dos_seek(lib.h->stream, 70, SEEK_SET));
    // The vector starts as zeros, which gives the fields left unset their stored value and pads
    // the name to its width.
    std::vector<std::uint8_t> e(LB_ENTRY_SIZE);
    const LbDesc* ed = D(-3);
    lb_set(e.data(), ed, LB_DE_OFFSET, 1234);
    lb_set(e.data(), ed, LB_DE_LENGTH, 56);
    lb_set(e.data(), ed, LB_DE_NAMELEN, 4);
    std::memcpy(e.data() + ed->fields[LB_DE_NAME].offset, "ABCD", 4);
    lb_set(e.data(), ed, LB_DE_FLAGS, 0x40);
    // Copies four bytes, the three letters and the NUL, to fill the field. The name above is
    // copied without a NUL, since its length is stored separately.
    std::memcpy(e.data() + ed->fields[LB_DE_USER].offset, "USR", 4);
    EXPECT_EQ(40, lb_size(e.data(), ed, &st));
    ASSERT_TRUE(lb_write(e.data(), ed, lib.h, &st));
    std::vector<std::uint8_t> t(D(-7)->mem_size);
    lb_settext(t.data(), D(-7), 1, "ABCDEFGHIJKLMNO");
    // The 6 is the frame. Each string costs 2 for its count plus its text and NUL, so the 15
    // letters take 18 and each empty string 3. With the final 16-bit value that makes 35.
    EXPECT_EQ(6 + 2 + 1 + 2 + 16 + 2 + 1 + 2 + 1 + 2, lb_size(t.data(), D(-7), &st));
    ASSERT_TRUE(lb_write(t.data(), D(-7), lib.h, &st));
    // A text that fills its buffer without a NUL does not fit.
    std::memset(t.data() + D(-7)->fields[1].offset, 'Z', 16);
    EXPECT_EQ(0, lb_size(t.data(), D(-7), &st));
    EXPECT_EQ(84, st);
    EXPECT_FALSE(lb_write(t.data(), D(-7), lib.h, &st));
    EXPECT_EQ(84, st);
    // A header descriptor whose computed length is not 70 is refused.
    const LbField odd_fields[] = {{LB_TEXT, 80, 0, "t"}};
    // Claims a fixed length of 70, but its one text comes to 6 + 2 + 6 = 14 bytes with "short" in
    // it.
    const LbDesc odd_header = {-1, 1, odd_fields, 80, "header", 70};
    std::vector<std::uint8_t> h(80);
    lb_settext(h.data(), &odd_header, 0, "short");
    EXPECT_FALSE(lb_write(h.data(), &odd_header, lib.h, &st));
    EXPECT_EQ(84, st);
    ASSERT_TRUE(lb_close(lib.h, &st));
    // Only the two accepted records follow the header, so the two refused writes left nothing in
    // the file, not even a frame.
    EXPECT_EQ(header(2, 2, 0, 0, 70) + entry(1234, 56, "ABCD", 0x40, "USR") +
                  rec(-7, cstr("") + cstr("ABCDEFGHIJKLMNO") + cstr("") + cstr("") + i16(0)),
              dir.read("A.TWD"));

    // A closed handle can be opened again. The fault is set after the open so that it meets the
    // write of the entry.
    ASSERT_TRUE(lb_open(2, &st, lib.h));
    plat::fault_set(plat::FileOp::write, 1, ENOSPC, true);
    EXPECT_FALSE(lb_write(e.data(), ed, lib.h, &st));
    EXPECT_EQ(4, st);
    plat::fault_clear();
}

// Peek reports the frame and puts the stream back, so two peeks see the same record. Skip reports
// it too but leaves the stream at the next one. The length both give is without the 6 frame bytes:
// 8 for "hello", stored as 14.
TEST_F(LayerTest, PeekReturnsSkipMovesOn) {
    const Bytes a = rec(-10, cstr("hello"));
    const Bytes b = rec(-20, raw("FM_END", 7));
    Lib lib(dir.write("A.TWD", header(2, 2, 0, 0, 70) + a + b + rec_len(-12, 3, "") +
                                   rec_len(-12, INT32_MIN, "")));
    std::int16_t st, kind;
    std::int32_t len;
    ASSERT_TRUE(lb_open(1, &st, lib.h));
    ASSERT_TRUE(lb_peek(lib.h, &st, &len, &kind));
    EXPECT_EQ(-10, kind);
    EXPECT_EQ(static_cast<std::int32_t>(a.size()) - 6, len);
    ASSERT_TRUE(lb_peek(lib.h, &st, &len, &kind));
    EXPECT_EQ(-10, kind);
    ASSERT_TRUE(lb_skip(lib.h, &st, &len, &kind));
    // The skip before this one passed the -10 record, and this one overwrites its results with
    // those of the -20 record.
    ASSERT_TRUE(lb_skip(lib.h, &st, &len, &kind));
    EXPECT_EQ(-20, kind);
    EXPECT_EQ(7, len);
    // A length below the 6 header bytes would lead back onto the same record.
    EXPECT_FALSE(lb_skip(lib.h, &st, &len, &kind));
    EXPECT_EQ(12, st);
    // INT32_MIN less 6 does not fit in 32 bits, so the length has to be checked before the frame
    // bytes are taken off.
    EXPECT_FALSE(lb_skip(lib.h, &st, &len, &kind)); // the lowest length of all
    EXPECT_EQ(12, st);
    // Finding the end of the file here shows that each refused skip had moved past the 6 bytes of
    // its frame.
    EXPECT_FALSE(lb_peek(lib.h, &st, &len, &kind));
    EXPECT_EQ(75, st);
    // A peek needs the current position to return to, so it fails when that can't be had.
    plat::fault_set(plat::FileOp::tell, 1, EIO);
    EXPECT_FALSE(lb_peek(lib.h, &st, &len, &kind));
    EXPECT_EQ(6, st);
}

// Directory of four entries: live "ABCD", deleted "GONE", checked out by "USR", another user.
Bytes find_library() {
    const Bytes obj = form_object("ABCD", false);
    // 70 + 160 + 1314 = 1544, the end of the attribute block. The three live entries all point at
    // the one object there, and the entries themselves lie at 70, 110, 150 and 190.
    const std::int64_t at = 70 + 4 * 40 + 1314;
    return header(2, 2, 3, 4, 70 + 4 * 40) + entry(at, obj.size(), "ABCD") +
           entry(0, 0, "GONE", 0x20) + entry(at, obj.size(), "MINE", 0x40, "USR") +
           entry(at, obj.size(), "THEIRS", 0x40, "XYZ") + attr_block() + obj;
}

// Finding a name gives 82 if it is not checked out, 80 if this user has it and 79 if another does;
// the return value is 1 for all three. 81 is not found, which covers a deleted entry, another case
// or part of a name, and 74 is an empty name. A user "USRX" passes for the stored "USR", but "US"
// does not.
TEST_F(LayerTest, FindMatchesNamesExactlyAndReportsCheckOut) {
    Lib lib(dir.write("A.TWD", find_library()));
    std::int16_t st;
    ASSERT_TRUE(lb_open(1, &st, lib.h));
    struct Row {
        const char* name;
        const char* user;
        int ok;
        int status;
        std::int64_t entry_at;
    } rows[] = {
        {"ABCD", "", 1, 82, 70},      {"ABCDE", "", 0, 81, 0},    {"ABC", "", 0, 81, 0},
        {"abcd", "", 0, 81, 0},       {"GONE", "", 0, 81, 0},     {"MINE", "USR", 1, 80, 150},
        {"MINE", "USRX", 1, 80, 150}, {"MINE", "US", 1, 79, 150}, {"THEIRS", "USR", 1, 79, 190},
        {"", "", 0, 74, 0},
    };
    for (const Row& r : rows) {
        std::uint8_t e[LB_ENTRY_SIZE] = {};
        EXPECT_EQ(r.ok, lb_find(r.name, e, r.user, lib.h, &st)) << r.name;
        EXPECT_EQ(r.status, st) << r.name << "/" << r.user;
        if (!r.ok) continue;
        std::int64_t pos;
        // After a find the stream stands at the start of the entry found, not behind it.
        ASSERT_EQ(0, plat::dos_tell(lib.h->stream, &pos));
        EXPECT_EQ(r.entry_at, pos) << r.name;
        EXPECT_EQ(static_cast<std::int32_t>(std::strlen(r.name)), lb_get(e, D(-3), LB_DE_NAMELEN));
    }
    std::uint16_t flags;
    std::int32_t length;
    // Unlike lb_find, this goes on to the object the entry points to. It gives -1 even though
    // another user has the object checked out, so a caller has to look at the flags.
    ASSERT_TRUE(lb_seekobj(&st, lib.h, &flags, &length, "", "THEIRS"));
    EXPECT_EQ(-1, st);
    EXPECT_EQ(0x40, flags);
    std::int32_t len;
    std::int16_t kind;
    // The next record is the opening one, kind -21, so the stream was left at the object's first
    // byte.
    ASSERT_TRUE(lb_peek(lib.h, &st, &len, &kind));
    EXPECT_EQ(-21, kind);
    EXPECT_EQ(static_cast<std::int32_t>(form_object("ABCD", false).size()), length);
}

TEST_F(LayerTest, FindEndsAtAllDeletedOrStrayDirectories) {
    // All entries deleted; a stray record kind where an entry is expected; a directory
    // running into the end of the file; a stored name length past the name field.
    const Bytes deleted = header(2, 2, 0, 2, 150) + entry(0, 0, "ABCD", 0x20) +
                          entry(0, 0, "ABCD", 0x20) + attr_block();
    const Bytes stray =
        header(2, 2, 1, 2, 150) + entry(0, 0, "X") + rec(-10, cstr("ABCD")) + entry(0, 0, "ABCD");
    const Bytes truncated =
        header(2, 2, 1, 1, 110) + entry(0, 0, "X") + entry(0, 0, "ABCD").substr(0, 30);
    Bytes longname = entry(0, 0, "ABCDEFGHIJKLMNOP");
    // Byte 16 is the low byte of the name length: 6 of frame, 4 of offset, 4 of length and 2 of
    // word come before it. Comparing 18 characters would run past the 16-byte name into the flags.
    longname[16] = 18; // name length 18 > 16
    const Bytes overlong = header(2, 2, 1, 1, 110) + longname + attr_block();
    const struct {
        const char* what;
        Bytes bytes;
        const char* name;
        int status;
    } rows[] = {
        {"all deleted", deleted, "ABCD", 81},
        {"stray kind", stray, "ABCD", 81},
        {"truncated", truncated, "ABCD", 75},
        {"name length past the field", overlong, "ABCDEFGHIJKLMNOPQR", 81},
    };
    for (const auto& r : rows) {
        Lib lib(dir.write("A.TWD", r.bytes));
        std::int16_t st;
        ASSERT_TRUE(lb_open(1, &st, lib.h)) << r.what;
        std::uint8_t e[LB_ENTRY_SIZE];
        EXPECT_FALSE(lb_find(r.name, e, "", lib.h, &st)) << r.what;
        EXPECT_EQ(r.status, st) << r.what;
    }
}

TEST_F(LayerTest, AttrsReadsTheFirstTableAndTheSlots) {
    const Bytes lib_bytes = find_library();
    Lib lib(dir.write("A.TWD", lib_bytes));
    std::int16_t st;
    ASSERT_TRUE(lb_open(1, &st, lib.h));
    // The eight spare bytes are there to show a write past the end of the result.
    std::vector<std::uint8_t> buf(LB_ATTRS_SIZE + 8, 0xEE);
    ASSERT_TRUE(lb_attrs(&st, lib.h, buf.data()));
    const Bytes block = attr_block();
    // The 6 skips the first table's frame, and its two halves of 102 bytes make 204. The slots
    // follow directly in the buffer, but in the file they come after both 210-byte tables and a
    // frame of their own, at 426.
    EXPECT_EQ(0, std::memcmp(buf.data(), block.data() + 6, 204));
    EXPECT_EQ(0, std::memcmp(buf.data() + 204, block.data() + 420 + 6, 888));
    EXPECT_EQ(0xEE, buf[LB_ATTRS_SIZE]);
}

// Modes 65 and 66 are modes 1 and 2 with 64 added. The lock is a directory named after the library
// with its extension replaced by .tw$. Creating a directory fails if it is already there, so only
// one opener can succeed.
TEST_F(LayerTest, LockDirectoryBesideTheLibrary) {
    const std::string path = dir.write("FORMS.TWD", find_library());
    const std::string lock = dir.file("FORMS.tw$");
    std::int16_t st;
    {
        Lib lib(path);
        ASSERT_TRUE(lb_open(66, &st, lib.h));
        EXPECT_TRUE(std::filesystem::is_directory(lock));
        EXPECT_EQ(LB_HOLDS_LOCK, lib.h->access);
        // A second opener finds it locked: 5 attempts, then 76.
        Lib other(path);
        // Also sets the call counts back, so the mkdir of the first open is not among the five
        // counted below.
        plat::fault_clear();
        EXPECT_FALSE(lb_open(65, &st, other.h));
        EXPECT_EQ(76, st);
        EXPECT_EQ(5, plat::fault_calls(plat::FileOp::mkdir));
        EXPECT_EQ(nullptr, other.h->stream);
        EXPECT_TRUE(std::filesystem::is_directory(lock)); // still the first opener's
        // Closed by hand so that the lock's removal can be checked. The second handle has no
        // stream, so its destructor leaves the lock alone.
        ASSERT_TRUE(lb_close(lib.h, &st));
        EXPECT_FALSE(std::filesystem::exists(lock));
    }
    {
        // A plain file in the lock's place: 86 at once.
        dir.write("FORMS.tw$", "x");
        Lib lib(path);
        plat::fault_clear();
        EXPECT_FALSE(lb_open(66, &st, lib.h));
        EXPECT_EQ(86, st);
        // One attempt only: waiting would not turn a plain file into a free lock.
        EXPECT_EQ(1, plat::fault_calls(plat::FileOp::mkdir));
        std::filesystem::remove(lock);
    }
    {
        // Locking off, or a read-only library: no lock is taken.
        lb_locking = 0;
        Lib lib(path);
        ASSERT_TRUE(lb_open(66, &st, lib.h));
        EXPECT_FALSE(std::filesystem::exists(lock));
        // Locking is switched on again before the close, which still succeeds though no lock was
        // taken. The read-only case below needs it on, or it would prove nothing.
        lb_locking = 1;
        ASSERT_TRUE(lb_close(lib.h, &st));
        Lib ro(dir.write("RO.TWD", header(2, 2, 0, 0, 70, 0x0100) + attr_block()));
        ASSERT_TRUE(lb_open(65, &st, ro.h));
        EXPECT_FALSE(std::filesystem::exists(dir.file("RO.tw$")));
    }
    {
        // A dot in a directory name is not the library's extension.
        std::filesystem::create_directory(dir.path / "sub.d");
        Lib lib(dir.write("sub.d/LIB", find_library()));
        ASSERT_TRUE(lb_open(66, &st, lib.h));
        EXPECT_TRUE(std::filesystem::is_directory(dir.path / "sub.d" / "LIB.tw$"));
        EXPECT_FALSE(std::filesystem::exists(dir.path / "sub.tw$"));
    }
    {
        // Lock directory path missing: 85; other failures: 73; removal failure at close: 14.
        Lib lib(dir.file("NODIR/FORMS.TWD"));
        lib.h->stream = nullptr;
        // lb_lock is called directly here, without an open, so the missing directory is met by the
        // lock and not by opening the library.
        EXPECT_FALSE(lb_lock(lib.h, &st));
        EXPECT_EQ(85, st);
        Lib ok(path);
        plat::fault_set(plat::FileOp::mkdir, 1, ENOSPC);
        EXPECT_FALSE(lb_lock(ok.h, &st));
        EXPECT_EQ(73, st);
        // The failure set above was used up by the lb_lock call, so this open takes the lock
        // normally.
        ASSERT_TRUE(lb_open(66, &st, ok.h));
        plat::fault_set(plat::FileOp::rmdir, 1, EACCES);
        // The close reports the lock it could not remove, but the stream is closed all the same.
        // The lock directory is still on disk and is removed by hand.
        EXPECT_FALSE(lb_close(ok.h, &st));
        EXPECT_EQ(14, st);
        EXPECT_EQ(nullptr, ok.h->stream);
        std::filesystem::remove(lock);
    }
}

TEST_F(LayerTest, CloseReportsAFailedClose) {
    Lib lib(dir.write("A.TWD", find_library()));
    std::int16_t st;
    ASSERT_TRUE(lb_open(1, &st, lib.h));
    plat::fault_set(plat::FileOp::close, 1, EIO);
    EXPECT_FALSE(lb_close(lib.h, &st));
    EXPECT_EQ(5, st);
    // The stream is given up even when closing it fails, so Lib's destructor doesn't close it a
    // second time.
    EXPECT_EQ(nullptr, lib.h->stream);
}

TEST_F(LayerTest, HandlesAndHoldersOwnTheirParts) {
    LbHandle* h = lb_handle_new("X.TWD");
    ASSERT_NE(nullptr, h);
    // A new handle is linked to itself both ways and starts with a use count of 1.
    EXPECT_EQ(h, h->link1);
    EXPECT_EQ(h, h->link2);
    EXPECT_EQ(1, h->use);
    EXPECT_STREQ("X.TWD", h->path);
    LbRecord* r = lb_record_new(h, D(-4));
    ASSERT_NE(nullptr, r);
    EXPECT_EQ(-4, r->kind);
    // The record was made from the handle, so it is freed first.
    lb_record_free(r);
    lb_handle_free(h);
}

} // namespace
