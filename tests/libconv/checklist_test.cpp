// The check list of the library dialog: its keys (Enter, Alt-A, Alt-U, F10, Esc, the letter
// search), its two-line prompt, and the kit's list key table given back afterwards.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kit/display/kit.h"
#include "kit/display/video.h"
#include "kit/forms/form.h"
#include "kit/forms/list.h"
#include "kit/memfile/memfile.h"
#include "kit/platform/display.h"
#include "kit/platform/keys.h"
#include "libconv/liblist.h"
#include "libconv/screen.h"

namespace {

namespace key = plat::key;
constexpr int kSnap = -113; // Alt-F10: copies the prompt rows while the list runs
constexpr int kF10 = -68, kAltA = -30, kAltU = -22;

std::vector<std::string> g_prompt;
int snap(Form*) {
    g_prompt = {plat::headless_row_text(23), plat::headless_row_text(24)};
    return 1;
}

class CheckList : public ::testing::Test {
  protected:
    void SetUp() override {
        forms_reset_state();
        forms_install();
        kit_test_start(25, 80);
        key_bind(kSnap, kit_keytables[KT_APP], snap);
        mf = mf_new(4, 16);
        for (const char* r : {"  alpha.twd", "  beta.twd", "  gamma.twd", "  golf.twd"})
            mf_rowins(-1, mf, r);
        list = ls_def(17, 0, 6, 80, mf, nullptr, wn_single);
        list->options = LS_SEARCH | LS_LETTER_MOVES | LS_MOVE_ON;
        g_prompt.clear();
    }
    void TearDown() override {
        ls_free(list);
        mf_free(mf);
        forms_reset_state();
        kit_test_reset();
    }
    int run(const std::vector<int>& keys) {
        plat::headless_push_keys(keys);
        KeyEntry* kit_table = kit_keytables[KT_LIST];
        const int result = cv_checklist_run(nullptr, list);
        EXPECT_EQ(kit_table, kit_keytables[KT_LIST]) << "the kit's list key table is back";
        return result;
    }
    std::string marks() {
        std::string m;
        for (std::int16_t i = 0; i < mf->row_count; ++i)
            m += static_cast<unsigned char>(mf_row(i, mf)[0]) == CV_CHECK_MARK ? 'x' : '.';
        return m;
    }
    MemFile* mf = nullptr;
    ListObj* list = nullptr;
};

TEST_F(CheckList, EnterTogglesAndF10OrEscAccept) {
    // Toggling keeps the bar where it is: three Enters on one row check it.
    EXPECT_EQ(FM_EXIT, run({key::DOWN, key::DOWN, 13, 13, 13, kF10}));
    EXPECT_EQ("..x.", marks());
    EXPECT_EQ("gamma.twd", cv_list_field_text(mf));
    EXPECT_EQ(FM_EXIT, run({key::HOME, 13, 27})); // Esc keeps the checks, as F10 does
    EXPECT_EQ("x.x.", marks());
    EXPECT_EQ(CV_SELECTED, cv_list_field_text(mf));
}

TEST_F(CheckList, AltAChecksAllAndAltUUnchecksAll) {
    EXPECT_EQ(FM_EXIT, run({kAltA, kF10}));
    EXPECT_EQ("xxxx", marks());
    EXPECT_EQ(FM_EXIT, run({kAltU, key::END, 13, kAltU, 13, kF10}));
    EXPECT_EQ("...x", marks());
    EXPECT_EQ("golf.twd", cv_list_field_text(mf));
}

TEST_F(CheckList, LetterSearchGoesDownFromTheBarWithoutWrapping) {
    // From beta, 'g' finds gamma, then golf; 'a' finds nothing below the bar: a tone, the
    // bar stays.
    EXPECT_EQ(FM_EXIT, run({key::DOWN, 'g', 'G', 'a', 13, kF10}));
    EXPECT_EQ("...x", marks());
    bool error_tone = false;
    for (const plat::ToneRecord& t : plat::headless_tones())
        error_tone = error_tone || t.freq_hz == snd_error_tone.freq;
    EXPECT_TRUE(error_tone);
}

TEST_F(CheckList, ShowsTheTwoLinePromptAndPutsTheRowsBack) {
    const std::string row23 = plat::headless_row_text(23);
    run({kSnap, kF10});
    ASSERT_EQ(2u, g_prompt.size());
    EXPECT_NE(std::string::npos, g_prompt[0].find("<Enter> toggle check ■ <F10> or <Esc> "
                                                  "accept choices"));
    EXPECT_NE(std::string::npos, g_prompt[1].find("<Alt-A> check all    ■ <Alt-U> uncheck all"));
    EXPECT_EQ(row23, plat::headless_row_text(23));
}

} // namespace
