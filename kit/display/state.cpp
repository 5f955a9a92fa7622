// The display layer's state in one record. The kit's public names (vid_screen, wn0,
// kb_last_key, ...) refer into it, so the reset puts everything back with one assignment and a
// new global of this layer is reset by being added here.
#include <cstdint>

#include "kit/display/kit.h"
#include "kit/display/video.h"
#include "kit/display/window.h"
#include "kit/display/window_impl.h"

namespace {

// Gives the layer's variables their start values as member initializers and exposes them to other
// code through global references. The references are bound once and the record never moves, so
// after vid_test_reset assigns a fresh DisplayState the same names and addresses show the start
// values again. A new variable needs both a member with its initializer and a reference below.
struct DisplayState {
    plat::Backend backend = plat::Backend::lines;

    Screen vid_screen = {{'S', 'C'}, 0, 0, 0, 0, nullptr};
    std::int16_t vid_mode_value = -1;
    std::int16_t vid_adapter = 0;
    std::uint8_t vid_snow = 0;
    std::int16_t vid_shadow = 0;
    std::int16_t vid_page_size = 0;
    std::int16_t vid_cursor_on = 0;
    std::uint8_t vid_enhanced_kb = 0;
    std::int16_t vid_attr_map_on = 1;
    std::uint8_t vid_attr_map[256] = {};
    std::int16_t ch_national_on = 0;
    // Indexed by the full character code: [c][0] is the other-case code and [c][1] the class bits.
    // The ch_ functions consult it only from 80h on and while ch_national_on is set.
    std::uint8_t ch_national[256][2] = {};
    // Written by kb_getkey, which stores -1 for Ctrl-Break; kb_peek leaves it alone.
    std::int16_t kb_last_key = 0;
    KbBreakCallback kb_break_callback = nullptr;
    std::uint8_t vid_options[2] = {0x00, 0x10};
    Tone snd_message_tone = {30, 500};
    Tone snd_error_tone = {10, 100};
    // Zeros mean silence if passed to snd_tone, which returns for values below 1; -1 would give
    // the plain beep.
    Tone snd_attention_tone = {0, 0};

    std::uint8_t wn_sb_chars[7] = {0x18, 0x19, 0x1B, 0x1A, 0x00, 0xB0, 0x20};
    std::int16_t kit_tab_width = 8;
    Window wn0{};
    Window wn_template{};
    Window wn_clearwin{};
    Window wn_prompt{};
    Window wn_choice{};
    Window wn_dataform{};
    Window wn_menu{};
    Window wn_message{};
};

// constinit has the compiler reject an initializer that needs run-time code, so the state is ready
// before any static constructor in another file uses it.
constinit DisplayState state;

} // namespace

plat::Backend& kit_backend = state.backend;

Screen& vid_screen = state.vid_screen;
std::int16_t& vid_mode_value = state.vid_mode_value;
std::int16_t& vid_adapter = state.vid_adapter;
std::uint8_t& vid_snow = state.vid_snow;
std::int16_t& vid_shadow = state.vid_shadow;
std::int16_t& vid_page_size = state.vid_page_size;
std::int16_t& vid_cursor_on = state.vid_cursor_on;
std::uint8_t& vid_enhanced_kb = state.vid_enhanced_kb;
std::int16_t& vid_attr_map_on = state.vid_attr_map_on;
// A reference to the array, not a pointer, so sizeof and range loops still see 256 entries.
std::uint8_t (&vid_attr_map)[256] = state.vid_attr_map;
std::int16_t& ch_national_on = state.ch_national_on;
std::uint8_t (&ch_national)[256][2] = state.ch_national;
std::int16_t& kb_last_key = state.kb_last_key;
KbBreakCallback& kb_break_callback = state.kb_break_callback;
std::uint8_t (&vid_options)[2] = state.vid_options;
Tone& snd_message_tone = state.snd_message_tone;
Tone& snd_error_tone = state.snd_error_tone;
Tone& snd_attention_tone = state.snd_attention_tone;

std::uint8_t (&wn_sb_chars)[7] = state.wn_sb_chars;
std::int16_t& kit_tab_width = state.kit_tab_width;
Window& wn0 = state.wn0;
Window& wn_template = state.wn_template;
Window& wn_clearwin = state.wn_clearwin;
Window& wn_prompt = state.wn_prompt;
Window& wn_choice = state.wn_choice;
Window& wn_dataform = state.wn_dataform;
Window& wn_menu = state.wn_menu;
Window& wn_message = state.wn_message;

void vid_test_reset() {
    // Has to precede the assignment, which overwrites the Window records.
    wn_detail::free_kit_windows();
    state = DisplayState{};
}
