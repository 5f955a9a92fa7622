// Random key scripts on a form with every kind of data field: whatever the keys, the loop
// ends with a status, the texts stay inside their fields, and nothing is read or written out
// of bounds (the sanitizer builds run this too).
#include "tests/forms/forms_fixture.h"

#include <cstring>
#include <random>

namespace {

using namespace fx;

using KeyStorm = FormsTest;

TEST_F(KeyStorm, RandomScriptsEndCleanly) {
    // Besides keys the form acts on, the pool holds codes at the edges of a byte (1 and 255), a
    // key from no table as shipped (PgUp) and the odd code -1.
    const std::vector<int> pool = {'a',
                                   'Z',
                                   '7',
                                   '-',
                                   '+',
                                   ' ',
                                   '.',
                                   ',',
                                   'e',
                                   'y',
                                   'n',
                                   1,
                                   255,
                                   key::ENTER,
                                   key::TAB,
                                   key::SHIFT_TAB,
                                   key::ESC,
                                   key::F10,
                                   fx::F2,
                                   fx::F6,
                                   fx::F7,
                                   fx::F8,
                                   fx::SHIFT_F3,
                                   fx::SHIFT_F6,
                                   fx::SHIFT_F7,
                                   fx::SHIFT_F8,
                                   key::UP,
                                   key::DOWN,
                                   key::LEFT,
                                   key::RIGHT,
                                   key::HOME,
                                   key::END,
                                   key::INS,
                                   key::DEL,
                                   key::BACKSPACE,
                                   key::CTRL_HOME,
                                   key::CTRL_END,
                                   key::PGUP,
                                   -1};
    // The seeds are fixed, so a failing script can be replayed from the seed in the trace, as long
    // as the same standard library is used: the distribution's mapping of random numbers is left
    // to the library.
    for (unsigned seed = 1; seed <= 40; ++seed) {
        SCOPED_TRACE(seed);
        std::mt19937 rng(seed);
        Form* f = data_form();
        // Each string buffer is its picture plus a terminating zero: s has 6 + 1 bytes, d 8 + 1, h
        // 3 + 1. One character too many would already write outside the array, which a sanitizer
        // build reports.
        char s[7] = "abc", d[9] = "", t[2] = "y", h[4] = "";
        std::int16_t n = 12, m = -300;
        std::uint8_t flag = 0;
        df_def(0, 0, 0, f, s, FT_STRING, "XXXXXX", nullptr);
        DataField* fd = df_def(1, 0, 0, f, d, FT_STRING, "99/99/99", nullptr);
        fd->head.options |= DF_REQUIRED | DF_EDITABLE_ONLY;
        DataField* fn = df_def(2, 0, 0, f, &n, FT_INT16, "999999", nullptr);
        fn->head.options |= DF_SEPARATORS;
        // The start value 12 lies inside the range, so the check on n at the end holds whether the
        // script stores a new number or quits without storing.
        const std::int16_t lo = -500, hi = 500;
        df_range(fn, &lo, &hi);
        DataField* fr = df_def(3, 0, 0, f, &m, FT_INT16, "9999", nullptr);
        fr->head.options |= DF_RTL;
        DataField* fc = df_def(4, 0, 0, f, &flag, FT_CHECK, "X", nullptr);
        // This check field keeps 0 or 1 in a byte, while the next one keeps a character in a
        // string, so both ways of storing a check are exercised.
        fc->head.options |= DF_FLAG_VAR;
        DataField* fw = df_def(5, 0, 0, f, t, FT_CHECK, "X", nullptr);
        df_toggle(f, fw, "on", "off", 8, 8);
        DataField* fh = df_def(6, 0, 0, f, h, FT_STRING, "!!!", nullptr);
        fh->head.options |= DF_HIDDEN | DF_START_INSERT;
        // The seed picks the mix of flags. Seed 6 is even and divisible by 3: FM_EDGE_MOVES
        // without the exit question. Seed 7 gives FM_WRAP and FM_NEAREST with the question.
        f->flags |= (seed % 2 ? FM_WRAP | FM_NEAREST : FM_EDGE_MOVES) |
                    (seed % 3 ? static_cast<std::uint32_t>(FM_CONFIRM_EXIT) : 0u);
        // Multiples of 4 are even, so leaving at the end is switched off only together with
        // FM_EDGE_MOVES.
        if (seed % 4 == 0) f->flags &= ~FM_LEAVE_AT_END;
        std::vector<int> keys;
        std::uniform_int_distribution<std::size_t> pick(0, pool.size() - 1);
        for (int i = 0; i < 300; ++i)
            keys.push_back(pool[pick(rng)]);
        // Guarantees an end if the random part has not brought one. The y answers the question for
        // seeds that have it; the pair is repeated because the first keys may be spent on whatever
        // state the random part left behind.
        for (int i = 0; i < 4; ++i) {
            keys.push_back(key::ESC);
            keys.push_back('y');
        }
        plat::headless_push_keys(keys);
        ASSERT_TRUE(fm_up(f));
        // Calls the loop directly, not through the fixture's run, which fails when keys are left
        // over. Here a script often ends early.
        const int status = fm_loop(f, 0);
        EXPECT_TRUE(status == FM_EXIT || status == FM_QUIT) << status;
        int left = 0;
        // Leftover keys would otherwise be read by the form of the next seed.
        while (plat::display_peekkey(&left))
            plat::display_getkey();
        EXPECT_LE(std::strlen(s), 6u);
        EXPECT_LE(std::strlen(d), 8u);
        EXPECT_LE(std::strlen(h), 3u);
        EXPECT_TRUE(n >= -500 && n <= 500) << n;
        EXPECT_TRUE(flag == 0 || flag == 1);
        // The fields refer to variables of this pass, so the form must be gone before they go out
        // of scope.
        fm_dn(f);
        fm_free(f);
        VAL_ERR = 0;
    }
}

} // namespace
