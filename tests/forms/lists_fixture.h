// The forms fixture on a 25 x 80 screen with lists, regions and menus installed, and an
// application key (F9) that takes a snapshot of the whole screen while a loop runs.
#pragma once

#include <string>
#include <vector>

#include "kit/forms/keytable.h"
#include "kit/forms/menu.h"
#include "tests/forms/forms_fixture.h"

namespace lists_test {

using namespace fx;
constexpr int SNAP = key::F1 - 8; // F9

inline std::vector<std::string> g_snaps;
inline int snap_handler(Form*) {
    g_snaps.push_back(screen_snapshot({}, false));
    return 1;
}

// A key table as text, one "key: handler" line per entry, for the tests that print the
// list, menu and region tables.
inline std::string key_lines(const KeyEntry* table) {
    std::string printed;
    for (const KeyEntry* e = table; e->key != KEY_END; ++e) {
        if (e->key == KEY_FREE)
            printed += "(free)\n";
        else if (e->key == KEY_DEFAULT)
            printed += std::string("other keys: ") + key_handler_name(e->handler) + "\n";
        else
            printed += plat::key_name(e->key) + ": " + key_handler_name(e->handler) + "\n";
    }
    return printed;
}

class ListsTest : public fx::FormsTest {
  protected:
    void SetUp() override {
        rows_ = 25;
        cols_ = 80;
        fx::FormsTest::SetUp();
        g_snaps.clear();
        key_bind(SNAP, kit_keytables[KT_APP], snap_handler);
    }
    static void keys(const std::vector<int>& k) { plat::headless_push_keys(k); }
    // The legend entry of a logical attribute through the kit's map.
    static std::string attr_hex(int logical) {
        char buf[4];
        std::snprintf(buf, sizeof buf, "%02X", vid_attr_map[logical]);
        return buf;
    }
};

} // namespace lists_test
