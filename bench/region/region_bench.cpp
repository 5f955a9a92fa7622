// Times one key in a scroll region on a headless display: 20 visible rows over 300, 3,000 and
// 30,000 data rows (a name and a quantity per row), driven by the same keys for each: Down and
// Up (which scroll by one row at the edges of the visible rows), PgDn, PgUp and typing. The
// cost of a key must not grow with the number of data rows.
// Usage: region_bench [keys per run]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "kit/display/kit.h"
#include "kit/display/window.h"
#include "kit/forms/field.h"
#include "kit/forms/form.h"
#include "kit/forms/menu.h"
#include "kit/forms/region.h"
#include "kit/platform/clock.h"
#include "kit/platform/display.h"
#include "kit/platform/keys.h"

namespace {

namespace key = plat::key;
constexpr int VISIBLE = 20;
std::uint32_t fake_ticks = 0;

struct Row {
    char name[9];
    std::int16_t qty;
};

double run(int data_rows, int key_count) {
    std::vector<Row> rows(static_cast<std::size_t>(data_rows));
    Form* f = fm_def(-1, -1, 0, 0, 24, 80, 1, wn_single, 0, 0);
    f->flags &= ~static_cast<std::uint32_t>(FM_CONFIRM_QUIT | FM_AUTOSKIP);
    Form* rg = sr_def(1, 1, VISIBLE, 40, f, data_rows, nullptr, 1);
    rg->stride = sizeof(Row);
    df_def(0, 0, 0, rg, rows[0].name, FT_STRING, "XXXXXXXX", nullptr);
    df_def(0, 12, 12, rg, &rows[0].qty, FT_INT16, "99999", nullptr);
    // The same work for every number of rows: 95 Downs (a scroll per key once the cursor is on
    // the last visible row), a page down and up, a typed character (so that a changed row is
    // stored when it leaves), and 95 Ups back.
    std::vector<int> keys;
    for (int i = 0; i < key_count; ++i) {
        const int phase = i % 200;
        if (phase < 95)
            keys.push_back(key::DOWN);
        else if (phase == 95)
            keys.push_back(key::PGDN);
        else if (phase == 96)
            keys.push_back(key::PGUP);
        else if (phase < 100)
            keys.push_back('x');
        else if (phase < 195)
            keys.push_back(key::UP);
        else
            keys.push_back('x');
    }
    keys.push_back(key::ESC);
    plat::headless_push_keys(keys);
    fm_up(f);
    const auto t0 = std::chrono::steady_clock::now();
    fm_loop(f, 0);
    const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    fm_dn(f);
    fm_free(f);
    return s / static_cast<double>(keys.size());
}

} // namespace

int main(int argc, char** argv) {
    const int key_count = argc > 1 ? std::atoi(argv[1]) : 5000;
    forms_install();
    kit_test_start(25, 80);
    // Tones (PgDn on the last page sounds one) take no time: the tick count moves on by itself
    // when the kit waits, so only the kit's work is timed.
    plat::clock_set_source([] { return fake_ticks; });
    plat::clock_set_sleeper([](int) { fake_ticks = (fake_ticks + 1) % plat::TICKS_PER_DAY; });
    std::printf("scroll region, %d visible rows, %d keys per run\n", VISIBLE, key_count);
    for (int data_rows : {300, 3000, 30000}) {
        const double per_key = run(data_rows, key_count);
        std::printf("  %6d data rows: %8.2f us per key\n", data_rows, per_key * 1e6);
    }
    kit_close();
    return 0;
}
