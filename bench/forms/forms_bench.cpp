// Times the form engine on a headless display: the cost of one key in a form of 200 fields
// (typing and moving between fields), and of drawing (displaying) and removing a whole form.
// Usage: forms_bench [repetitions]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "kit/display/kit.h"
#include "kit/display/window.h"
#include "kit/forms/field.h"
#include "kit/forms/form.h"
#include "kit/platform/display.h"
#include "kit/platform/keys.h"

namespace {

namespace key = plat::key;
constexpr int FIELDS = 200;

struct Sample {
    char text[FIELDS][8] = {};
    std::int16_t number[FIELDS] = {};
    Form* form = nullptr;
};

// 200 fields, 10 to a row over 20 rows: strings and integers alternating.
Form* build(Sample& s) {
    Form* f = fm_def(-1, -1, 0, 0, 24, 80, 1, wn_single, 0, 0);
    for (int i = 0; i < FIELDS; ++i) {
        const int row = i / 10, col = (i % 10) * 8;
        if (i % 2)
            df_def(row, col, col, f, &s.number[i], FT_INT16, "999999", nullptr);
        else
            df_def(row, col, col, f, s.text[i], FT_STRING, "XXXXXXX", nullptr);
    }
    f->flags &= ~FM_LEAVE_AT_END;
    return f;
}

double seconds_since(std::chrono::steady_clock::time_point t0) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

} // namespace

int main(int argc, char** argv) {
    const int reps = argc > 1 ? std::atoi(argv[1]) : 50;
    forms_install();
    kit_test_start(25, 80);
    static Sample s;
    Form* f = build(s);

    // Keys: in every field two characters and Enter; then Esc and y leave the form.
    std::vector<int> keys;
    for (int i = 0; i < FIELDS; ++i) {
        keys.push_back(i % 2 ? '4' : 'a');
        keys.push_back(i % 2 ? '2' : 'b');
        keys.push_back(key::ENTER);
    }
    keys.push_back(key::ESC);
    keys.push_back('y');
    double key_time = 0;
    long key_count = 0;
    for (int r = 0; r < reps; ++r) {
        plat::headless_push_keys(keys);
        fm_up(f);
        const auto t0 = std::chrono::steady_clock::now();
        fm_loop(f, 0);
        key_time += seconds_since(t0);
        key_count += static_cast<long>(keys.size());
        fm_dn(f);
    }

    // Drawing: fm_up (build and draw every item) and fm_dn of the whole form.
    const int draws = reps * 20;
    const auto t0 = std::chrono::steady_clock::now();
    for (int r = 0; r < draws; ++r) {
        fm_up(f);
        fm_dn(f);
    }
    const double draw_time = seconds_since(t0);

    std::printf("one key in a form of %d fields: %.2f us (%ld keys)\n", FIELDS,
                key_time / static_cast<double>(key_count) * 1e6, key_count);
    std::printf("display and remove the whole form: %.1f us (%d times)\n", draw_time / draws * 1e6,
                draws);
    fm_free(f);
    forms_reset_state();
    kit_test_reset();
    return 0;
}
