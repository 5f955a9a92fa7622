#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "amd_test_util.h"
#include "amendo/keyword_db.h"
#include "kit/memfile/memfile.h"

namespace {

TEST(NextPrime, SmallestPrimeAboveRequestAndAtLeastFive) {
    struct Case {
        std::uint16_t request, prime;
    } cases[] = {{0, 5},   {1, 5},   {4, 5},   {5, 7},       {6, 7},       {7, 11},   {24, 29},
                 {31, 37}, {36, 37}, {37, 41}, {1000, 1009}, {4000, 4001}, {120, 127}};
    for (const auto& c : cases)
        EXPECT_EQ(next_prime(c.request), c.prime) << c.request;
}

TEST(KeyHash, SumsBigEndianPairsIncludingTheNul) {
    EXPECT_EQ(key_hash("!", 2, 37), 12); // 2100h
    EXPECT_EQ(key_hash("wn0", 4, 37), 16);
    EXPECT_EQ(key_hash("wn0", 4, 65521), 42862);
    // Odd length: the last byte counts as a high byte.
    EXPECT_EQ(key_hash("ab", 3, 65521), (0x6162 + 0x0000) % 65521);
    EXPECT_EQ(key_hash("abc", 3, 65521), (0x6162 + 0x6300) % 65521);
    // Bytes from 80h up are unsigned.
    EXPECT_EQ(key_hash("\xff", 2, 65521), 0xff00 % 65521);
}

TEST(DelimiterSet, HoldsExactlyTheThirtyOneCharacters) {
    KeyTable* set = delimiter_set_new();
    ASSERT_NE(set, nullptr);
    EXPECT_EQ(set->bucket_count, 37);
    const std::string delims = "!~-*&+%<>=|^?: '\\/\"\t\n\r\f(),;[]{}";
    ASSERT_EQ(delims.size(), 31u);
    for (int c = 1; c < 256; ++c) {
        char key[2] = {char(c), 0};
        bool member = delims.find(char(c)) != std::string::npos;
        EXPECT_EQ(key_table_find(key, set) != nullptr, member) << "byte " << c;
    }
    key_table_free(set);
}

TEST(KeyTable, DuplicateKeysFollowTheHeadAndChainOrder) {
    // Insertion runs from the last pair to the first; the first key to land in an empty head
    // stays there, later ones go directly behind the head.
    int v[4];
    KeyTable* t = key_table_new(0, false, key_pair_value); // 5 buckets
    ASSERT_EQ(t->bucket_count, 5);
    std::vector<KeyPair> pairs = {{"x", &v[0]}, {"y", &v[1]}, {"x", &v[2]}, {"x", &v[3]}};
    key_table_load(pairs.data(), int(pairs.size()), t);
    // The last "x" (index 3) was inserted first into its empty head.
    EXPECT_EQ(key_table_find("x", t), &v[3]);
    EXPECT_EQ(key_table_find("y", t), &v[1]);
    EXPECT_EQ(key_table_find("z", t), nullptr);
    key_table_free(t);

    // When another key holds the head, the earliest "x" of the file wins.
    KeyTable* one = key_table_new(0, false, key_pair_value);
    std::uint16_t bx = key_hash("x", 2, 5);
    // Find a one-letter key that collides with "x" in 5 buckets.
    char other[2] = {0, 0};
    for (char c = 'a'; c <= 'w'; ++c) {
        char k[2] = {c, 0};
        if (key_hash(k, 2, 5) == bx) {
            other[0] = c;
            break;
        }
    }
    ASSERT_NE(other[0], 0);
    std::vector<KeyPair> p2 = {{"x", &v[0]}, {"x", &v[1]}, {other, &v[2]}};
    key_table_load(p2.data(), 3, one);
    EXPECT_EQ(key_table_find(other, one), &v[2]);
    EXPECT_EQ(key_table_find("x", one), &v[0]);
    key_table_free(one);
}

TEST(KeywordFields, SeparatorsAndMissingFields) {
    struct Case {
        const char* line;
        const char *id, *section, *repl;
    } cases[] = {
        {"wn_open,*WN_DEF,wn_def", "wn_open", "*WN_DEF", "wn_def"},
        {"wn_open *WN_DEF wn_def", "wn_open", "*WN_DEF", "wn_def"},
        {"wn_open, *WN_DEF, wn_def", "wn_open", "*WN_DEF", "wn_def"},
        {" \t wn_open,,  *WN_DEF ,wn_def  trailing", "wn_open", "*WN_DEF", "wn_def"},
        {"deref *S (*p)->x", "deref", "*S", "(*p)->x"},
        {"two,*ONLY", "two", "*ONLY", ""},
        {"single", "single", "", ""},
        {"", "", "", ""},
        {",*SEC,r", "", "*SEC", "r"},
    };
    for (const auto& c : cases) {
        std::string id, section, repl;
        kw_fields(c.line, &id, &section, &repl);
        EXPECT_EQ(id, c.id) << c.line;
        EXPECT_EQ(section, c.section) << c.line;
        EXPECT_EQ(repl, c.repl) << c.line;
    }
}

class KeywordBuild : public ::testing::Test {
  protected:
    amdtest::ScratchDir dir;
    MemFile* dat = nullptr;
    KeywordData kw{};
    void load(const std::string& text) {
        amdtest::write_file("amendo.dat", text);
        dat = mf_new(2000, 80);
        ASSERT_EQ(mf_rd("amendo.dat", dat), 1);
        ASSERT_EQ(kw_build(dat, &kw), 1);
    }
    void TearDown() override {
        kw_free(&kw);
        mf_free(dat);
    }
};

TEST_F(KeywordBuild, EntriesInFileOrderWithNullReplacementWhenAbsent) {
    load("a,*S,ra\nb,*T\nc\n\n");
    ASSERT_EQ(kw.count, 4);
    EXPECT_STREQ(kw.entries[0].replacement, "ra");
    EXPECT_EQ(kw.entries[1].replacement, nullptr);
    EXPECT_STREQ(kw.entries[2].section, "");
    EXPECT_STREQ(kw.entries[3].identifier, "");
    EXPECT_EQ(kw.table->bucket_count, next_prime(8));
    auto* b = static_cast<KeywordEntry*>(key_table_find("b", kw.table));
    ASSERT_NE(b, nullptr);
    EXPECT_STREQ(b->section, "*T");
    EXPECT_EQ(b->explain_full, 1);
}

TEST_F(KeywordBuild, FiveHundredEntriesGiveAThousandAndNineBuckets) {
    std::string text;
    for (int i = 0; i < 500; ++i)
        text += "id" + std::to_string(i) + ",*S,r" + std::to_string(i) + "\n";
    load(text);
    EXPECT_EQ(kw.count, 500);
    EXPECT_EQ(kw.table->bucket_count, 1009);
    for (int i = 0; i < 500; i += 37) {
        auto* e = static_cast<KeywordEntry*>(
            key_table_find(("id" + std::to_string(i)).c_str(), kw.table));
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(std::string(e->replacement), "r" + std::to_string(i));
    }
}

TEST_F(KeywordBuild, DuplicateIdentifierReturnsTheHeadsEntry) {
    // Both "dup" lines fall into the same bucket; "dup" is inserted last line first, so the
    // last line takes the empty head and the lookup returns it.
    load("dup,*S,first\nother,*S\ndup,*S,second\n");
    auto* e = static_cast<KeywordEntry*>(key_table_find("dup", kw.table));
    ASSERT_NE(e, nullptr);
    EXPECT_STREQ(e->replacement, "second");
}

} // namespace
