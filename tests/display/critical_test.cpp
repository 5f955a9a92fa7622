// The critical-error box: layout, keys, restoring the screen, and the hook without a box.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "kit/display/critical.h"
#include "kit/display/kit.h"
#include "kit/display/video.h"
#include "kit/platform/crit.h"
#include "kit/platform/display.h"
#include "kit/platform/fault.h"
#include "kit/platform/files.h"

namespace {

// Both have background 1 and differ in the foreground, 7 against Fh, so a cell drawn with the
// wrong one of the two is noticed.
constexpr std::uint8_t BOX_ATTR = 0x17, KEY_ATTR = 0x1F;

// Keys for the box, and what the screen looked like when it asked for the first one.
std::vector<int> script;
// Index of the next unread key. After a call it equals the number of scripted keys the box
// consumed, which tests compare with the script's length.
std::size_t next_key = 0;
// Counts requests, including those beyond the end of the script. Zero after a call means the box
// never asked.
int keys_read = 0;
std::vector<std::string> shown_chars; // cp437 bytes of every row at the first key
std::vector<std::vector<std::uint8_t>> shown_attrs;
int shown_cursor_row = 0;

// Key source given to the box. The first request is the moment to capture the screen: the box is
// drawn and waiting, and by the time the hook returns the covered text is back. The capture reads
// the headless display, so it shows what was really put out, not just what the buffer holds.
int scripted_key() {
    // The capture depends on keys_read being zeroed before each call; otherwise the tests would
    // look at the box of an earlier call.
    if (keys_read++ == 0) {
        shown_chars.clear();
        shown_attrs.clear();
        for (int r = 0; r < vid_screen.rows; ++r) {
            std::string row;
            std::vector<std::uint8_t> attrs;
            for (int c = 0; c < vid_screen.cols; ++c) {
                row += static_cast<char>(plat::headless_char(r, c));
                attrs.push_back(plat::headless_attr(r, c));
            }
            shown_chars.push_back(row);
            shown_attrs.push_back(attrs);
        }
        int col = 0;
        plat::display_get_cursor(&shown_cursor_row, &col);
    }
    // ADD_FAILURE records the failure but does not leave the function, so a key must still be
    // returned or the box would wait forever.
    if (next_key >= script.size()) {
        ADD_FAILURE() << "the box asked for more keys than scripted";
        return 'A'; // always offered: ends the wait
    }
    return script[next_key++];
}

// 13 rows of the box as the operator must see them: frame, and texts at their columns.
struct Text {
    // Counted from the top left corner of the box, with the frame as row 0 and column 0.
    int row, col;
    const char* text;
};
// Builds a blank framed box of 13 rows by 42 columns and overlays the texts. Each text replaces as
// many characters as it has, so a row keeps its width as long as the text fits. For example {2,
// 17, "Warning"} fills columns 17 to 23 of row 2.
std::vector<std::string> expected_box(std::initializer_list<Text> texts) {
    std::vector<std::string> rows(13, "\xB3" + std::string(40, ' ') + "\xB3");
    rows[0] = "\xDA" + std::string(40, '\xC4') + "\xBF";
    rows[12] = "\xC0" + std::string(40, '\xC4') + "\xD9";
    for (const Text& t : texts)
        rows[t.row].replace(t.col, std::strlen(t.text), t.text);
    return rows;
}

class CritBox : public ::testing::Test {
  protected:
    void SetUp() override {
        kit_test_start(25, 80);
        // Something to cover: a pattern the box must give back.
        for (int i = 0; i < 25 * 80; ++i) {
            // Characters run from '0' to 'Z' with period 43 and attributes from 0 to 250 with
            // period 251. Neither period divides the row length of 80, so cells given back one row
            // or column off would not match.
            vid_screen.buffer[2 * i] = static_cast<std::uint8_t>('0' + i % 43);
            vid_screen.buffer[2 * i + 1] = static_cast<std::uint8_t>(i % 251);
        }
        before.assign(vid_screen.buffer, vid_screen.buffer + 25 * 80 * 2);
        cur_set(3, 7);
        // Tests that start the kit again with another screen size repeat this call and the next
        // one.
        ce_install(BOX_ATTR, KEY_ATTR);
        ce_set_key_source(scripted_key);
        script.clear();
        next_key = 0;
        keys_read = 0;
        shown_chars.clear();
    }
    void TearDown() override { kit_test_reset(); }

    // Calls the installed hook directly, without going through a file call. The script position
    // and the request count start afresh, so one test can ask several times.
    plat::CritAction ask(const plat::CritError& e, std::vector<int> keys) {
        script = std::move(keys);
        next_key = 0;
        keys_read = 0;
        return plat::crit_hook()(e);
    }

    // The box as it stood, cut out of the screen captured at the first key.
    std::vector<std::string> box_rows(int top = 6, int left = 19) const {
        // The default corner is that of a centred box on 25 by 80: (25 - 13) / 2 = 6 and (80 - 42)
        // / 2 = 19. If the box asked for no key there is no capture, and at() throws.
        std::vector<std::string> rows;
        for (int r = 0; r < 13; ++r)
            rows.push_back(shown_chars.at(top + r).substr(left, 42));
        return rows;
    }

    void expect_restored() const {
        std::vector<std::uint8_t> now(vid_screen.buffer, vid_screen.buffer + 25 * 80 * 2);
        EXPECT_EQ(now, before);
        // Starting from -1 keeps a cursor that was never reported from passing as restored.
        int row = -1, col = -1;
        plat::display_get_cursor(&row, &col);
        EXPECT_EQ(row, 3);
        EXPECT_EQ(col, 7);
    }

    std::vector<std::uint8_t> before;
};

// Leaves the remaining fields at their defaults. Drives count from 0 for A:, and areas 0 to 3
// appear in the box as system files, file allocation table, directory and data area.
plat::CritError disk_error(int code, bool writing, int drive, int area) {
    plat::CritError e;
    e.code = code;
    e.writing = writing;
    e.drive = drive;
    e.area = area;
    return e;
}

TEST_F(CritBox, WriteProtectedDataAreaOfDriveA) {
    EXPECT_EQ(ask(disk_error(0, true, 0, 3), {'T'}), plat::CritAction::retry);
    EXPECT_EQ(box_rows(), expected_box({{2, 17, "Warning"},
                                        {4, 11, "Write protected disk"},
                                        {6, 8, "Writing drive A: data area"},
                                        {8, 10, "Try again"},
                                        {9, 10, "Abort and return to DOS"},
                                        {10, 10, "Return to Quillmark"}}));
    for (int r = 0; r < 13; ++r)
        for (int c = 0; c < 42; ++c) {
            // The highlighted cells are the first letters of the three choices: column 10 of rows
            // 8 to 10. All other cells, the frame included, have the plain attribute.
            bool key = (r >= 8 && r <= 10) && c == 10;
            EXPECT_EQ(shown_attrs[6 + r][19 + c], key ? KEY_ATTR : BOX_ATTR) << r << "," << c;
        }
    // Outside the box nothing changed, and the cursor was off the screen.
    for (int i : {5 * 80 + 30, 6 * 80 + 18, 6 * 80 + 61, 19 * 80 + 40})
        EXPECT_EQ(static_cast<std::uint8_t>(shown_chars[i / 80][i % 80]), before[2 * i]) << i;
    EXPECT_GE(shown_cursor_row, 25);
    EXPECT_EQ(crit_flag, 0);
    expect_restored();
}

TEST_F(CritBox, TitlesTextsAndPlaceLines) {
    struct Case {
        plat::CritError e;
        const char* title;
        const char* text;
        const char* place;
    };
    plat::CritError prn;
    prn.code = 9;
    prn.device = true;
    prn.char_device = true;
    // The name is padded with blanks to eight characters as in a DOS device header; the box must
    // drop them and show "PRN:".
    std::strcpy(prn.device_name, "PRN     ");
    plat::CritError clock;
    clock.code = 2;
    clock.device = true;
    clock.char_device = true;
    std::strcpy(clock.device_name, "CLOCK$");
    plat::CritError fat;
    fat.code = 8;
    fat.device = true;
    // A device error that is not from a character device gets the fixed line "File allocation
    // table", with neither direction nor drive letter.
    fat.char_device = false;
    // Code 15 and the -1 in the table lie on either side of the known codes and must both give
    // "Unknown error".
    plat::CritError unknown = disk_error(15, false, 2, 0);
    // Codes 0, 2 and 9 carry the title "Warning"; the other codes here, unknown ones included,
    // carry "Critical Error".
    const Case cases[] = {
        {prn, "Warning", "Printer out of paper", "Device PRN:"},
        {clock, "Warning", "Drive not ready", "Device CLOCK$:"},
        {fat, "Critical Error", "Sector not found", "File allocation table"},
        {disk_error(11, false, 2, 1), "Critical Error", "Read fault",
         "Reading drive C: file allocation table"},
        {disk_error(12, false, 25, 0), "Critical Error", "General failure",
         "Reading drive Z: system files"},
        {disk_error(5, true, 1, 2), "Critical Error", "Bad drive request structure length",
         "Writing drive B: directory"},
        {unknown, "Critical Error", "Unknown error", "Reading drive C: system files"},
        {disk_error(-1, false, 2, 0), "Critical Error", "Unknown error",
         "Reading drive C: system files"},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(ask(c.e, {'a'}), plat::CritAction::abort);
        // The division rounds down, so an odd blank ends up on the right: "Drive not ready" has 15
        // characters and starts at (42 - 15) / 2 = 13.
        auto centred = [](const char* s) { return static_cast<int>(42 - std::strlen(s)) / 2; };
        EXPECT_EQ(box_rows(), expected_box({{2, centred(c.title), c.title},
                                            {4, centred(c.text), c.text},
                                            {6, centred(c.place), c.place},
                                            {8, 10, "Try again"},
                                            {9, 10, "Abort and return to DOS"},
                                            {10, 10, "Return to Quillmark"}}))
            << c.text << " / " << c.place;
        expect_restored();
    }
}

TEST_F(CritBox, RetryNotOfferedIgnoresTAndLeavesItsRowBlank) {
    plat::CritError e = disk_error(2, false, 0, 3);
    e.retry_allowed = false;
    // Return (13), Escape (27), the empty key and an extended key choose nothing, so there is no
    // default answer. T in either case is ignored here because retry is not offered.
    EXPECT_EQ(ask(e, {'T', 't', 'x', -59, 0, 13, 27, 'r'}), plat::CritAction::fail);
    EXPECT_EQ(next_key, 8u); // every key before 'r' was read and ignored
    EXPECT_EQ(box_rows(), expected_box({{2, 17, "Warning"},
                                        {4, 13, "Drive not ready"},
                                        {6, 8, "Reading drive A: data area"},
                                        {9, 10, "Abort and return to DOS"},
                                        {10, 10, "Return to Quillmark"}}));
    // The cell that would hold the T of "Try again" must not keep its highlight when the row is
    // blank.
    EXPECT_EQ(shown_attrs[6 + 8][19 + 10], BOX_ATTR);
    EXPECT_EQ(shown_attrs[6 + 9][19 + 10], KEY_ATTR);
    EXPECT_EQ(crit_flag, 1);
    expect_restored();
}

TEST_F(CritBox, KeysChooseAndReturnSetsTheFlagUntilDosReset) {
    struct Case {
        std::vector<int> keys;
        plat::CritAction action;
        int flag;
    };
    const Case cases[] = {
        {{'t'}, plat::CritAction::retry, 0}, {{'T'}, plat::CritAction::retry, 0},
        {{'A'}, plat::CritAction::abort, 0}, {{'x', 'a'}, plat::CritAction::abort, 0},
        {{'R'}, plat::CritAction::fail, 1},  {{-72, ' ', 'r'}, plat::CritAction::fail, 1},
    };
    for (const Case& c : cases) {
        // The flag stays set after a fail, so it is cleared before each case; otherwise the result
        // would depend on the order of the table.
        dos_reset();
        EXPECT_EQ(ask(disk_error(10, true, 2, 3), c.keys), c.action);
        // The box must stop at the key that decides and must have read the ignored ones before it.
        EXPECT_EQ(next_key, c.keys.size());
        EXPECT_EQ(crit_flag, c.flag);
        expect_restored();
    }
    dos_reset();
    EXPECT_EQ(crit_flag, 0);
}

TEST_F(CritBox, CentredOnATallerWiderScreen) {
    kit_test_start(50, 132);
    ce_install(BOX_ATTR, KEY_ATTR);
    ce_set_key_source(scripted_key);
    ask(disk_error(0, true, 0, 3), {'A'});
    // On this screen the corner is row 18, column 45. Comparing the title row is enough to show
    // the position, as a box placed elsewhere would not line up.
    EXPECT_EQ(box_rows((50 - 13) / 2, (132 - 42) / 2)[2], expected_box({{2, 17, "Warning"}})[2]);
}

TEST_F(CritBox, ScreenTooSmallFailsWithoutABox) {
    // Twelve rows cannot hold the 13 rows of the box, so the operator cannot be asked and the call
    // has to fail by itself.
    kit_test_start(12, 80);
    ce_install(BOX_ATTR, KEY_ATTR);
    ce_set_key_source(scripted_key);
    std::vector<std::uint8_t> was(vid_screen.buffer, vid_screen.buffer + 12 * 80 * 2);
    // With an empty script, a request for a key would fail the test as well.
    EXPECT_EQ(ask(disk_error(0, true, 0, 3), {}), plat::CritAction::fail);
    EXPECT_EQ(keys_read, 0);
    EXPECT_EQ(crit_flag, 1);
    EXPECT_EQ(std::vector<std::uint8_t>(vid_screen.buffer, vid_screen.buffer + 12 * 80 * 2), was);
}

TEST_F(CritBox, AfterKitCloseTheCallFailsWithoutTouchingTheOldScreen) {
    kit_close();
    // The hook must still be callable after the kit is closed, since ask() fetches and calls it
    // without a check.
    EXPECT_EQ(ask(disk_error(0, true, 0, 3), {}), plat::CritAction::fail);
    EXPECT_EQ(keys_read, 0);
    EXPECT_EQ(crit_flag, 1);
}

// A host error on a real file call reaches the box through the file services.
TEST_F(CritBox, ReadOnlyFileSystemOnAFileCall) {
    // mkdtemp writes the final name into this array, so it cannot be a pointer to a literal.
    char dir_template[] = "/tmp/twkit-crit-XXXXXX";
    ASSERT_NE(mkdtemp(dir_template), nullptr);
    std::string path = std::string(dir_template) + "/OUT.TXT";
    plat::FaultScope faults;
    struct Case {
        std::vector<int> keys;
        int result; // DOS error of dos_open
        int flag;
    };
    // With 't' the open is tried again and succeeds, giving 0. With 'r' the caller gets 19, the
    // DOS error for a write-protected disk, and the flag is set.
    for (const Case& c : {Case{{'t'}, 0, 0}, Case{{'r'}, 19, 1}}) {
        dos_reset();
        plat::fault_set(plat::FileOp::open, 1, EROFS);
        script = c.keys;
        next_key = 0;
        keys_read = 0;
        plat::DosFile* f = nullptr;
        EXPECT_EQ(plat::dos_open(path.c_str(), plat::OpenMode::write, &f), c.result);
        // One request in both cases: the injected error strikes the first open and not the retried
        // one.
        EXPECT_EQ(keys_read, 1);
        EXPECT_EQ(crit_flag, c.flag);
        EXPECT_EQ(box_rows()[4], expected_box({{4, 11, "Write protected disk"}})[4]);
        plat::dos_close(f);
        expect_restored();
    }
    std::filesystem::remove_all(dir_template);
}

// Nothing installs the box here, so the answer comes from the hook that kit_test_start leaves in
// place.
TEST(CritDefault, WithoutTheBoxTheCallFailsAndSetsTheFlag) {
    kit_test_start();
    EXPECT_EQ(plat::crit_ask(disk_error(0, true, 0, 3)), plat::CritAction::fail);
    EXPECT_EQ(crit_flag, 1);
    dos_reset();
    EXPECT_EQ(crit_flag, 0);
    kit_test_reset();
    EXPECT_EQ(plat::crit_hook(), nullptr);
}

TEST(CritDefault, RemoveRestoresThePreviousHook) {
    kit_test_start();
    plat::CritHook before = plat::crit_hook();
    ce_install(1, 3);
    EXPECT_NE(plat::crit_hook(), before);
    // The second install must not record the box's own hook as the previous one; otherwise the
    // single ce_remove below would put the box back.
    ce_install(2, 4); // refreshes only
    ce_remove();
    EXPECT_EQ(plat::crit_hook(), before);
    kit_test_reset();
}

} // namespace
