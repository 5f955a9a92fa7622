// Fixture libraries for the loader's tests: objects written as twdtool's JSON and built with
// `twdtool build`, as a user would build them.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "tests/library/emit.h"

namespace dlfix {

using Json = nlohmann::ordered_json;

inline Json rec(int kind, Json fields = Json::object()) {
    return Json{{"kind", kind}, {"fields", std::move(fields)}};
}
inline Json opening() {
    return rec(-21, {{"f1", {{"text", "FM_BEGIN:"}}}});
}
inline Json geometry(int top, int left, int bottom, int right, Json more = Json::object()) {
    Json f = {{"top_row", top}, {"left_col", left}, {"bottom_row", bottom}, {"right_col", right}};
    f.update(more);
    return rec(-5, f);
}
// A form record: kind 1 form or 2 menu as the library stores them, pools big enough unless
// given.
inline Json form(const std::string& name, int items, Json more = Json::object()) {
    Json f = {{"form_kind", 1},
              {"item_count", items},
              {"object_name", name},
              {"text_pool_size", 2000},
              {"routine_pool_size", 500}};
    f.update(more);
    return rec(-4, f);
}
inline Json message(Json more = Json::object()) {
    return rec(-6, more);
}
inline Json item(int kind, int top, int left, int bottom, int right, Json more = Json::object()) {
    Json f = {{"item_kind", kind},
              {"top_row", top},
              {"left_col", left},
              {"bottom_row", bottom},
              {"right_col", right}};
    f.update(more);
    return rec(-9, f);
}
inline Json text(const std::string& t) {
    return rec(-10, {{"text", t}});
}
inline Json field(int type, const std::string& name, Json more = Json::object()) {
    Json f = {{"field_type", type}, {"field_name", name}};
    f.update(more);
    return rec(-11, f);
}
inline Json value(const std::string& t) {
    return rec(-12, {{"initial_text", t}});
}
inline Json trailer() {
    return rec(-20, {{"f1", {{"text", "FM_END"}}}});
}

// An object: its name and records in stored order.
struct Obj {
    std::string name;
    std::vector<Json> records;
};

// The standard start of an object of `items` items (records 1-4) with the form record's
// extra fields.
inline std::vector<Json> head(const std::string& name, int items, Json form_more = Json::object(),
                              int rows = 10, int cols = 40) {
    return {opening(), geometry(2, 5, 2 + rows - 1, 5 + cols - 1), form(name, items, form_more),
            message()};
}

// The attribute block: mono half of the first table filled with `mono`, colour half with
// `colour`.
inline Json attrs(int mono, int colour) {
    auto hex = [](int v) {
        static const char* d = "0123456789abcdef";
        std::string s;
        for (int i = 0; i < 102; ++i) {
            s += d[(v + i) >> 4 & 15];
            s += d[(v + i) & 15];
        }
        return s;
    };
    return Json::array(
        {rec(-2, {{"mono_attrs", hex(mono)}, {"colour_attrs", hex(colour)}}), rec(-2), rec(-19)});
}

class Library {
  public:
    explicit Library(const emit::TempDir& dir) : dir_(dir) {}
    // Writes the JSON and builds `file` with twdtool; returns the library's path.
    std::string build(const std::string& file, const std::vector<Obj>& objects,
                      Json attributes = Json()) {
        Json doc = {{"header", {{"fields", {{"version_major", 2}, {"version_minor", 2}}}}}};
        if (!attributes.is_null()) doc["attributes"] = attributes;
        Json objs = Json::array();
        for (const Obj& o : objects)
            objs.push_back({{"name", o.name}, {"records", o.records}});
        doc["objects"] = objs;
        const std::string json = dir_.file(file + ".json");
        std::ofstream(json) << doc.dump(1);
        const std::string out = dir_.file(file);
        const std::string cmd = std::string(TWDTOOL_PATH) + " build " + json + " -o " + out +
                                " 2>" + dir_.file("build.err");
        EXPECT_EQ(0, std::system(cmd.c_str())) << dir_.read("build.err");
        return out;
    }

  private:
    const emit::TempDir& dir_;
};

} // namespace dlfix
