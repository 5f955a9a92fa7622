// Code page 437 <-> Unicode: the 256 glyphs of the PC character set and a small UTF-8
// decoder. The table is a bijection, so every byte survives a round trip through UTF-8.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace plat {

// The Unicode glyph of each code page 437 byte. 00h is U+0000; 01h-1Fh and 7Fh are the
// PC's picture glyphs (smileys, arrows 18h-1Bh, house), not control characters.
extern const char32_t CP437_TO_UNICODE[256];

// UTF-8 of one byte's glyph (00h gives a single NUL byte).
std::string cp437_char_utf8(unsigned char c);
// UTF-8 of a code page 437 string.
std::string cp437_to_utf8(std::string_view cp437);
// The code page 437 byte of a code point, or -1 when it has none. Besides the glyphs of
// the table, the ASCII control characters U+0001-U+001F and U+007F map to themselves and
// a few look-alikes (Greek beta, micro sign) to the glyph the PC shows for them.
int cp437_from_unicode(char32_t cp);
// Converts UTF-8 text to code page 437. Characters without a code page 437 form and
// malformed UTF-8 become `fallback`; returns false when that happened.
bool utf8_to_cp437(std::string_view utf8, std::string* out, char fallback = '?');

// ---- UTF-8 -----------------------------------------------------------------------------
// Length of the sequence a lead byte starts (1-4), 0 for a byte that cannot lead one.
int utf8_sequence_length(unsigned char lead);
// Decodes the code point at the start of `in`. Returns the bytes it used (1-4), 0 when
// `in` is a valid but incomplete start of a sequence, -1 when it is malformed (bad lead
// or continuation byte, overlong form, surrogate, beyond U+10FFFF).
int utf8_decode(std::string_view in, char32_t* cp);
// Appends the UTF-8 form of a code point.
void utf8_append(std::string* out, char32_t cp);

} // namespace plat
