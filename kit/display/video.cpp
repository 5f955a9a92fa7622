// Display start-up, the cell-moving routine, the attribute map and the cursor.
#include "kit/display/video.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "kit/display/kit.h"
#include "kit/display/window.h"
#include "kit/platform/display.h"

const std::uint8_t vid_default_attrs[42][2] = {
    {0x07, 0x07}, {0x07, 0x17}, {0x70, 0x71}, {0x0F, 0x1F}, {0x8F, 0x84}, {0x0F, 0x71},
    {0x70, 0x04}, {0x0F, 0x1F}, {0x0F, 0x13}, {0x70, 0x30}, {0x07, 0x70}, {0x0F, 0x13},
    {0x70, 0x30}, {0x07, 0x70}, {0x70, 0x30}, {0x0F, 0x20}, {0x70, 0x02}, {0x70, 0x71},
    {0x00, 0x11}, {0x70, 0x07}, {0x07, 0x17}, {0x07, 0x07}, {0x70, 0x70}, {0x07, 0x07},
    {0x70, 0x4F}, {0x0F, 0x74}, {0x70, 0x10}, {0x70, 0x71}, {0x07, 0x12}, {0x07, 0x13},
    {0x70, 0x14}, {0x70, 0x15}, {0x07, 0x16}, {0x07, 0x17}, {0x00, 0x00}, {0x00, 0x00},
    {0x00, 0x00}, {0x00, 0x00}, {0x00, 0x00}, {0x00, 0x00}, {0x00, 0x00}, {0x00, 0x00},
};

namespace {

// Adapter codes.
constexpr std::int16_t ADAPTER_CGA = 2, ADAPTER_EGA = 4, ADAPTER_VGA = 16;
constexpr std::uint8_t OPT_NEVER_SNOW = 0x02; // second option byte

// The horizontal-retrace wait of a CGA. No adapter of this host produces snow, so the flag
// is never set by vid_init; the call stays so that callers see the same cell routine.
inline void retrace_wait() {}

inline bool on_screen(int row, int col) {
    return row >= 0 && row < vid_screen.rows && col >= 0 && col < vid_screen.cols;
}

// Copies cells one at a time, forward; each cell goes through the retrace wait when asked.
void copy_cells_forward(const std::uint8_t* s, std::uint8_t* d, int count, bool snow,
                        const std::uint8_t* table) {
    for (int i = 0; i < count; ++i) {
        if (snow) retrace_wait();
        d[2 * i] = s[2 * i];
        d[2 * i + 1] = table ? table[s[2 * i + 1]] : s[2 * i + 1];
    }
}

// Copies cells so that an overlapping destination above the source gets the source's old
// contents (from the end backwards), as a copy through a separate buffer would.
void copy_cells_safe(const std::uint8_t* s, std::uint8_t* d, int count, bool snow) {
    if (d > s && d < s + 2 * count) {
        for (int i = count - 1; i >= 0; --i) {
            if (snow) retrace_wait();
            d[2 * i + 1] = s[2 * i + 1];
            d[2 * i] = s[2 * i];
        }
    } else {
        copy_cells_forward(s, d, count, snow, nullptr);
    }
}

} // namespace

int vid_mode() {
    return plat::display_info().mono ? 7 : 3;
}

int vid_init() {
    std::string error;
    if (!plat::display_open(kit_backend, &error)) {
        std::fprintf(stderr, "%s\n", error.empty() ? "Unable to open the display" : error.c_str());
        std::exit(1);
    }
    plat::DisplayInfo info = plat::display_info();

    vid_mode_value = static_cast<std::int16_t>(vid_mode());
    // The host display behaves like a VGA in every mode: any size, no snow, no EGA quirks.
    vid_adapter = ADAPTER_VGA;
    vid_snow = 0;
    if (vid_adapter == ADAPTER_CGA && !(vid_options[1] & OPT_NEVER_SNOW)) vid_snow = 1;

    vid_screen.tag[0] = 'S';
    vid_screen.tag[1] = 'C';
    vid_screen.kind = 0;
    vid_screen.rows = static_cast<std::int16_t>(info.rows);
    vid_screen.cols = static_cast<std::int16_t>(info.cols);
    vid_screen.fill_attr = 0;
    vid_screen.buffer = plat::display_buffer();
    // 16 bits, as the BIOS word: a very large terminal keeps the largest value it can hold.
    vid_page_size = static_cast<std::int16_t>(std::min(info.rows * info.cols * 2, 0x7FFF));
    vid_shadow = 0; // no multitasking environment supplies a shadow buffer here

    int row = 0, col = 0;
    plat::display_get_cursor(&row, &col);
    vid_cursor_on = on_screen(row, col) ? 1 : 0;
    vid_enhanced_kb = 1; // the key decoder delivers every extended key

    wn_kit_windows();

    if (vid_attr_map_on) {
        int column = (vid_mode_value == 0 || vid_mode_value == 2 || vid_mode_value == 7) ? 0 : 1;
        for (int i = 0; i < 42; ++i)
            vid_attr_map[i] = vid_default_attrs[i][column];
    }
    return 1;
}

void vid_cells(const void* src, void* dst, int count, int op, std::uint8_t attr,
               const std::uint8_t* table) {
    if (count <= 0) return;
    const auto* s = static_cast<const std::uint8_t*>(src);
    auto* d = static_cast<std::uint8_t*>(dst);
    bool snow = vid_snow != 0 && op >= 0 && op <= 16;
    // Codes 10-14 are the memory forms of 2-6: no table, no retrace wait.
    const std::uint8_t* map = table;
    if (op >= 10 && op <= 14) {
        op -= 8;
        map = nullptr;
        snow = false;
    }
    std::uint8_t a = map ? map[attr] : attr;
    switch (op) {
    case 0:
        copy_cells_safe(s, d, count, snow);
        break;
    case 1:
        copy_cells_forward(s, d, count, snow, table);
        break;
    case 2:
        for (int i = 0; i < count; ++i) {
            if (snow) retrace_wait();
            d[2 * i] = s[i];
            d[2 * i + 1] = a;
        }
        break;
    case 3:
        for (int i = 0; i < count; ++i) {
            if (snow) retrace_wait();
            d[2 * i] = s[0];
            d[2 * i + 1] = a;
        }
        break;
    case 4:
        for (int i = 0; i < count; ++i) {
            if (snow) retrace_wait();
            d[2 * i + 1] = a;
        }
        break;
    case 5:
        for (int i = 0; i < count; ++i) {
            if (snow) retrace_wait();
            d[2 * i] = s[i];
        }
        break;
    case 6:
        for (int i = 0; i < count; ++i) {
            if (snow) retrace_wait();
            d[2 * i] = s[0];
        }
        break;
    case 8:
        copy_cells_forward(s, d, count, snow, nullptr);
        break;
    case 9:
        copy_cells_safe(s, d, count, false);
        break;
    case 16:
    case 17:
        for (int i = 0; i < count; ++i) {
            if (op == 16 && snow) retrace_wait();
            d[i] = s[2 * i];
        }
        break;
    case 21:
        std::memmove(d, s, static_cast<std::size_t>(count));
        break;
    case 22:
        for (int i = 0; i < count; ++i)
            d[i] = s[i];
        break;
    default: // 7, 15, 18-20, 23 and anything else: nothing
        break;
    }
}

void vid_update(int first_row, int first_col, int last_row, int last_col) {
    if (!vid_shadow) return;
    if (last_row == -1) last_row = vid_screen.rows - 1;
    if (last_col == -1) last_col = vid_screen.cols - 1;
    long start = static_cast<long>(vid_screen.cols) * first_row + first_col;
    if (start < 0) start = 0;
    long end = static_cast<long>(vid_screen.cols) * last_row + last_col;
    if (end > vid_page_size / 2 - 1) end = vid_page_size / 2 - 1;
    if (end < start) return;
    // No environment on this host keeps a shadow buffer: there is nobody to tell.
}

void vid_flush() {
    if (plat::display_is_open()) plat::display_flush();
}

void cur_set(int row, int col) {
    vid_cursor_on = on_screen(row, col) ? 1 : 0;
    plat::display_set_cursor(row, col);
}

void cur_get(int* row, int* col) {
    int r = 0, c = 0;
    plat::display_get_cursor(&r, &c);
    if (row) *row = r;
    if (col) *col = c;
}

void cur_shape(int type) {
    bool mono = vid_mode_value == 7;
    int start = 0, end = 0;
    switch (type) {
    case 1:
        start = mono ? 0x03 : 0x00;
        end = mono ? 0x0C : 0x07;
        break;
    case 2:
        start = mono ? 0x07 : 0x04;
        end = mono ? 0x0C : 0x07;
        break;
    case 3:
        start = mono ? 0x01 : 0x00;
        end = mono ? 0x07 : (vid_adapter == ADAPTER_EGA ? 0x04 : 0x03);
        break;
    default:
        start = mono ? 0x0B : 0x06;
        end = mono ? 0x0C : 0x07;
        break;
    }
    plat::display_set_cursor_shape(start, end);
}
