// Text fields in a small data form on a small headless screen: a form of 7 x 24 with a
// border (working area rows 1-5, columns 1-22) and one text field at working-area row 0,
// column 1, run on key scripts. F12 (bound in the application's table) takes a whole-screen
// snapshot while the cursor is in the field.
#pragma once

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "kit/forms/list.h"
#include "kit/forms/textedit.h"
#include "kit/forms/textfield.h"
#include "tests/forms/forms_fixture.h"

namespace tfx {

using namespace fx;
constexpr int SNAP = key::F12;
constexpr int F4 = key::F1 - 3, F5 = key::F1 - 4, SHIFT_F4 = key::SHIFT_F1 - 3;
constexpr int CTRL_F6 = key::CTRL_F1 - 5;

inline std::string snapshot;
inline int take_snapshot(Form*) {
    snapshot = screen_snapshot();
    return 1;
}

class TextFieldTest : public FormsTest {
  protected:
    TextFieldTest() {
        rows_ = 8;
        cols_ = 24;
    }
    void SetUp() override {
        FormsTest::SetUp();
        key_bind(SNAP, kit_keytables[KT_APP], take_snapshot);
        snapshot.clear();
    }
    // A form with one text field of `height` x `width` holding `lines` lines of
    // `line_width`, bound to `var` (size bytes) when given.
    TextField* field(int height, int width, int lines, int line_width, char* var = nullptr,
                     std::size_t size = 0) {
        form_ = data_form(7, 24);
        TextField* tf = tf_def(form_, 0, 1, height, width, lines, line_width);
        if (tf && var) tf_bind(tf, var, size);
        return tf;
    }
    // Runs the form on `keys` followed by Esc and y (quit, confirmed) unless the keys end it
    // themselves.
    int run_keys(std::vector<int> keys) {
        keys.push_back(key::ESC);
        keys.push_back('y');
        return run(form_, keys);
    }
    // Runs `keys` (then quits), noting after each key what `probe` reads from the field.
    using Probe = std::pair<int, int> (*)(const TextField*);
    std::vector<std::pair<int, int>> after_each(TextField* tf, const std::vector<int>& keys,
                                                Probe probe) {
        static std::vector<std::pair<int, int>>* out;
        static TextField* probed;
        static Probe how;
        std::vector<std::pair<int, int>> seen;
        out = &seen;
        probed = tf;
        how = probe;
        key_bind(key::F11, kit_keytables[KT_APP], [](Form*) {
            out->push_back(how(probed));
            return 1;
        });
        std::vector<int> script;
        for (int k : keys) {
            script.push_back(k);
            script.push_back(key::F11);
        }
        run_keys(script);
        return seen;
    }
    Form* form_ = nullptr;
};

// The lines of a field in use, for messages and quick checks.
inline std::vector<std::string> lines_of(const TextField* tf) {
    std::vector<std::string> out;
    for (int i = 0; i < ted::used(tf); ++i)
        out.push_back(ted::line_text(tf, i));
    return out;
}

} // namespace tfx
