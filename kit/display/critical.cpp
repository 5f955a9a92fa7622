// The critical-error box: asks the operator what to do about a failing disk or device call.
// It touches only the display (cells, cursor, keys) and its own data, as the handler that
// runs inside DOS's interrupt did.
#include "kit/display/critical.h"

#include <cstring>

#include "kit/display/video.h"
#include "kit/platform/crit.h"
#include "kit/platform/display.h"

namespace {

// Installing records the screen's size, buffer and the box's centred position, then puts box_hook
// in the platform's hook slot. On a failing call the hook composes the box as plain characters in
// tmpl, copies the cells beneath it to save_area, paints, and waits for an offered key. It then
// puts cells and cursor back and turns the choice into retry, abort or fail. tmpl and save_area
// are shared statics, so the hook must not be entered again while a box is up.
constexpr int BOX_ROWS = 13, BOX_COLS = 42;
constexpr int CHOICE_COL = 10, CHOICE_ROW = 8; // rows 8, 9, 10
constexpr int CHOICES = 3;
constexpr int HOST_DOS_MAJOR = 5;

const char* const ERROR_TEXTS[] = {
    "Write protected disk", "Unknown unit",       "Drive not ready",
    "Unknown command",      "Data error (CRC)",   "Bad drive request structure length",
    "Seek error",           "Unknown media type", "Sector not found",
    "Printer out of paper", "Write fault",        "Read fault",
    "General failure",
};
// 13 texts, so codes 0 to 12 index the table and box_hook gives any other code UNKNOWN_ERROR.
constexpr int ERROR_COUNT = sizeof ERROR_TEXTS / sizeof ERROR_TEXTS[0];
const char* const UNKNOWN_ERROR = "Unknown error";
const char* const AREAS[] = {"system files", "file allocation table", "directory", "data area"};
const char* const CHOICE_TEXTS[CHOICES] = {"Try again", "Abort and return to DOS",
                                           "Return to Quillmark"};
// Choice i owns the pair at 2*i and 2*i+1: choice 1 matches 'A' at 2 or 'a' at 3. The order must
// stay that of CHOICE_TEXTS and of the switch in box_hook.
const char KEYS[] = "TtAaRr";

// Handler state, fixed at install time.
struct BoxState {
    bool installed = false;
    plat::CritHook previous = nullptr;
    int dos_major = HOST_DOS_MAJOR;
    int rows = 0, cols = 0;
    // Also compared with the display's current buffer, to notice that the screen was replaced
    // since the install.
    std::uint8_t* video = nullptr;
    int top = 0, left = 0;
    std::uint8_t box_attr = 0, key_attr = 0;
};
BoxState box;
int (*key_source)() = nullptr;

std::uint8_t tmpl[BOX_ROWS][BOX_COLS];
std::uint8_t save_area[BOX_ROWS * BOX_COLS * 2];

// Rewrites every cell, so texts of an earlier error do not linger in the static template.
void frame_template() {
    for (int r = 0; r < BOX_ROWS; ++r) {
        std::uint8_t fill = (r == 0 || r == BOX_ROWS - 1) ? 0xC4 : ' ';
        std::memset(tmpl[r], fill, BOX_COLS);
        tmpl[r][0] = r == 0 ? 0xDA : r == BOX_ROWS - 1 ? 0xC0 : 0xB3;
        tmpl[r][BOX_COLS - 1] = r == 0 ? 0xBF : r == BOX_ROWS - 1 ? 0xD9 : 0xB3;
    }
}

// Keeps text off the border: it starts at column 1 at the earliest and is cut after column 40.
void put_at(int row, int col, const char* text, int len) {
    if (col < 1) col = 1;
    for (int i = 0; i < len && col + i < BOX_COLS - 1; ++i)
        tmpl[row][col + i] = static_cast<std::uint8_t>(text[i]);
}

void put_centred(int row, const char* text, int len) {
    // "Warning" has 7 characters: (42 - 7) / 2 = 17, so it fills columns 17 to 23.
    put_at(row, (BOX_COLS - len) / 2, text, len);
}

void put_centred(int row, const char* text) {
    put_centred(row, text, static_cast<int>(std::strlen(text)));
}

// Row 6: where the error happened.
void place_line(const plat::CritError& e) {
    // Never terminated by a null; len travels with it to put_centred.
    char line[BOX_COLS + 1];
    int len = 0;
    auto add = [&](const char* s) {
        while (*s && len < BOX_COLS)
            line[len++] = *s++;
    };
    if (!e.device) {
        add(e.writing ? "Writing" : "Reading");
        add(" drive ");
        char drive[3] = {static_cast<char>('A' + e.drive), ':', 0};
        add(drive);
        add(" ");
        add(AREAS[e.area & 3]);
    } else if (!e.char_device) {
        add("File allocation table");
    } else {
        add("Device ");
        // The name may fill all 8 characters without a terminator, or end early at a null or
        // blank. "Device " plus 8 is 15 characters, so line needs no bound check here.
        for (int i = 0; i < 8 && e.device_name[i] && e.device_name[i] != ' '; ++i)
            line[len++] = e.device_name[i];
        add(":");
    }
    put_centred(6, line, len);
}

// Two bytes per cell. On 25 by 80 the box starts at row 6, column 19, so its cell (8, 10) lies at
// (14 * 80 + 29) * 2 = 2298.
std::uint8_t* screen_cell(int row, int col) {
    return box.video + (static_cast<std::size_t>(box.top + row) * box.cols + box.left + col) * 2;
}

plat::CritAction box_hook(const plat::CritError& e) {
    // No room for the box, or the screen it was installed on is gone (after kit_close): the
    // call fails as after "Return".
    if (!box.video || box.rows < BOX_ROWS || box.cols < BOX_COLS || !plat::display_is_open() ||
        plat::display_buffer() != box.video) {
        crit_flag = 1;
        return plat::CritAction::fail;
    }
    frame_template();
    bool warning = e.code == plat::CRIT_WRITE_PROTECT || e.code == plat::CRIT_NOT_READY ||
                   e.code == plat::CRIT_PAPER_OUT;
    put_centred(2, warning ? "Warning" : "Critical Error");
    put_centred(4, e.code >= 0 && e.code < ERROR_COUNT ? ERROR_TEXTS[e.code] : UNKNOWN_ERROR);
    place_line(e);

    // The host reports whether a retry makes sense; without it the box behaves as on DOS 3
    // with the retry bit clear.
    int dos_major = e.retry_allowed ? box.dos_major : 3;
    bool offered[CHOICES] = {dos_major != 3 || e.retry_allowed, true, true};
    for (int i = 0; i < CHOICES; ++i)
        if (offered[i])
            put_at(CHOICE_ROW + i, CHOICE_COL, CHOICE_TEXTS[i],
                   static_cast<int>(std::strlen(CHOICE_TEXTS[i])));

    int cur_row = 0, cur_col = 0;
    plat::display_get_cursor(&cur_row, &cur_col);
    plat::display_set_cursor(box.rows, 0); // below the last row: hidden

    // Must come before the paint, which overwrites these cells. A row takes 84 bytes, so row 2 is
    // kept from byte 168.
    for (int r = 0; r < BOX_ROWS; ++r)
        vid_cells(screen_cell(r, 0), save_area + r * BOX_COLS * 2, BOX_COLS, 8, 0, nullptr);
    for (int r = 0; r < BOX_ROWS; ++r)
        vid_cells(tmpl[r], screen_cell(r, 0), BOX_COLS, 2, box.box_attr, nullptr);
    // Recolours one cell per offered choice: the first letter, which is also its key.
    for (int i = 0; i < CHOICES; ++i)
        if (offered[i])
            vid_cells(nullptr, screen_cell(CHOICE_ROW + i, CHOICE_COL), 1, 4, box.key_attr,
                      nullptr);
    plat::display_flush();

    int choice = -1;
    // Other keys are dropped without a sign. The loop can always be left, since the last two
    // choices are always offered.
    while (choice < 0) {
        int key = key_source ? key_source() : plat::display_getkey();
        for (int i = 0; i < CHOICES; ++i)
            if (offered[i] && (key == KEYS[2 * i] || key == KEYS[2 * i + 1])) choice = i;
    }

    for (int r = 0; r < BOX_ROWS; ++r)
        vid_cells(save_area + r * BOX_COLS * 2, screen_cell(r, 0), BOX_COLS, 1, 0, nullptr);
    plat::display_set_cursor(cur_row, cur_col);
    plat::display_flush();

    switch (choice) {
    case 0:
        return plat::CritAction::retry;
    case 1:
        return plat::CritAction::abort;
    default:
        crit_flag = 1;
        return plat::CritAction::fail;
    }
}

} // namespace

// Takes its measures from vid_screen, so the video start-up must have run. A repeated call
// refreshes size and colours but leaves the hook alone: saving it again would make box_hook its
// own predecessor, and ce_remove could not restore the earlier one.
void ce_install(std::uint8_t box_attr, std::uint8_t key_attr) {
    box.dos_major = HOST_DOS_MAJOR;
    box.rows = vid_screen.rows;
    box.cols = vid_screen.cols;
    box.video = vid_screen.buffer;
    box.top = (box.rows - BOX_ROWS) / 2;
    box.left = (box.cols - BOX_COLS) / 2;
    box.box_attr = box_attr;
    box.key_attr = key_attr;
    if (!box.installed) {
        box.installed = true;
        box.previous = plat::crit_hook();
        plat::crit_set_hook(box_hook);
    }
}

void ce_remove() {
    if (!box.installed) return;
    box.installed = false;
    plat::crit_set_hook(box.previous);
    box.previous = nullptr;
}

void ce_set_key_source(int (*source)()) {
    key_source = source;
}

// Removal comes first because it needs box.previous, which the assignment clears. key_source lives
// outside BoxState and is cleared separately.
void ce_test_reset() {
    ce_remove();
    key_source = nullptr;
    box = BoxState{};
}
