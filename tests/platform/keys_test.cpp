#include "kit/platform/keys.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace plat;

namespace {

// Feeds every byte at time 0 and collects the keys once the Esc delay has passed.
std::vector<int> decode(KeyDecoder& d, const std::string& bytes) {
    for (unsigned char c : bytes)
        d.feed(c, 0);
    std::vector<int> keys;
    while (auto k = d.next(1000))
        keys.push_back(*k);
    return keys;
}

std::vector<int> decode(const std::string& bytes) {
    KeyDecoder d;
    return decode(d, bytes);
}

struct Row {
    const char* bytes;
    std::vector<int> keys;
};

void check_rows(const std::vector<Row>& rows) {
    for (const Row& r : rows) {
        EXPECT_EQ(decode(r.bytes), r.keys) << "bytes " << ::testing::PrintToString(r.bytes);
    }
}

} // namespace

TEST(KeyDecoder, FunctionKeysWithEveryModifier) {
    // xterm: F1-F4 as SS3 P-S (CSI 1;m P-S with a modifier), F5-F10 as CSI n~ (CSI n;m~).
    const char* const plain[] = {"\x1bOP",   "\x1bOQ",   "\x1bOR",   "\x1bOS",   "\x1b[15~",
                                 "\x1b[17~", "\x1b[18~", "\x1b[19~", "\x1b[20~", "\x1b[21~"};
    const char* const finals[] = {"P", "Q", "R", "S", "15", "17", "18", "19", "20", "21"};
    const struct {
        const char* mod;
        int f1;
    } mods[] = {{"2", -84}, {"5", -94}, {"3", -104}}; // Shift, Ctrl, Alt
    std::vector<Row> rows;
    for (int i = 0; i < 10; ++i)
        rows.push_back({plain[i], {-59 - i}});
    std::vector<std::string> storage;
    for (const auto& m : mods) {
        for (int i = 0; i < 10; ++i) {
            storage.push_back(i < 4 ? std::string("\x1b[1;") + m.mod + finals[i]
                                    : std::string("\x1b[") + finals[i] + ";" + m.mod + "~");
        }
    }
    storage.shrink_to_fit();
    for (std::size_t n = 0; n < storage.size(); ++n)
        rows.push_back({storage[n].c_str(), {mods[n / 10].f1 - int(n % 10)}});
    check_rows(rows);
}

TEST(KeyDecoder, CursorEditingAndCtrlKeys) {
    check_rows({
        {"\x1b[H", {-71}},     {"\x1bOH", {-71}},     {"\x1b[1~", {-71}},    {"\x1b[A", {-72}},
        {"\x1bOA", {-72}},     {"\x1b[5~", {-73}},    {"\x1b[D", {-75}},     {"\x1b[C", {-77}},
        {"\x1b[F", {-79}},     {"\x1b[4~", {-79}},    {"\x1b[B", {-80}},     {"\x1b[6~", {-81}},
        {"\x1b[2~", {-82}},    {"\x1b[3~", {-83}},    {"\x1b[Z", {-15}},     {"\x1b[1;5D", {-115}},
        {"\x1b[1;5C", {-116}}, {"\x1b[1;5F", {-117}}, {"\x1b[6;5~", {-118}}, {"\x1b[1;5H", {-119}},
        {"\x1b[5;5~", {-132}},
    });
}

TEST(KeyDecoder, CharactersAndControlBytes) {
    check_rows({
        {"\r", {13}},
        {"\t", {9}},
        {"\b", {8}},
        {"\x7f", {8}}, // DEL is Backspace
        {"\x1c", {0}}, // Ctrl-\ leaves the empty key of Ctrl-Break
        {"\x03", {3}}, // Ctrl-C is a plain key in raw mode
        {"aZ ", {97, 90, 32}},
        {"\xc3\xa0", {133}},     // a typed "à" through the code page 437 table
        {"\xe2\x94\x8c", {218}}, // "┌"
        {"\xe2\x88\x9a", {251}}, // "√"
    });
}

TEST(KeyDecoder, AltLetters) {
    // The PC keyboard's letter rows and the scan code of each row's first key.
    const struct {
        const char* letters;
        int first_scan;
    } rows[] = {{"QWERTYUIOP", 16}, {"ASDFGHJKL", 30}, {"ZXCVBNM", 44}};
    for (const auto& row : rows) {
        for (int i = 0; row.letters[i]; ++i) {
            const char upper = row.letters[i], lower = static_cast<char>(upper + 32);
            const int code = -(row.first_scan + i);
            EXPECT_EQ(decode(std::string("\x1b") + lower), std::vector<int>{code}) << lower;
            EXPECT_EQ(decode(std::string("\x1b") + upper), std::vector<int>{code}) << upper;
            EXPECT_EQ(alt_letter_code(lower), code);
        }
    }
}

TEST(KeyDecoder, EscapeTiming) {
    KeyDecoder d; // default delay 25 ms
    d.feed(0x1b, 100);
    EXPECT_EQ(d.pending_timeout_ms(110), 15);
    EXPECT_FALSE(d.next(110));
    EXPECT_FALSE(d.next(124));
    EXPECT_EQ(d.next(125), 27); // a lone Esc only once the delay has passed
    EXPECT_EQ(d.pending_timeout_ms(125), -1);

    d.feed(0x1b, 200);
    d.feed('a', 220); // within the delay: Alt-A
    EXPECT_EQ(d.next(220), -30);

    d.feed(0x1b, 300);
    EXPECT_EQ(d.next(330), 27); // the letter came too late: Esc, then the letter
    d.feed('a', 340);
    EXPECT_EQ(d.next(340), 'a');
    d.feed(0x1b, 350); // the same gap, with no look at the keys in between
    d.feed('a', 380);
    EXPECT_EQ(d.next(380), 27);
    EXPECT_EQ(d.next(380), 'a');

    d.feed(0x1b, 400); // a sequence split over two reads
    d.feed('[', 401);
    EXPECT_FALSE(d.next(410));
    d.feed('A', 420);
    EXPECT_EQ(d.next(420), -72);

    d.set_esc_delay_ms(100);
    d.feed(0x1b, 500);
    EXPECT_FALSE(d.next(550));
    EXPECT_EQ(d.next(600), 27);

    // Parameter bytes beyond the length of any key's sequence: no key, so not waited for.
    for (char c : "\x1b[" + std::string(40, '1'))
        d.feed(static_cast<std::uint8_t>(c), 700);
    EXPECT_EQ(d.next(700), 27);
    EXPECT_EQ(d.next(700), '[');
}

TEST(KeyDecoder, EscapeFollowedByOtherKeys) {
    check_rows({
        {"\x1b\x1b", {27, 27}},    // two Esc presses in a row
        {"\x1b\x1bOP", {27, -59}}, // Esc, then F1
        {"\x1bO", {-24}},          // Alt-O once no SS3 final byte follows
        {"\x1b"
         "1",
         {27, '1'}},           // not a letter: Esc and the key
        {"\x1b[1;5Ax", {'x'}}, // a complete sequence the kit has no code for
        {"\x1b[15~\x1b[A", {-63, -72}},
        {"\x1bO2R", {-86}},  // Shift-F3 of older xterms
        {"\x1bO5Ax", {'x'}}, // an SS3 sequence the kit has no code for
    });
}

TEST(KeyDecoder, RefusesCharactersWithoutCodePage437Form) {
    KeyDecoder d;
    EXPECT_EQ(decode(d, "a\xe2\x82\xac"
                        "b"),
              (std::vector<int>{'a', 'b'})); // euro sign
    EXPECT_EQ(d.take_refused(), 1);
    EXPECT_EQ(d.take_refused(), 0);
    EXPECT_EQ(decode(d, "\xff"
                        "c"),
              (std::vector<int>{'c'})); // malformed
    EXPECT_EQ(d.take_refused(), 1);
    // Half a character waits for the rest within the delay.
    d.feed(0xc3, 0);
    EXPECT_FALSE(d.next(5));
    d.feed(0xa0, 6);
    EXPECT_EQ(d.next(6), 133);
}

TEST(KeyDecoder, AddedSequencesOverrideAndExtend) {
    KeyDecoder d;
    d.add_sequence("\x1b[11^", key::CTRL_F1); // an rxvt-style Ctrl-F1
    d.add_sequence("\x1bOP", -60);            // terminfo says otherwise
    EXPECT_EQ(decode(d, "\x1b[11^\x1bOP"), (std::vector<int>{-94, -60}));
}

TEST(KeyNames, Table) {
    const struct {
        int code;
        const char* name;
    } rows[] = {
        {-59, "F1"},         {-68, "F10"},        {-86, "Shift-F3"},  {-91, "Shift-F8"},
        {-99, "Ctrl-F6"},    {-104, "Alt-F1"},    {-30, "Alt-A"},     {-22, "Alt-U"},
        {-115, "Ctrl-Left"}, {-132, "Ctrl-PgUp"}, {-15, "Shift-Tab"}, {-71, "Home"},
        {-83, "Del"},        {13, "Enter"},       {27, "Esc"},        {8, "Backspace"},
        {1, "Ctrl-A"},       {97, "'a'"},         {133, "'\x85'"},    {0, "Ctrl-Break (empty key)"},
    };
    for (const auto& r : rows)
        EXPECT_EQ(key_name(r.code), r.name) << "code " << r.code;
    EXPECT_EQ(alt_letter_code('1'), 0);
}
