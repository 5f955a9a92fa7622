/*
 * Checks the conversions between code page 437 bytes, Unicode code points and UTF-8. The byte
 * tests send values out through the table or the UTF-8 encoder and back, so the two directions
 * must agree with each other, while a short glyph list pins some of them to fixed characters. The
 * decoder has its own table of complete, cut-off and malformed input.
 */
#include "kit/platform/cp437.h"

#include <gtest/gtest.h>

#include <set>

using namespace plat;

TEST(Cp437, EveryByteSurvivesTheRoundTrip) {
    std::set<char32_t> seen;
    for (int b = 0; b < 256; ++b) {
        char32_t cp = CP437_TO_UNICODE[b];
        // insert reports false for a code point already in the set. With two bytes sharing a
        // glyph, the reverse lookup could not give both back.
        EXPECT_TRUE(seen.insert(cp).second) << "glyph used twice, byte " << b;
        EXPECT_EQ(cp437_from_unicode(cp), b) << "byte " << b;
        // Through UTF-8 as well.
        std::string u = cp437_char_utf8(static_cast<unsigned char>(b));
        char32_t back = 0;
        // The used count must equal the string's size, so each byte has to encode to exactly one
        // complete character.
        ASSERT_EQ(utf8_decode(u, &back), static_cast<int>(u.size())) << "byte " << b;
        EXPECT_EQ(back, cp);
    }
    std::string all;
    for (int b = 1; b < 256; ++b)
        all.push_back(static_cast<char>(b));
    std::string back;
    EXPECT_TRUE(utf8_to_cp437(cp437_to_utf8(all), &back));
    EXPECT_EQ(back, all);
}

TEST(Cp437, GlyphsTheKitDraws) {
    struct Case {
        unsigned char byte;
        const char* utf8;
    } cases[] = {
        {0xDA, "┌"}, {0xC4, "─"}, {0xBF, "┐"}, {0xB3, "│"}, {0xC9, "╔"}, {0xCD, "═"},
        {0xB0, "░"}, {0xDB, "█"}, {0x18, "↑"}, {0x19, "↓"}, {0x1A, "→"}, {0x1B, "←"},
        {0xFB, "√"}, {0xFE, "■"}, {0x85, "à"}, {0x81, "ü"}, {0xE1, "ß"}, {'A', "A"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(cp437_char_utf8(c.byte), c.utf8) << "byte " << int(c.byte);
    }
    // The space after \xBF also ends the hex escape, which would otherwise take in any hex digits
    // that followed.
    EXPECT_EQ(cp437_to_utf8("\xDA\xC4\xBF ok"), "┌─┐ ok");
}

TEST(Cp437, FromUnicode) {
    EXPECT_EQ(cp437_from_unicode(U'à'), 133);
    EXPECT_EQ(cp437_from_unicode(U'\t'), 9);     // control characters stay themselves
    EXPECT_EQ(cp437_from_unicode(0x03B2), 0xE1); // Greek beta shows as the PC's sharp s
    EXPECT_EQ(cp437_from_unicode(0x20AC), -1);   // euro sign: none
    EXPECT_EQ(cp437_from_unicode(0x1F600), -1);
    std::string out;
    // False reports the loss, yet the output is still complete: the three bytes of the euro sign
    // become a single '?'.
    EXPECT_FALSE(utf8_to_cp437("a€b", &out));
    EXPECT_EQ(out, "a?b");
}

TEST(Utf8, DecodeTable) {
    struct Case {
        const char* bytes;
        // Bytes consumed on success, 0 for a sequence that is incomplete so far, -1 for one that
        // no further byte can mend.
        int used;
        char32_t cp;
    } cases[] = {
        {"A", 1, U'A'},
        {"\xC3\xA0", 2, 0xE0},
        {"\xE2\x94\x8C", 3, 0x250C},
        {"\xF0\x9F\x98\x80", 4, 0x1F600},
        {"\xC3", 0, 0}, // cut short: wait for more
        {"\xE2\x94", 0, 0},
        {"\x80", -1, 0},             // continuation without a lead
        {"\xC0\x80", -1, 0},         // overlong NUL
        {"\xE0\x80\x80", -1, 0},     // overlong
        {"\xED\xA0\x80", -1, 0},     // surrogate
        {"\xF4\x90\x80\x80", -1, 0}, // beyond U+10FFFF
        {"\xC3"
         "A",
         -1, 0}, // bad continuation
        {"\xFF", -1, 0},
    };
    for (const auto& c : cases) {
        char32_t cp = 0;
        EXPECT_EQ(utf8_decode(c.bytes, &cp), c.used)
            << "input " << ::testing::PrintToString(c.bytes);
        // The code point is compared only after a successful decode; the zeros in the other rows
        // are fillers.
        if (c.used > 0) {
            EXPECT_EQ(cp, c.cp);
        }
    }
    std::string out;
    EXPECT_FALSE(utf8_to_cp437("x\xC3", &out)); // a cut-off sequence is no character
    EXPECT_EQ(out, "x?");
}
