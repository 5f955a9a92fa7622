// A fresh kit on a headless 25 x 80 screen for list, region and menu tests, with an
// application key table whose F9 takes a snapshot of the whole screen while a loop runs.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kit/display/kit.h"
#include "kit/display/video.h"
#include "kit/display/window.h"
#include "kit/forms/form.h"
#include "kit/forms/keytable.h"
#include "kit/forms/menu.h"
#include "kit/platform/display.h"
#include "kit/platform/keys.h"
#include "tests/support/screen_snapshot.h"

namespace forms_test {

namespace key = plat::key;
constexpr int SNAP = key::F1 - 8; // F9

inline std::vector<std::string> g_snaps;
inline int snap_handler(Form*) {
    g_snaps.push_back(screen_snapshot({}, false));
    return 1;
}

class FormsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        forms_install();
        forms_reset_state();
        forms_menus_install();
        ASSERT_EQ(kit_test_start(25, 80), 1);
        g_snaps.clear();
        for (auto& e : app_)
            e = {KEY_FREE, nullptr};
        app_[5] = {KEY_END, nullptr};
        saved_app_ = kit_keytables[KT_APP];
        kit_keytables[KT_APP] = app_;
        key_bind(SNAP, app_, snap_handler);
    }
    void TearDown() override {
        kit_keytables[KT_APP] = saved_app_;
        kit_test_reset();
    }
    static void keys(const std::vector<int>& k) { plat::headless_push_keys(k); }
    // Error tones sounded since the display was opened.
    static int error_tones() {
        int n = 0;
        for (const auto& t : plat::headless_tones())
            if (t.duration_cs == snd_error_tone.duration && t.freq_hz == snd_error_tone.freq) ++n;
        return n;
    }
    // The letter legend entry of a logical attribute through the kit's map.
    static std::string attr_hex(int logical) {
        char buf[4];
        std::snprintf(buf, sizeof buf, "%02X", vid_attr_map[logical]);
        return buf;
    }

    KeyEntry app_[6];
    KeyEntry* saved_app_ = nullptr;
};

} // namespace forms_test
