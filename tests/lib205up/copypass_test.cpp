// The copy pass against golden libraries of both releases.
#include <gtest/gtest.h>

#include <vector>

#include "kit/library/placing.h"
#include "kit/platform/files.h"
#include "lib205up/copypass.h"
#include "tests/lib205up/fixtures.h"

using namespace fx;

namespace {

// A form of either release with records of every kind the copy pass meets.
Bytes rich_form(const std::string& name, bool e305, const std::vector<int>& types) {
    // Both releases share every record here except the form record and the field records, so those
    // two alone depend on `e305`.
    Form f;
    f.name = name;
    f.items = 2 + static_cast<int>(types.size());
    f.fields = static_cast<int>(types.size()) + 1;
    Bytes b = opening305(name) + geometry(Geometry{}) + (e305 ? form305(f) : form205(f)) +
              message_window() + doc7(1) + doc17("form notes") + item_hdr(Item{2, 1, 1, 1, 10}) +
              text_rec("Label:");
    for (int type : types) {
        Field fl;
        // `types` holds the older release's numbers. Up to 11 they stay as they are; above that
        // the newer form has them 4 higher, so {11, 12} becomes 11 and 16, and 17 becomes 21.
        fl.type = e305 && type > 11 ? type + 4 : type;
        b += item_hdr(Item{}) + field(fl, e305) + value_rec("XXXX") + range("1", "9") +
             toggle(1, 2, "Yes", "No") + item_doc("help");
    }
    b += item_hdr(Item{5, 5, 5, 9, 35}) + region(Region{}) + text_line("a text line") + trailer();
    return b;
}

// Runs one complete copy in its constructor, so a test only reads the results: `ok`, `status`,
// `problem` and the output bytes in `out`. Each object has its own directory, which lets the
// output be created as a new file every time.
struct Pass {
    TempDir dir;
    std::int16_t status = LB_OK;
    CopyProblem problem;
    int ok = 0;
    std::string out;

    // A small `transfer` shrinks only the transfer buffer; the record buffers keep their size.
    explicit Pass(const Bytes& input, std::size_t transfer = 8192) {
        const std::string in = dir.write("IN.TWD", input);
        LbHandle* lib = lb_handle_new(in.c_str());
        std::int16_t st;
        // Every input must get through the open, even the damaged ones, so a failure a test
        // expects has to come from the copy pass itself.
        EXPECT_EQ(lb_open(LB_READ, &st, lib), 1);
        std::uint8_t header[LB_HEADER_SIZE];
        // The pass takes the raw header bytes as an argument, so they are read again from offset
        // 0, wherever the open left the stream.
        plat::dos_seek(lib->stream, 0, SEEK_SET);
        lb_read(header, lb_desc(LB_ED205, -1), lib, &st);
        // The output is still an empty file with no header to read, so its stream is opened
        // directly and later closed directly, not through the library calls.
        LbHandle* work = lb_handle_new(dir.file("OUT.TWD").c_str());
        plat::dos_open(work->path, plat::OpenMode::create_new, &work->stream);
        // Only the transfer buffer is handed over with its length. The other three go as bare
        // pointers, so their sizes must come from the record area and the newer release's
        // descriptors.
        std::vector<std::uint8_t> t(transfer), r(copy_record_area()),
            fa(lb_desc(LB_ED305, -4)->mem_size), fi(lb_desc(LB_ED305, -11)->mem_size);
        ok = copy_pass(lib, header, work, {t.data(), t.size(), r.data(), fa.data(), fi.data()},
                       &problem, &status);
        // Closing reports into `st`, which keeps the pass's own result in `status` intact. The
        // output is read back only after its stream is closed, also when the pass failed.
        lb_close(lib, &st);
        lb_handle_free(lib);
        plat::dos_close(work->stream);
        lb_handle_free(work);
        out = dir.read("OUT.TWD");
    }
};

TEST(CopyPass, RebuildsTheLibraryAsTheGoldenThreeZeroFile) {
    // Live entries out of offset order, a deleted one, a checked-out one; flags carried.
    const Bytes in = library(2, 2,
                             {{"ZETA", rich_form("ZETA", false, {11, 12})},
                              {"GONE", rich_form("GONE", false, {}), 0x20},
                              {"ALPHA", rich_form("ALPHA", false, {17}), 0x40, ""},
                              {"EMPTY", rich_form("EMPTY", false, {})}});
    // GONE, flagged 0x20, is dropped; the others keep their directory order, and ALPHA keeps its
    // 0x40.
    const Bytes want = library(3, 0,
                               {{"ZETA", rich_form("ZETA", true, {11, 12})},
                                {"ALPHA", rich_form("ALPHA", true, {17}), 0x40, ""},
                                {"EMPTY", rich_form("EMPTY", true, {})}});
    // The result must not depend on the buffer size: 256 bytes cannot hold even the 1314-byte
    // attribute block at once.
    for (std::size_t transfer : {std::size_t{8192}, std::size_t{256}}) {
        Pass p(in, transfer);
        EXPECT_EQ(p.ok, 1) << p.status;
        EXPECT_TRUE(p.out == want) << "transfer " << transfer;
    }
    // Each form grows by 18 and 2 per field record.
    EXPECT_EQ(rich_form("ZETA", true, {11, 12}).size(),
              rich_form("ZETA", false, {11, 12}).size() + 22);
    // With no field records only the 18 remain; ZETA has two, giving 18 + 2 * 2 = 22.
    EXPECT_EQ(rich_form("EMPTY", true, {}).size(), rich_form("EMPTY", false, {}).size() + 18);
}

TEST(CopyPass, KeepsFlagsAndUserCodeAndClearsReadOnlyFlags) {
    Bytes in = library(2, 2, {{"A", rich_form("A", false, {}), 0x40, "ABC"}}, 0x0300);
    Pass p(in);
    EXPECT_EQ(p.ok, 1);
    // The header flags 0x0300 become 0, while the entry's 0x40 and "ABC" come through unchanged.
    const Bytes want = library(3, 0, {{"A", rich_form("A", true, {}), 0x40, "ABC"}}, 0);
    EXPECT_TRUE(p.out == want);
}

TEST(CopyPass, PassesOverEntriesThatDescribeNoObject) {
    // A library converted by the earlier tool may keep an entry with offset 0 and length 0,
    // counted in the entries but not in the live count.
    const Bytes form = rich_form("A", false, {});
    // A 70-byte header and two entries of 40 bytes put the attribute block at 150; the form
    // follows 1314 bytes later, at 1464.
    const std::int64_t attrs = 70 + 80;
    const Bytes in = header(2, 2, 1, 2, attrs) + entry(0, 0, "NONE") +
                     entry(attrs + 1314, static_cast<std::int64_t>(form.size()), "A") +
                     attr_block() + form;
    Pass p(in);
    EXPECT_EQ(p.ok, 1) << p.status;
    EXPECT_TRUE(p.out == library(3, 0, {{"A", rich_form("A", true, {})}}));
}

TEST(CopyPass, EntryLengthIsTheBytesWritten) {
    // A stored count larger than text + NUL makes the re-encoded record shorter.
    Form f;
    f.name = "A";
    Bytes form205_rec = form205(f);
    // Five letters and two NULs under a count of 7, where text and one NUL need 6.
    const Bytes odd_title = cstr_raw(7, std::string("Title\0\0", 7));
    const std::size_t at = form205_rec.find(cstr("Title"));
    form205_rec.replace(at, cstr("Title").size(), odd_title);
    // The total length sits behind the two-byte kind and covers the whole record, so it must
    // follow the longer title.
    form205_rec.replace(2, 4, i32(static_cast<std::int64_t>(form205_rec.size())));
    const Bytes records =
        opening305("A") + geometry(Geometry{}) + form205_rec + message_window() + trailer();
    Pass p(library(2, 2, {{"A", records}}));
    EXPECT_EQ(p.ok, 1) << p.status;
    // The first entry starts at 70, with its offset at +6 and its length at +10. The only form is
    // last in the file, so the two must add up to the file size; a length taken from the input
    // would overshoot.
    const long length = lb_le32(reinterpret_cast<const std::uint8_t*>(p.out.data()) + 80);
    const long offset = lb_le32(reinterpret_cast<const std::uint8_t*>(p.out.data()) + 76);
    EXPECT_EQ(offset + length, static_cast<long>(p.out.size()));
}

TEST(CopyPass, FailuresEndWithTheirStatus) {
    const Bytes good = rich_form("A", false, {});
    Bytes no_trailer = good.substr(0, good.size() - trailer().size());
    Bytes bad_block = library(2, 2, {{"A", good}});
    // A form record whose framing claims 6 more bytes than its fields take, and there a
    // record framing of total length 0: the record walk must not stand still on it.
    Form f;
    f.name = "A";
    // The extra 6 bytes are a two-byte kind and a four-byte length of 0, and the form record's own
    // length is then raised to include them.
    Bytes long_form = form205(f) + i16(-6) + i32(0);
    long_form.replace(2, 4, i32(static_cast<std::int64_t>(long_form.size())));
    const Bytes stuck = opening305("A") + geometry(Geometry{}) + long_form + trailer();
    // Header, one entry, then 210 bytes into the attribute block.
    bad_block.replace(70 + 40 + 210, 2, i16(-19)); // second attribute table record's kind
    // A damaged file shows in `status` with no problem noted; a naming conflict leaves `status` at
    // LB_OK and shows only in `problem`. Both are compared, since `ok` is 0 either way.
    struct Case {
        const char* what;
        Bytes file;
        int status;
        CopyProblem::Kind problem;
    } cases[] = {
        {"count too high",
         header(2, 2, 2, 1, 110) + entry(110 + 1314, good.size(), "A") + attr_block() + good,
         LB_E_NOENTRY, CopyProblem::none},
        {"count too low",
         library(2, 2, {{"A", good}, {"B", rich_form("B", false, {})}}).replace(10, 2, i16(1)),
         LB_E_NOENTRY, CopyProblem::none},
        {"form without trailer", library(2, 2, {{"A", no_trailer}}), LB_E_EOF, CopyProblem::none},
        {"opening of another kind", library(2, 2, {{"A", geometry(Geometry{}) + good}}), LB_E_KIND,
         CopyProblem::none},
        {"attribute block", bad_block, LB_E_BADREC, CopyProblem::none},
        {"form record cut short",
         library(2, 2,
                 {{"A", opening305("A") + geometry(Geometry{}) + rec(-4, i16(1)) + trailer()}}),
         LB_E_EOF, CopyProblem::none},
        {"record shorter than its framing", library(2, 2, {{"A", stuck}}), LB_E_BADREC,
         CopyProblem::none},
        {"misnamed", library(2, 2, {{"A", rich_form("B", false, {})}}), LB_OK,
         CopyProblem::misnamed},
        {"two of one name", library(2, 2, {{"A", good}, {"A", good}}), LB_OK,
         CopyProblem::duplicate},
    };
    for (const Case& c : cases) {
        Pass p(c.file);
        EXPECT_EQ(p.ok, 0) << c.what;
        EXPECT_EQ(p.status, c.status) << c.what;
        EXPECT_EQ(p.problem.kind, c.problem) << c.what;
    }
}

} // namespace
