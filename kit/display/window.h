// Windows and virtual screens.
#pragma once

#include <cstdarg>
#include <cstdint>

#include "kit/display/video.h"

// Window flags.
enum : std::uint32_t {
    WN_WRAP = 0x0001,      // text output wraps at word boundaries
    WN_BLANK_EOL = 0x0002, // text output blanks the rest of the line
    WN_ADVANCE = 0x0004,   // text output moves the cursor behind the text
    WN_HWCURSOR = 0x0008,  // hardware cursor follows the window cursor after output
    WN_SAVE = 0x0010,      // save-under
    WN_VSCREEN = 0x0020,   // shows a virtual screen
    WN_VSHOWN = 0x0040,    // the virtual screen is being shown
    WN_INNER = 0x0080,     // position fields hold the inner working area
    WN_UP = 0x0100,        // displayed
    WN_FOLLOW = 0x0200,    // origin follows the cursor after text output
    WN_SHADOWBUF = 0x0400, // report changes to the shadow buffer
    WN_ALLOCATED = 0x0800, // record allocated by the kit, freed with the window
    WN_THUMBS = 0x1000,    // scroll-bar thumbs follow the origin
    WN_HBAR = 0x2000,      // horizontal scroll bar in the bottom border
    WN_VBAR = 0x4000,      // vertical scroll bar in the right border
};

struct Shadow {
    std::uint8_t flags;     // bit 0: above (entry 0) / left (entry 1) instead of below / right
    std::int16_t offset;    // along the window's side
    std::int16_t length;    // -1 = the whole side
    std::int16_t thickness; // 0 = no strip
    std::uint8_t attr;
    std::uint8_t ch;     // 0 = keep the covered characters, change attributes only
    std::uint8_t* saved; // cells saved from under the strip
};

// Scroll-bar state. The first byte carries WN_SB_VSCREEN while the window shows a virtual
// screen; the thumb positions are the bar cells last drawn as thumbs (-1 = none yet).
enum : std::uint8_t { WN_SB_VSCREEN = 0x20 };
struct ScrollBar {
    std::uint8_t flags;
    std::int16_t vthumb; // offset of the vertical thumb along its bar
    std::int16_t hthumb; // offset of the horizontal thumb along its bar
};

struct Window {
    char tag[2]; // "WN"
    std::int16_t top, bottom, left, right;
    std::int16_t cur_row, cur_col;
    std::int16_t scroll_allow; // -1 = no limit
    std::int16_t lmargin, rmargin, tmargin, bmargin;
    const std::uint8_t* attr_map; // null = the kit's map
    std::uint8_t text_attr, border_attr;
    const std::uint8_t* border; // eight characters, or null
    std::int16_t page;
    std::uint32_t flags;
    std::int16_t org_row, org_col;
    std::int16_t hstep, vstep;
    Screen* vscreen;
    Screen* target;
    void* data;          // attached object (a memory file for list windows)
    std::uint8_t* image; // second cell buffer for save/restore steps
    std::uint8_t* saved; // save-under buffer
    const char* title;
    std::int16_t title_pos; // 1-3 top left/centre/right, 4-6 bottom
    std::uint8_t title_attr;
    ScrollBar* sbar;
    int (*display)(Window*); // default wn_up
    void (*remove)(Window*); // default wn_dn
    Shadow* shadow;          // two entries, or null
};

// Border sets (code page 437): top, bottom, left, right, TL, TR, BR, BL.
extern const std::uint8_t wn_single[8];
extern const std::uint8_t wn_double[8];
extern const std::uint8_t wn_solid[8];
extern const std::uint8_t wn_blank[8];
extern const std::uint8_t wn_shaded[8];
extern const std::uint8_t wn_asterisk[8];

// Scroll-bar characters and the kit's tab width (display state, kit/display/state.cpp).
extern std::uint8_t (&wn_sb_chars)[7]; // up, down, left, right, corner, bar, thumb
extern std::int16_t& kit_tab_width;    // 8

// Kit windows (display state).
extern Window& wn0;         // the full-screen window
extern Window& wn_template; // every new window starts as a copy
extern Window& wn_clearwin; // used by scr_clr
extern Window& wn_prompt;   // prompt-line template (last row)
extern Window& wn_choice;   // choice-list template (forms layer fills it)
extern Window& wn_dataform; // data-form template (forms layer)
extern Window& wn_menu;     // menu template (forms layer)
extern Window& wn_message;  // message window (forms layer)
void wn_kit_windows();      // builds wn0, the template, the clearing window, the prompt line

Window* wn_def(int row, int col, int height, int width, const std::uint8_t* border,
               std::uint8_t attr);
int wn_set(Window* w, int row, int col, int height, int width, const std::uint8_t* border,
           std::uint8_t attr);
void wn_copy(Window* dst, const Window* src);
// A window record that starts as a copy of a template: not displayed, no buffers, its own
// shadow and scroll-bar records (so freeing it leaves the template's alone). 0 when memory
// runs out (nothing is left allocated).
int wn_clone(Window* dst, const Window* src);
Screen* vs_def(int rows, int cols, std::uint8_t attr);
void vs_free(Screen* s);
int wn_vscreen(Window* w, Screen* vs);
void wn_free(Window* w);
int wn_sbar(int mode, Window* w, std::uint32_t bits);
int wn_up(Window* w);
void wn_dn(Window* w);
int wn_mov(Window* w, int row, int col, int height, int width);
void wn_margins(Window* w, int left, int right);
void wn_inner(Window* w);
void wn_outer(Window* w);
void wn_clr(Window* w);
void scr_clr();
void wn_fill(Window* w, int row, int col, int ch, int op, int count, std::uint8_t attr);
void wn_fillv(Window* w, int row, int col, int ch, int op, int count, std::uint8_t attr);
const char* wn_puts(Window* w, std::uint8_t attr, int count, int op, const char* text);
void wn_putsat(Window* w, int row, int col, std::uint8_t attr, int op, const char* text);
int wn_printf(Window* w, const char* format, ...) __attribute__((format(printf, 2, 3)));
// wn_printf with the arguments already taken (for a program's own variadic message helpers).
int wn_vprintf(Window* w, const char* format, va_list args) __attribute__((format(printf, 2, 0)));
void wn_attr(Window* w, std::uint8_t attr, int count);
void wn_scroll(Window* w, int count, int direction);
// wn_block directions, regions and the cells-or-characters switch.
enum {
    WN_BLOCK_READ = 0,  // window (or its virtual screen) to buffer
    WN_BLOCK_WRITE = 1, // buffer to window
};
enum {
    WN_CHARS = 0, // one byte per cell: characters only
    WN_CELLS = 1, // two bytes per cell: character and attribute
};
enum {
    WN_RGN_AREA = -6,     // the whole working area
    WN_RGN_COLUMN = -5,   // the cursor's column, all rows
    WN_RGN_ROW = -4,      // the cursor's row, all columns
    WN_RGN_BELOW = -3,    // all rows from the cursor's row down
    WN_RGN_COLDOWN = -2,  // the cursor's column from the cursor's row down
    WN_RGN_ROWRIGHT = -1, // the cursor's row from the cursor's column to the right
    WN_RGN_CELL = 6,      // the cursor cell
};
// Copies a region between the window and a buffer of wn_size bytes (reading characters
// ends the buffer with a zero byte). An unknown region copies nothing.
void wn_block(Window* w, int direction, int cells, int region, void* buffer);
int wn_size(Window* w, int region);
void wn_box(Window* w, int row, int col, int height, int width, const std::uint8_t* border,
            std::uint8_t attr);
// wn_line flags.
enum {
    WN_LINE_FAREND = 0x01, // the point is the far end: the line runs up or left from it
    WN_LINE_VERT = 0x02,   // vertical line
    WN_LINE_JOIN = 0x04,   // join with existing lines (single and double sets only)
    WN_LINE_JOIN2 = 0x08,  // the same
};
void wn_line(Window* w, int row, int col, int length, const std::uint8_t* border, std::uint8_t attr,
             int line_flags);
// Normalises the window cursor: the column carries into the row, negatives become 0, and a
// row at or past the height gives (height, 0). Returns 1 when the cursor is below the window.
int wn_normalise(Window* w);
void wn_cursor(Window* w, int row, int col);
int wn_follow(Window* w);
void wn_refresh(Window* w, int first_row, int first_col, int last_row, int last_col);
