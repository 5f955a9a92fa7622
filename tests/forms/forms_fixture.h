// A fresh kit with the forms layer on a small headless screen, a fake clock (tones and delays
// take no time), the application's message texts, and helpers that run forms on key scripts.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "kit/display/kit.h"
#include "kit/display/video.h"
#include "kit/forms/field.h"
#include "kit/forms/form.h"
#include "kit/platform/clock.h"
#include "kit/platform/display.h"
#include "kit/platform/keys.h"
#include "tests/support/screen_snapshot.h"

namespace fx {

namespace key = plat::key;
constexpr int F2 = key::F1 - 1, F6 = key::F1 - 5, F7 = key::F1 - 6, F8 = key::F1 - 7;
constexpr int SHIFT_F3 = key::SHIFT_F1 - 2, SHIFT_F6 = key::SHIFT_F1 - 5;
constexpr int SHIFT_F7 = key::SHIFT_F1 - 6, SHIFT_F8 = key::SHIFT_F1 - 7;

inline std::uint32_t ticks = 0;
inline std::uint32_t fake_ticks() {
    return ticks;
}
inline void fake_sleep(int) {
    ticks = (ticks + 1) % plat::TICKS_PER_DAY;
}

// The application's message table for validation errors.
inline const char* app_text(int n) {
    switch (n) {
    case 9:
        return "No choices available";
    case 13:
        return "Field value is too large - must be less than 32,768";
    case 16:
        return "Field entry required";
    default:
        return nullptr;
    }
}

// Keys typed as text.
inline std::vector<int> typed(const std::string& s) {
    return std::vector<int>(s.begin(), s.end());
}
inline std::vector<int> operator+(std::vector<int> a, const std::vector<int>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Tones sounded with the error tone's pitch.
inline int error_tones() {
    int n = 0;
    for (const auto& t : plat::headless_tones())
        if (t.freq_hz == snd_error_tone.freq) ++n;
    return n;
}
inline int tones_at(int freq) {
    int n = 0;
    for (const auto& t : plat::headless_tones())
        if (t.freq_hz == freq) ++n;
    return n;
}

// The screen rows as plain text, trailing blanks kept.
inline std::string row(int r) {
    return plat::headless_row_text(r);
}

// n characters of the screen at a position inside a form's window (inner coordinates, no
// virtual screen).
inline std::string cells(const Form* f, int r, int c, int n) {
    std::string out;
    for (int i = 0; i < n; ++i)
        out += static_cast<char>(plat::headless_char(f->window->top + r, f->window->left + c + i));
    return out;
}

class FormsTest : public ::testing::Test {
  protected:
    int rows_ = 12, cols_ = 40;
    void SetUp() override {
        forms_reset_state();
        forms_install();
        kit_test_start(rows_, cols_);
        plat::clock_set_source(fake_ticks);
        plat::clock_set_sleeper(fake_sleep);
        fm_val_text = app_text;
    }
    void TearDown() override {
        while (fm_list)
            fm_free(fm_list);
        plat::clock_set_source(nullptr);
        plat::clock_set_sleeper(nullptr);
        forms_reset_state();
        kit_test_reset();
    }
    // A data form filling the screen above the prompt line, no virtual screen.
    Form* data_form(int height = 10, int width = 40) {
        return fm_def(-1, -1, 0, 0, height, width, 1, wn_single, 0, 0);
    }
    // Runs the form on `keys` (the script must end it) and returns fm_loop's status; the
    // form stays displayed so the screen can be read.
    int run(Form* f, const std::vector<int>& keys, int first = 0) {
        plat::headless_push_keys(keys);
        if (!fm_up(f)) return -1;
        const int status = fm_loop(f, first);
        int left = 0;
        EXPECT_FALSE(plat::display_peekkey(&left)) << "the form ended before key " << left;
        while (plat::display_peekkey(&left))
            plat::display_getkey();
        return status;
    }
};

} // namespace fx
