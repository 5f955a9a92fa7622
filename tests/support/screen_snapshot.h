// A whole headless screen (or a rectangle of it) as one readable string: the text rows as
// UTF-8, then the attribute of every cell as a letter, with a legend that gives each letter's
// attribute byte, then the cursor. Tests compare the string as a whole, so a failure shows
// every cell that differs at once.
//
//   text:
//   |+--+    |
//   attributes:
//   |aaaabbbb|
//   legend: a=1F b=07
//   cursor: 3,4
//
// Letters are given in order of first appearance, reading row by row: a-z, then A-Z and
// 0-9, so an area with up to 62 attributes still reads; '?' stands for any further one.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "kit/platform/display.h"

// The letter of the k-th attribute seen.
inline char snapshot_letter(std::size_t k) {
    static const char letters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    return k < sizeof letters - 1 ? letters[k] : '?';
}

struct ScreenArea {
    int top = 0;
    int left = 0;
    int rows = -1; // -1: to the last row
    int cols = -1; // -1: to the last column
};

inline std::string screen_snapshot(ScreenArea area = {}, bool with_cursor = true) {
    const plat::DisplayInfo info = plat::display_info();
    const int rows = area.rows < 0 ? info.rows - area.top : area.rows;
    const int cols = area.cols < 0 ? info.cols - area.left : area.cols;
    std::string text = "text:\n";
    std::string attrs = "attributes:\n";
    std::vector<std::uint8_t> seen;
    for (int r = area.top; r < area.top + rows; ++r) {
        // The row's text through the code page 437 table, cut to the area by code points.
        const std::string full = plat::headless_row_text(r);
        std::string cut;
        int col = 0;
        for (std::size_t i = 0; i < full.size();) {
            std::size_t len = 1;
            const auto lead = static_cast<unsigned char>(full[i]);
            if (lead >= 0xF0)
                len = 4;
            else if (lead >= 0xE0)
                len = 3;
            else if (lead >= 0xC0)
                len = 2;
            if (col >= area.left && col < area.left + cols) cut += full.substr(i, len);
            i += len;
            ++col;
        }
        text += "|" + cut + "|\n";
        attrs += "|";
        for (int c = area.left; c < area.left + cols; ++c) {
            const std::uint8_t a = plat::headless_attr(r, c);
            std::size_t k = 0;
            while (k < seen.size() && seen[k] != a)
                ++k;
            if (k == seen.size()) seen.push_back(a);
            attrs += snapshot_letter(k);
        }
        attrs += "|\n";
    }
    std::string legend = "legend:";
    for (std::size_t k = 0; k < seen.size(); ++k) {
        char buf[8];
        std::snprintf(buf, sizeof buf, " %c=%02X", snapshot_letter(k), seen[k]);
        legend += buf;
    }
    std::string out = text + attrs + legend + "\n";
    if (with_cursor) {
        int r = 0, c = 0;
        plat::display_get_cursor(&r, &c);
        out += "cursor: " + std::to_string(r) + "," + std::to_string(c) + "\n";
    }
    return out;
}

// Builds the expected string from rows written in the test: text rows, then attribute rows,
// then the legend (and the cursor, when given), in the layout screen_snapshot produces.
inline std::string expected_snapshot(const std::vector<std::string>& text,
                                     const std::vector<std::string>& attributes,
                                     const std::string& legend, const std::string& cursor = "") {
    std::string out = "text:\n";
    for (const auto& t : text)
        out += "|" + t + "|\n";
    out += "attributes:\n";
    for (const auto& a : attributes)
        out += "|" + a + "|\n";
    out += "legend: " + legend + "\n";
    if (!cursor.empty()) out += "cursor: " + cursor + "\n";
    return out;
}
