// Byte order of library files: every 16-bit and 32-bit integer in a file is stored least
// significant byte first. The host's order is classified once into a mode (the first byte in
// memory of the 32-bit value 0x00010203), and the mode's conversion is applied on reading and
// on writing alike.
#pragma once

#include <cstdint>

// -1 until classified. Mode 0 means "swap": an unclassified mode is never used for a
// conversion, the conversions classify on first use.
extern std::int8_t lb_order_mode;

// Classifies the host (idempotent) and returns the mode, 0-3.
int lb_order_classify();
// Test seam: pretend to run on a host of `mode` (0-3), or -1 to classify again.
void lb_order_force(int mode);

// Converts between a file image and a host memory image of a 16- or 32-bit integer.
// The conversion is its own inverse, so one function serves both directions.
void lb_conv16(const std::uint8_t in[2], std::uint8_t out[2]);
void lb_conv32(const std::uint8_t in[4], std::uint8_t out[4]);

// Values of file images (least significant byte first), independent of the host.
inline std::uint16_t lb_le16(const std::uint8_t* p) {
    return static_cast<std::uint16_t>(p[0] | p[1] << 8);
}
inline std::uint32_t lb_le32(const std::uint8_t* p) {
    return p[0] | p[1] << 8 | p[2] << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}
inline void lb_put_le16(std::uint8_t* p, std::uint32_t v) {
    p[0] = static_cast<std::uint8_t>(v);
    p[1] = static_cast<std::uint8_t>(v >> 8);
}
inline void lb_put_le32(std::uint8_t* p, std::uint32_t v) {
    lb_put_le16(p, v);
    lb_put_le16(p + 2, v >> 16);
}

// Library layer start-up: fills the library-list slot (KIT_HOOK_LIBRARY) so kit_init
// classifies the byte order. Programs that link the library layer but not the dialogs layer
// call it before kit_init.
void lb_install();
