// An expected whole screen drawn in a test: a blank screen (attribute letter 'a') onto which
// the test writes the texts and attribute letters it expects, then compared with
// screen_snapshot() as a whole.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "tests/support/screen_snapshot.h"

// Text and attributes are two grids of the same size, one code point and one letter per cell. The
// drawing methods return the picture for chaining, and a later call overwrites the cells of an
// earlier one, so a frame goes before its contents.
class ScreenPicture {
  public:
    explicit ScreenPicture(int rows = 25, int cols = 80)
        : text_(rows, std::u32string(cols, U' ')), attrs_(rows, std::string(cols, 'a')) {}

    // Writes UTF-8 text at (row, col); with a letter, its cells get that attribute letter.
    ScreenPicture& put(int row, int col, std::string_view utf8, char letter = 0) {
        // Decoding first makes each code point one cell: a box character takes three bytes but one
        // column.
        const std::u32string s = decode(utf8);
        for (std::size_t i = 0; i < s.size(); ++i) {
            const int c = col + static_cast<int>(i);
            // Cells off the screen are dropped one by one, so text that starts left of column 0
            // still shows its rest.
            if (row < 0 || row >= static_cast<int>(text_.size()) || c < 0 ||
                c >= static_cast<int>(text_[row].size()))
                continue;
            text_[row][c] = s[i];
            if (letter) attrs_[row][c] = letter;
        }
        return *this;
    }
    // Gives `count` cells from (row, col) the attribute letter.
    ScreenPicture& paint(int row, int col, int count, char letter) {
        // Only the right edge is clipped here; row must be on the screen and col must not be
        // negative.
        for (int i = 0; i < count; ++i)
            if (col + i < static_cast<int>(attrs_[row].size())) attrs_[row][col + i] = letter;
        return *this;
    }
    // A box outline in single lines, its cells in the given letter.
    ScreenPicture& box(int top, int left, int height, int width, char letter) {
        // width must be at least 2. The blanks in mid also clear whatever text was inside the
        // outline.
        std::string mid = "│" + std::string(width - 2, ' ') + "│";
        std::string edge;
        // The line character is several bytes long, so the edge is built by appending strings, not
        // from a character count.
        for (int i = 0; i < width - 2; ++i)
            edge += "─";
        put(top, left, "┌" + edge + "┐", letter);
        for (int r = top + 1; r < top + height - 1; ++r)
            put(r, left, mid, letter);
        put(top + height - 1, left, "└" + edge + "┘", letter);
        return *this;
    }
    std::string snapshot(const std::string& legend, const std::string& cursor = "") const {
        std::vector<std::string> rows;
        for (const auto& r : text_)
            rows.push_back(encode(r));
        return expected_snapshot(rows, attrs_, legend, cursor);
    }

  private:
    static std::u32string decode(std::string_view s) {
        std::u32string out;
        for (std::size_t i = 0; i < s.size();) {
            const auto b = static_cast<unsigned char>(s[i]);
            char32_t cp = b;
            std::size_t len = 1;
            // The lead byte gives the length and the top bits, and each following byte adds six
            // more: E2 94 82 gives 2, then 0x94, then U+2502.
            if (b >= 0xF0)
                cp = b & 0x07, len = 4;
            else if (b >= 0xE0)
                cp = b & 0x0F, len = 3;
            else if (b >= 0xC0)
                cp = b & 0x1F, len = 2;
            // The bound on s.size() ends a sequence that is cut short at the end of the text.
            for (std::size_t k = 1; k < len && i + k < s.size(); ++k)
                cp = (cp << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
            out += cp;
            i += len;
        }
        return out;
    }
    static std::string encode(const std::u32string& s) {
        std::string out;
        for (char32_t cp : s) {
            if (cp < 0x80) {
                out += static_cast<char>(cp);
            } else if (cp < 0x800) {
                out += static_cast<char>(0xC0 | (cp >> 6));
                out += static_cast<char>(0x80 | (cp & 0x3F));
            } else if (cp < 0x10000) {
                // The reverse of decode: U+2502 is split into 4, 6 and 6 bits, giving E2 94 82.
                out += static_cast<char>(0xE0 | (cp >> 12));
                out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
                out += static_cast<char>(0x80 | (cp & 0x3F));
            } else {
                out += static_cast<char>(0xF0 | (cp >> 18));
                out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
                out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
                out += static_cast<char>(0x80 | (cp & 0x3F));
            }
        }
        return out;
    }
    std::vector<std::u32string> text_;
    std::vector<std::string> attrs_;
};
