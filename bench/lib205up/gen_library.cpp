// Writes a release 2.05 library of N forms for the benchmark: gen_library N FILE.
// Each form has a text, a line, a box and eight field items, two of them in a scroll region.
#include <cstdlib>
#include <fstream>
#include <iostream>

#include "tests/lib205up/fixtures.h"

using namespace fx;

namespace {

Bytes bench_form(const std::string& name, int n) {
    Form f;
    f.name = name;
    f.items = 3 + 8 + 1;
    f.fields = 6 + 1;
    Bytes items = item_hdr(Item{2, 1, 1, 1, 20}) + text_rec("Customer record " + name) +
                  item_hdr(Item{3, 2, 1, 2, 70}) + item_hdr(Item{4, 3, 1, 18, 70});
    for (int i = 0; i < 6; ++i) {
        Field fl;
        fl.type = i % 3 == 0 ? 2 : i % 3 == 1 ? 6 : 12 + (n % 3);
        fl.order = 5 - i;
        fl.name = "fld" + std::to_string(i);
        fl.picture = i % 2 ? "999" : "XXXXXXXXXX";
        items += item_hdr(Item{1, 4 + i, 10, 4 + i, 30}) + field(fl, false) +
                 value_rec(i % 2 ? "999" : "XXXXXXXXXX") + range("1", "999");
    }
    Item region_item{5, 12, 2, 16, 60, 2, 0x10, 1, 0};
    items += item_hdr(region_item) + region(Region{12, 2, 4, 58, 6});
    for (int c = 0; c < 2; ++c)
        items += item_hdr(Item{1, 12, 10 + 20 * c, 12, 25 + 20 * c, 0, 0x4}) +
                 field(Field{}, false) + value_rec("XXXX");
    return opening305(name) + geometry(Geometry{}) + form205(f) + message_window() + items +
           trailer();
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::cerr << "usage: gen_library N FILE\n";
        return 2;
    }
    const int n = std::atoi(argv[1]);
    std::vector<Object> objects;
    for (int i = 0; i < n; ++i) {
        const std::string name = "FORM" + std::to_string(i);
        objects.push_back({name, bench_form(name, i)});
    }
    std::ofstream(argv[2], std::ios::binary) << library(2, 2, objects);
    return 0;
}
