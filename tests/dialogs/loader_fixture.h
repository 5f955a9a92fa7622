// The kit with the forms and dialogs layers on a 25 x 80 headless screen, and helpers that
// write library objects of forms and menus as JSON.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kit/dialogs/dialogs.h"
#include "kit/display/kit.h"
#include "kit/forms/field.h"
#include "kit/forms/menu.h"
#include "kit/forms/textfield.h"
#include "tests/dialogs/dl_fixture.h"

namespace dlfix {

inline std::vector<std::string> reports;
inline void note_report(const char* op) {
    reports.push_back(op);
}

// A data field item: header, field record, value record (the field's picture).
inline std::vector<Json> field_item(int row, int col, int type, const std::string& name,
                                    const std::string& picture, Json field_more = Json::object(),
                                    Json header_more = Json::object()) {
    return {item(1, row, col, row, col + static_cast<int>(picture.size()) - 1, header_more),
            field(type, name, field_more), value(picture)};
}
// A menu item: type 11 with its call keyword or routine and its target.
inline std::vector<Json> menu_item(int row, int col, const std::string& text,
                                   const std::string& call, const std::string& target,
                                   bool calls_form = false) {
    return field_item(
        row, col, 11, "m_" + text, text,
        {{"call_routine", call}, {"target_name", target}, {"further_flags", calls_form ? 2 : 0}});
}
inline std::vector<Json> text_item(int row, int col, const std::string& t,
                                   Json header_more = Json::object()) {
    return {item(2, row, col, row, col, header_more), text(t)};
}

// Appends records.
inline void add(std::vector<Json>* to, const std::vector<Json>& more) {
    to->insert(to->end(), more.begin(), more.end());
}

// An object of the given items (each a run of records; `count` items, children included).
inline Obj object(const std::string& name, int count, const std::vector<std::vector<Json>>& items,
                  Json form_more = Json::object()) {
    Obj o{name, head(name, count, form_more)};
    for (const auto& it : items)
        add(&o.records, it);
    o.records.push_back(trailer());
    return o;
}

class LoaderTest : public ::testing::Test {
  protected:
    emit::TempDir dir;
    Library fixture{dir};
    std::vector<LbHandle*> open_;

    void SetUp() override {
        forms_reset_state();
        forms_install();
        dialogs_install();
        kit_test_start(25, 80);
        lb_locking = 0;
        reports.clear();
        kit_error_handler = note_report;
    }
    void TearDown() override {
        free_all_forms();
        for (LbHandle* lib : open_)
            dl_close(lib);
        lb_locking = 1;
        kit_test_reset();
        forms_reset_state();
    }
    // Frees the oldest form first: a menu frees the sub-menus and forms loaded for it.
    static void free_all_forms() {
        while (fm_list) {
            Form* oldest = fm_list;
            while (oldest->next_in_list)
                oldest = oldest->next_in_list;
            fm_free(oldest);
        }
    }
    LbHandle* open(const std::string& file, const std::vector<Obj>& objects) {
        LbHandle* lib = dl_open(fixture.build(file, objects).c_str());
        EXPECT_TRUE(lib);
        if (lib) open_.push_back(lib);
        return lib;
    }
    // The items of a form in a list order.
    static std::vector<void*> items(Form* f) {
        std::vector<void*> v;
        for (KitNode* n = f->items->next; n != f->items; n = n->next)
            v.push_back(n->data);
        return v;
    }
    static std::vector<void*> background(Form* f) {
        std::vector<void*> v;
        for (KitNode* n = f->background->next; n != f->background; n = n->next)
            v.push_back(n->data);
        return v;
    }
};

} // namespace dlfix
