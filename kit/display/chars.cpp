// Character classes: ASCII below 80h, the national table (when enabled) from 80h on.
#include "kit/display/video.h"

namespace {

enum : std::uint8_t { NAT_UPPER = 0x01, NAT_LOWER = 0x02, NAT_LETTER = 0x04, NAT_NOPRINT = 0x08 };

// Codes outside 0-255 (negative key codes, for instance) belong to no class.
inline bool in_range(int c) {
    return c >= 0 && c <= 0xFF;
}
inline bool national(int c) {
    return c >= 0x80 && c <= 0xFF && ch_national_on;
}
inline bool ascii_upper(int c) {
    return c >= 'A' && c <= 'Z';
}
inline bool ascii_lower(int c) {
    return c >= 'a' && c <= 'z';
}

} // namespace

int ch_lower(int c) {
    if (ascii_upper(c)) return c + 32;
    if (national(c) && (ch_national[c][1] & NAT_UPPER)) return ch_national[c][0];
    return c;
}

int ch_upper(int c) {
    if (ascii_lower(c)) return c - 32;
    if (national(c) && (ch_national[c][1] & NAT_LOWER)) return ch_national[c][0];
    return c;
}

bool ch_isalpha(int c) {
    if (c < 0x80) return ascii_upper(c) || ascii_lower(c);
    return national(c) && (ch_national[c][1] & NAT_LETTER);
}

bool ch_isdigit(int c) {
    return c >= '0' && c <= '9';
}

bool ch_isspace(int c) {
    return c == ' ' || (c >= '\t' && c <= '\r');
}

// Upper, lower, digit, punctuation or the blank: 20h-7Eh.
bool ch_isprint(int c) {
    if (!in_range(c)) return false;
    if (c < 0x80) return c >= 0x20 && c <= 0x7E;
    return national(c) && !(ch_national[c][1] & NAT_NOPRINT);
}
