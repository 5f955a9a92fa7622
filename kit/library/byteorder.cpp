#include "kit/library/byteorder.h"

#include <cstring>

#include "kit/core/hooks.h"

std::int8_t lb_order_mode = -1;

int lb_order_classify() {
    if (lb_order_mode < 0) {
        const std::uint32_t probe = 0x00010203u;
        std::uint8_t first = 0;
        std::memcpy(&first, &probe, 1);
        lb_order_mode = static_cast<std::int8_t>(first);
    }
    return lb_order_mode;
}

void lb_order_force(int mode) {
    lb_order_mode = static_cast<std::int8_t>(mode < 0 ? -1 : mode);
}

// Host layouts of the value 0x00010203 by mode:
//   0: 00 01 02 03 (big-endian)         16-bit swapped, all four bytes reversed
//   1: 01 00 03 02 (high half first)    16-bit as stored, the two halves exchanged
//   2: 02 03 00 01 (halves big-endian)  16-bit swapped, bytes swapped inside each half
//   3: 03 02 01 00 (little-endian)      unchanged
void lb_conv16(const std::uint8_t in[2], std::uint8_t out[2]) {
    const int mode = lb_order_classify();
    const std::uint8_t a = in[0], b = in[1];
    if (mode == 0 || mode == 2) {
        out[0] = b;
        out[1] = a;
    } else {
        out[0] = a;
        out[1] = b;
    }
}

void lb_conv32(const std::uint8_t in[4], std::uint8_t out[4]) {
    static constexpr int order[4][4] = {
        {3, 2, 1, 0}, // mode 0
        {2, 3, 0, 1}, // mode 1
        {1, 0, 3, 2}, // mode 2
        {0, 1, 2, 3}, // mode 3
    };
    const int mode = lb_order_classify();
    std::uint8_t tmp[4];
    for (int i = 0; i < 4; ++i)
        tmp[i] = in[order[mode][i]];
    std::memcpy(out, tmp, 4);
}

static int lb_startup() {
    lb_order_classify();
    return 1;
}

void lb_install() {
    kit_set_startup(KIT_HOOK_LIBRARY, lb_startup);
}
