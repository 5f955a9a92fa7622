// Writes the 2.05 test libraries of the whole-run tests: genlib KIND FILE.
#include <cstring>
#include <fstream>
#include <iostream>

#include "tests/lib205up/fixtures.h"

using namespace fx;

namespace {

Bytes form(const std::string& name) {
    Form f;
    f.name = name;
    // The counts have to agree with the records that follow: two items, the text "Label:" and an
    // input item, of which one carries a field record.
    f.items = 2;
    f.fields = 1;
    return opening305(name) + geometry(Geometry{}) + form205(f) + message_window() +
           item_hdr(Item{2, 1, 1, 1, 10}) + text_rec("Label:") + item_hdr(Item{}) +
           field(Field{}, false) + value_rec("XXXX") + trailer();
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::cerr << "usage: genlib plain|deleted|empty|count FILE\n";
        return 2;
    }
    const std::string kind = argv[1];
    Bytes out;
    if (kind == "plain") {
        out = library(2, 2, {{"MAIN", form("MAIN")}, {"HELP", form("HELP")}});
    } else if (kind == "deleted") {
        // Entries with 0x20 alternate with plain ones, so a reader meets one before the first
        // plain entry and another between the two.
        out = library(2, 2,
                      {{"OLD1", form("OLD1"), 0x20},
                       {"MAIN", form("MAIN")},
                       {"OLD2", form("OLD2"), 0x20},
                       {"HELP", form("HELP")}});
    } else if (kind == "empty") {
        out = library(2, 2, {{"GONE", form("GONE"), 0x20}});
    } else if (kind == "count") {
        out = library(2, 2, {{"MAIN", form("MAIN")}});
        // The library is built whole with one entry first; then the two bytes at offset 10 are
        // replaced, so they give 2 while one entry is present.
        out.replace(10, 2, i16(2));
    } else {
        std::cerr << "unknown kind " << kind << "\n";
        return 2;
    }
    std::ofstream(argv[2], std::ios::binary) << out;
    return 0;
}
