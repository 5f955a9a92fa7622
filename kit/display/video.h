// Low-level video, cursor, keyboard, character classes, tones and delays.
#pragma once

#include <cstdint>

// Screen record: the physical screen (kind 0) or a virtual screen in memory (kind 8).
struct Screen {
    char tag[2];       // "SC"
    std::int16_t kind; // 0 video buffer, 8 memory; added to a cell-operation code
    std::int16_t rows;
    std::int16_t cols;
    std::uint8_t fill_attr; // attribute where a removed window uncovers the screen
    std::uint8_t* buffer;   // rows * cols cells: character byte, attribute byte
};

// The display layer's state (kit/display/state.cpp): the public names refer into one record
// that vid_test_reset puts back whole.
extern Screen& vid_screen; // the physical screen

// Display state.
extern std::int16_t& vid_mode_value; // BIOS mode at start-up (-1 before vid_init)
extern std::int16_t& vid_adapter;    // 1 mono, 2 CGA, 4 EGA, 8 PGA, 16 VGA, 32 MCGA
extern std::uint8_t& vid_snow;       // retrace wait around video-buffer accesses (inert here)
extern std::int16_t& vid_shadow;     // shadow buffer reporting (inert here)
extern std::int16_t& vid_page_size;
extern std::int16_t& vid_cursor_on; // 1 when the last cursor position lies on the screen
extern std::uint8_t& vid_enhanced_kb;
extern std::int16_t& vid_attr_map_on; // 1 = translate logical attributes through the map
extern std::uint8_t (&vid_attr_map)[256];
extern std::int16_t& ch_national_on;        // national table for 80h-FFh (0 in this system)
extern std::uint8_t (&ch_national)[256][2]; // partner letter, class bits
extern std::int16_t& kb_last_key;
using KbBreakCallback = void (*)();
extern KbBreakCallback& kb_break_callback;
extern std::uint8_t (&vid_options)[2]; // start-up options: 00h, 10h
struct Tone {
    std::int16_t duration;
    std::int16_t freq;
};
extern Tone& snd_message_tone;   // 30, 500
extern Tone& snd_error_tone;     // 10, 100
extern Tone& snd_attention_tone; // 0, 0

// Default attribute table: (mono, colour) per logical attribute 0-41.
extern const std::uint8_t vid_default_attrs[42][2];

int vid_init(); // display start-up; also builds the standard windows (returns 1)
int vid_mode(); // 3 (colour text), 7 with TW_MONO=1
// The one routine that moves cells; see the operation codes 0-23.
void vid_cells(const void* src, void* dst, int count, int op, std::uint8_t attr,
               const std::uint8_t* table);
void vid_update(int first_row, int first_col, int last_row, int last_col);
// Makes the visible screen equal the video buffer (the terminal backend draws changed cells).
void vid_flush();

void cur_set(int row, int col);
void cur_get(int* row, int* col);
void cur_shape(int type);

int kb_getkey(); // flushes the screen, waits; -1 for Ctrl-Break (after the callback)
int kb_peek();   // the waiting key, 0 when none

int ch_lower(int c);
int ch_upper(int c);
bool ch_isalpha(int c);
bool ch_isdigit(int c);
bool ch_isspace(int c);
bool ch_isprint(int c);

void snd_tone(int duration, int freq);
int tm_delay(std::int32_t hundredths); // returns 1
std::uint32_t sys_ticks();

// The display layer's state reset (display_install registers it with kit_test_reset): every
// display global back to its initial value, the kit windows' buffers freed.
void vid_test_reset();
