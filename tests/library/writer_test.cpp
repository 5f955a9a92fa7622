// The whole-library writer against the independent emitter's bytes, and the codec's views of
// one record (in memory, decoded, stored) agreeing with each other.
#include <gtest/gtest.h>

#include <cstring>

#include "kit/library/codec.h"
#include "kit/library/library.h"
#include "kit/library/libwrite.h"
#include "tests/library/emit.h"

using namespace emit;

namespace {

const std::uint8_t* u(const Bytes& b) {
    return reinterpret_cast<const std::uint8_t*>(b.data());
}

// The records of `bytes` (one object's run) as elements without offsets.
std::vector<LbElement> elements(const Bytes& bytes, int edition) {
    std::vector<LbElement> out;
    std::int64_t at = 0;
    LbElement e;
    while (at < static_cast<std::int64_t>(bytes.size()) &&
           lb_scan_record(u(bytes), static_cast<std::int64_t>(bytes.size()), at, edition, &e.rec)) {
        at += e.rec.length;
        out.push_back(e);
    }
    return out;
}

TEST(Writer, PlacesObjectsAndComputesTheLayoutAsTheFormatSays) {
    const struct {
        int major, minor;
        bool e305;
    } versions[] = {{1, 136, false}, {2, 2, false}, {3, 0, true}};
    for (const auto& v : versions) {
        const int ed = lb_edition_of(v.major, v.minor);
        const Bytes a = form_object("F_One", v.e305), b = form_object("M_Menu2", v.e305);
        LbLibrarySpec spec = lb_spec_new(v.major, v.minor);
        // The emitter's attribute block, record for record.
        const Bytes block = attr_block();
        spec.attrs = elements(block, ed);
        spec.header.rec.values[LB_H_RESERVED].bytes = raw("reserved", 50);
        lb_spec_add(&spec, "F_One", elements(a, ed));
        lb_spec_add(&spec, "M_Menu2", elements(b, ed));
        std::string bytes, error;
        ASSERT_TRUE(lb_write_library(spec, &bytes, &error)) << error;
        EXPECT_TRUE(library(v.major, v.minor, {{"F_One", a}, {"M_Menu2", b}}) == bytes)
            << v.major << "." << v.minor;
    }
}

TEST(Writer, KeepsGivenValuesAndRefusesWhatDoesNotFit) {
    // A deleted entry given with its own values keeps them; the object takes the next entry.
    LbLibrarySpec spec = lb_spec_new(2, 2);
    LbElement gone = lb_element(LB_ED205, LB_K_ENTRY);
    gone.rec.values[LB_DE_FLAGS].num = LB_ENTRY_DELETED;
    gone.rec.values[LB_DE_NAME].bytes = raw("OLD", 16);
    gone.rec.values[LB_DE_NAMELEN].num = 3;
    gone.given.assign(LB_DE_USER + 1, true);
    spec.entries.push_back(gone);
    spec.entries.push_back(lb_element(LB_ED205, LB_K_ENTRY));
    LbObjectSpec obj;
    obj.name = "A";
    obj.records = elements(form_object("A", false), LB_ED205);
    spec.objects.push_back(obj);
    std::string bytes, error;
    ASSERT_TRUE(lb_write_library(spec, &bytes, &error)) << error;
    const Bytes a = form_object("A", false);
    const std::int64_t at = 70 + 80 + 1314;
    const Bytes zero_block = rec(-2, zeros(204)) + rec(-2, zeros(204)) + rec(-19, zeros(888));
    EXPECT_TRUE(header(2, 2, 1, 2, 150, 0, 0x4756).substr(0, 20) + zeros(50) +
                    entry(0, 0, "OLD", 0x20) + entry(at, static_cast<std::int64_t>(a.size()), "A") +
                    zero_block + a ==
                bytes);

    // A text too long for its field, and an element placed over another.
    LbLibrarySpec wide = lb_spec_new(2, 2);
    LbElement text = lb_element(LB_ED205, LB_K_TEXT);
    text.rec.values[0].bytes = std::string(300, 'x') + '\0';
    lb_spec_add(&wide, "W", {text});
    EXPECT_FALSE(lb_write_library(wide, &bytes, &error));
    EXPECT_NE(std::string::npos, error.find("field text: text longer than the field")) << error;
    LbLibrarySpec over = lb_spec_new(2, 2);
    LbElement late = lb_element(LB_ED205, LB_K_TRAILER);
    late.offset = 10;
    lb_spec_add(&over, "O", {late});
    EXPECT_FALSE(lb_write_library(over, &bytes, &error));
    EXPECT_NE(std::string::npos, error.find("overlaps")) << error;
}

TEST(Codec, InMemoryRecordDecodedValuesAndStoredFormAgree) {
    // A fixture builds a record in memory, turns it into an element and writes it; the
    // layer's reader gives the same in-memory record back.
    const LbDesc* d = lb_desc(LB_ED205, LB_K_SCROLL_REGION);
    std::vector<std::uint8_t> mem(d->mem_size);
    lb_set(mem.data(), d, lb_fieldno(d, "row"), -3);
    lb_set(mem.data(), d, lb_fieldno(d, "region_flags"), 0xC4);
    lb_set(mem.data(), d, lb_fieldno(d, "region_data"), 65535);
    lb_settext(mem.data(), d, lb_fieldno(d, "region_name"), "reg");
    LbElement e;
    ASSERT_TRUE(lb_element_of(mem.data(), d, &e));
    std::string stored, error;
    e.rec.length = lb_scan_decoded_size(e.rec);
    ASSERT_TRUE(lb_scan_encode(e.rec, &stored, &error)) << error;
    const Bytes golden = rec(-8, i16(0) + i16(0) + i16(-3) + i16(0) + i16(0) + i16(0) + u8(0) +
                                     u8(0xC4) + i16(-1) + cstr("reg") + cstr("") + cstr("") +
                                     i16(0) + cstr("") + cstr("") + cstr("") + cstr(""));
    EXPECT_TRUE(golden == stored);
    std::int16_t st;
    EXPECT_EQ(static_cast<std::int32_t>(golden.size()), lb_size(mem.data(), d, &st));
    std::vector<std::uint8_t> back(d->mem_size, 0xEE);
    ASSERT_TRUE(lb_values_store(e.rec.values, d, back.data()));
    EXPECT_EQ(mem, back);
    EXPECT_EQ(-3, lb_get(back.data(), d, lb_fieldno(d, "row")));
    EXPECT_EQ(-1, lb_get(back.data(), d, lb_fieldno(d, "region_data"))); // 1:2 is signed
    // A text that fills its field without a NUL is refused, as lb_write refuses it.
    std::memset(mem.data() + d->fields[lb_fieldno(d, "region_name")].offset, 'x', 16);
    EXPECT_FALSE(lb_element_of(mem.data(), d, &e));
    EXPECT_EQ(0, lb_size(mem.data(), d, &st));
}

} // namespace
