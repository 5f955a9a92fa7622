/*
 * Runs the converter as a full-screen program: it sets up the kit, opens the dialog library and
 * hands control to a menu, whose entries call back into routines bound by name. The library dialog
 * builds a list of candidates, takes a typed name or a set of checked rows, converts them one by
 * one and starts over with a fresh list. Errors travel in VAL_ERR and TW_ERR until cv_check is
 * called, so each path that sets one must reach a check. The list, the name buffer and the
 * attribute table are shared by the dialog, its key handlers and the conversion run.
 */
#include "libconv/screen.h"

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "kit/dialogs/dialogs.h"
#include "kit/display/critical.h"
#include "kit/display/kit.h"
#include "kit/display/video.h"
#include "kit/display/window.h"
#include "kit/forms/field.h"
#include "kit/forms/form.h"
#include "kit/forms/list.h"
#include "kit/forms/list_keys.h"
#include "kit/forms/menu.h"
#include "kit/forms/textfield.h"
#include "kit/library/library.h"
#include "kit/memfile/memfile.h"
#include "kit/platform/display.h"
#include "kit/platform/files.h"
#include "kit/platform/keys.h"
#include "kit/platform/terminal/terminal.h"
#include "libconv/convert.h"
#include "libconv/driver.h"
#include "libconv/errcheck.h"
#include "libconv/liblist.h"
#include "libconv/names.h"

namespace {

namespace key = plat::key;

constexpr char kDialogFile[] = "libconv.twd";
// Extended keys are negative, so they cannot be confused with character codes; cl_letter relies on
// this when it takes only codes from 1 to 255.
constexpr int kKeyF2 = -60, kKeyF10 = -68, kKeyAltA = -30, kKeyAltU = -22;
constexpr int kKeyEsc = 27, kKeyEnter = 13;
constexpr std::uint8_t kLineAttr = 7; // the progress line and the failure window
constexpr std::uint8_t kListOptions = LS_SEARCH | LS_LETTER_MOVES | LS_MOVE_ON;
// Text fields of the dialogs: one line of this many characters, so that long paths fit.
constexpr std::size_t kLineWidth = 1023;

// ---- Converter state -----------------------------------------------------------------------
LbHandle* g_dialogs = nullptr;  // the open libconv.twd
std::string g_dialog_path;      // its path as given to dl_open
// Windows keep a pointer to this table, so it must outlive them all; refilling it changes the map
// of every window that points here.
std::uint8_t g_attrs[256] = {}; // its attribute table, the kit windows' map
std::uint8_t g_keep = 1;        // keep the old library as ".old" (field save_file)
// Built and reused by cv_list_build, shown by the list object of lib_name, and freed when the
// library dialog ends.
MemFile* g_list = nullptr;      // the library list of the library dialog
char g_lib_name[kLineWidth + 1] = {};
KeyHandler g_f2_before = nullptr; // the one-line text fields' F2 before "_bflibname"

// ---- Messages --------------------------------------------------------------------------------
// The form engine's text for VAL_ERR: the converter's message with its detail.
const char* message_text(int val_err) {
    // Static, because the caller gets a pointer into it: the text stays valid until the next call.
    // The detail is cleared after use so that it is not added to a later message.
    static std::string text;
    text = cv_msgtext(val_err);
    text += cv_detail;
    cv_detail.clear();
    return text.c_str();
}

// The message number the form engine shows for a kit error.
int kit_error_message(int tw_err) {
    // A result of 0 means the converter has no message of its own; an error 40 without one is then
    // shown with the detail "TW_ERR = 40".
    if (const int m = cv_twerr_message(tw_err)) return m;
    cv_detail = "TW_ERR = " + std::to_string(tw_err);
    return CV_MSG_NO_TEXT;
}

// ---- Windows -----------------------------------------------------------------------------------
// Points the kit's standard windows at the dialog library's attribute table.
void apply_attributes() {
    if (!g_dialogs) return;
    // The node is found by path, so g_dialog_path must already hold the very path the library was
    // opened with.
    const DlNode* node = dl_node_of(g_dialog_path.c_str());
    if (!node) return;
    std::memcpy(g_attrs, node->attrs, sizeof g_attrs);
    for (Window* w : {&wn0, &wn_template, &wn_clearwin, &wn_prompt, &wn_choice, &wn_dataform,
                      &wn_menu, &wn_message})
        w->attr_map = g_attrs;
}

// A borderless window over whole screen rows, in the dialog library's colours.
Window* row_window(int top, int rows, std::uint8_t attr) {
    // The caller owns the window and gives it back through close_window. Null means it could not
    // be made or shown, and the program then carries on without it.
    Window* w = wn_def(top, 0, rows, vid_screen.cols, nullptr, attr);
    if (!w) return nullptr;
    w->attr_map = g_attrs;
    wn_margins(w, 1, 1);
    if (!wn_up(w)) {
        wn_free(w);
        return nullptr;
    }
    return w;
}

// Takes null, so callers can pass on the result of row_window untested.
void close_window(Window* w) {
    if (!w) return;
    wn_dn(w);
    wn_free(w);
}

// ---- Binding
// -------------------------------------------------------------------------------------
int r_bflibname(Form* form);
int r_eflibname(Form* form);
int r_vflibname(const char* text, const char* picture, Form* form);
int r_vfsetdir(const char* text, const char* picture, Form* form);
int r_do_convert(Form* menu);
int r_quit(Form* menu);
int r_set_drv(Form* menu);

// Ties the routine names stored in the dialog library to functions. The same table serves the menu
// and all the dialogs, and the null pair ends it.
const DlRoutine kRoutines[] = {
    dl_routine("_bflibname", r_bflibname),  dl_routine("_eflibname", r_eflibname),
    dl_routine("_vflibname", r_vflibname),  dl_routine("_vfsetdir", r_vfsetdir),
    dl_routine("do_convert", r_do_convert), dl_routine("quit", r_quit),
    dl_routine("set_drv", r_set_drv),       {nullptr, nullptr},
};

TextField* text_field(Form* form, const char* name) {
    return tf_of(fm_item(form, name));
}

std::string trimmed(const char* text) {
    std::string s = text ? text : "";
    // Only trailing blanks go. For a text of blanks alone the search gives npos, and erasing from
    // 0 leaves an empty string.
    const std::size_t last = s.find_last_not_of(' ');
    s.erase(last == std::string::npos ? 0 : last + 1);
    return s;
}

// ---- Check list --------------------------------------------------------------------------------
ListObj* as_list(Form* object) {
    // Key handlers receive a Form pointer even when the object is a list. The cast holds only for
    // real lists, so the cl_ handlers belong in list key tables alone.
    return reinterpret_cast<ListObj*>(object);
}

int bar_index(const ListObj* list) {
    // The first row in view plus the bar's row inside the window: with 10 rows scrolled off and
    // the bar on window row 3, this is list row 13.
    return list->win.org_row + list->win.cur_row;
}

// Redraws the list's rows, the highlighted one in the bar's colour.
void redraw(ListObj* list) {
    // The plain drawing comes first and the bar row is written over it; the other way round the
    // bar would lose its colour.
    ls_detail::draw(list);
    const char* row = mf_row(static_cast<std::int16_t>(bar_index(list)), ls_memfile(list));
    std::string text = row ? row : "";
    // Blanks up to the list's width carry the bar's colour to the edge, and a longer row is cut
    // there.
    text.resize(static_cast<std::size_t>(std::max<int>(list->width, 0)), ' ');
    // Writing moves the window's cursor, which is the bar's row: keep it.
    Window* w = &list->win;
    const std::int16_t row_at = w->cur_row, col_at = w->cur_col;
    wn_putsat(w, row_at, 0, list->bar_attr, 2, text.c_str());
    w->cur_row = row_at;
    w->cur_col = col_at;
}

int cl_toggle(Form* o) {
    ListObj* list = as_list(o);
    MemFile* mf = ls_memfile(list);
    // There may be no row under the bar, and then nothing changes. The bar stays where it is after
    // a toggle.
    char* row = mf_row(static_cast<std::int16_t>(bar_index(list)), mf);
    if (row) {
        const bool checked = static_cast<unsigned char>(row[0]) == CV_CHECK_MARK;
        cv_list_mark(mf, bar_index(list), !checked);
        redraw(list);
    }
    return 1;
}

int cl_accept(Form* o) {
    // The status is what ends the run; the return value is the same 1 that the handlers which keep
    // the list open give.
    as_list(o)->status = FM_EXIT;
    return 1;
}

int cl_all(Form* o) {
    cv_list_mark(ls_memfile(as_list(o)), -1, true);
    redraw(as_list(o));
    return 1;
}

int cl_none(Form* o) {
    cv_list_mark(ls_memfile(as_list(o)), -1, false);
    redraw(as_list(o));
    return 1;
}

// From the row after the bar down to the last row, the first whose name starts with the
// key's letter (both in upper case); none sounds the error tone.
int cl_letter(Form* o) {
    ListObj* list = as_list(o);
    MemFile* mf = ls_memfile(list);
    // Extended keys and 0 become -1, which skips the search and goes straight to the error tone.
    const int want = kb_last_key > 0 && kb_last_key < 256 ? ch_upper(kb_last_key) : -1;
    for (int i = bar_index(list) + 1; want >= 0 && mf && i < mf->row_count; ++i) {
        const char* row = mf_row(static_cast<std::int16_t>(i), mf);
        if (!row || !row[0]) continue;
        // Steps over the mark and the blanks after it, so a checked row for "demo.twd" is compared
        // by its D. The test above makes sure there is a first byte to step over.
        const char* p = row + 1;
        while (*p == ' ')
            ++p;
        if (*p && ch_upper(static_cast<unsigned char>(*p)) == want) {
            ls_detail::move_to(list, i);
            return 1;
        }
    }
    snd_tone(snd_error_tone.duration, snd_error_tone.freq);
    return 1;
}

// Lets the check list borrow the standard list's handler for a movement key; null when the
// standard table has none for that code.
KeyHandler list_move(int code) {
    const KeyEntry* e = key_find(code, list_key_table);
    return e ? e->handler : nullptr;
}

// ---- Library list in the field lib_name (F2) ----------------------------------------------------
int library_list(Form* form) {
    void* item = fm_current(form);
    TextField* tf = tf_of(item);
    // The field has no choice list when no library was found or the list object could not be made.
    if (!tf || !tf->ed.head.choice) {
        VAL_ERR = CV_MSG_NO_CHOICES;
        return 1;
    }
    const int result = cv_checklist_run(form, tf->ed.head.choice);
    // A result of 0 is a failure. The kit's error is turned into a message number for the form,
    // and TW_ERR is cleared once it has been taken over.
    if (result == 0) {
        VAL_ERR = static_cast<std::int16_t>(kit_error_message(TW_ERR));
        TW_ERR = 0;
        return 1;
    }
    // The field is rewritten from the marks, so a name typed earlier is replaced, and with no row
    // checked the field becomes empty.
    tf_settext(form, tf, cv_list_field_text(g_list).c_str());
    if (result == FM_EXIT && (tf->ed.head.choice->options & LS_MOVE_ON)) fm_cmd(form, FM_ONWARD);
    return 1;
}

int r_bflibname(Form*) {
    // This key table is shared by the one-line text fields, so F2 may open the library list only
    // while the cursor is in lib_name. The old handler is kept for r_eflibname to put back.
    g_f2_before = key_bind(kKeyF2, kit_keytables[KT_EDIT_LINE], library_list);
    return 1;
}

int r_eflibname(Form*) {
    // Must follow r_bflibname: run on its own it would bind F2 to the null left in g_f2_before.
    key_bind(kKeyF2, kit_keytables[KT_EDIT_LINE], g_f2_before);
    g_f2_before = nullptr;
    return 1;
}

int r_vflibname(const char* text, const char*, Form*) {
    const std::string name = trimmed(text);
    // The marker for several checked rows is no file name, so it has to pass before the name
    // check.
    if (name == CV_SELECTED) return 1;
    if (name.empty()) {
        VAL_ERR = CV_MSG_REQUIRED;
    } else {
        std::string path;
        // Only the verdict matters here, and it comes back through cv_check. The path is dropped;
        // convert_row works it out again.
        cv_check_name(name.c_str(), &path);
    }
    return cv_check();
}

// ---- Directory dialog -------------------------------------------------------------------------
bool is_separator(char c) {
    return c == '\\' || c == '/';
}

int r_vfsetdir(const char* text, const char*, Form*) {
    const std::string path = trimmed(text);
    if (path.find_first_not_of(' ') == std::string::npos) return 1;
    // The error is set in advance and cleared only at the very end, so each failing step below can
    // simply fall through to the check.
    VAL_ERR = CV_MSG_NO_PATH;
    bool passed = true;
    // A closing separator is accepted only for a root: "\" and "C:\" pass, "C:\WORK\" does not.
    if (is_separator(path.back()) && path.size() != 1 && !(path.size() == 3 && path[1] == ':'))
        passed = false;
    if (passed) {
        std::string pattern = path;
        // "C:\WORK" is probed as "C:\WORK\*.*", and a bare "C:" as "C:\*.*".
        if (!is_separator(pattern.back())) pattern += '\\';
        pattern += "*.*";
        plat::DosFind find;
        const int rc =
            plat::dos_findfirst(pattern.c_str(), plat::DOS_A_DIR | plat::DOS_A_HIDDEN, &find);
        // Only codes 3 and 21 reject the path at this stage. Other results, such as a search that
        // finds nothing, go on to the directory change, which decides.
        if (rc == 3) passed = false;
        if (rc == 21) {
            passed = false;
            dos_reset();
        }
    }
    if (passed) {
        // A bare drive such as "D:" keeps the directory already current on that drive; there is
        // nothing to change but the drive.
        const bool drive_only = path.size() == 2 && path[1] == ':';
        bool ok = drive_only || plat::dos_chdir(path.c_str()) == 0;
        if (ok && path.size() >= 2 && path[1] == ':') {
            // Drives count from 0, so "c:" and "C:" both give 2.
            const int drive = std::toupper(static_cast<unsigned char>(path[0])) - 'A';
            // The change above set that drive's directory; selecting the drive enters it.
            ok = plat::dos_setdrive(drive) == 0 && plat::dos_getdrive() == drive;
        }
        if (ok) VAL_ERR = 0;
    }
    return cv_check();
}

// Menu routine "set_drv": -999 when the dialog's form loop failed, else 0.
int r_set_drv(Form* menu) {
    mn_hide(MN_CHAIN_ALL, menu);
    std::string cwd;
    plat::dos_getcwd(&cwd);
    // One zeroed text field. The copy below takes at most kLineWidth bytes, so the last byte stays
    // as the terminator.
    std::vector<char> record(kLineWidth + 1, '\0');
    std::memcpy(record.data(), cwd.data(), std::min(cwd.size(), kLineWidth));
    // Stays 1 when the form cannot be loaded, so a missing dialog leaves the menu running and only
    // a failed form loop returns MN_FAIL.
    int status = 1;
    Form* form = dl_fmget("dF_SetDir", record.data(), record.size(), kRoutines, nullptr, g_dialogs);
    if (!form) {
        VAL_ERR = CV_MSG_NO_DIALOG;
    } else {
        status = fm_proc(form, 0);
        fm_free(form);
    }
    cv_check();
    mn_show(MN_CHAIN_ALL, menu);
    return status == 0 ? MN_FAIL : MN_STAY;
}

int r_quit(Form*) {
    return MN_CLOSE_ALL;
}

// ---- Conversion run -----------------------------------------------------------------------------
struct Run {
    CvSlots slots;
    Window* progress = nullptr;
};

// The scroll-region dialog: the value for one region, or 0 to fail the library.
int region_dialog(void*, CvRegion* region) {
    // Maps the dialog's field names to members of CvSrgnData, so the form reads its texts from the
    // region's record and leaves the answer there.
    static const DlPlace places[] = {
        {"library", offsetof(CvSrgnData, library), sizeof(CvSrgnData::library)},
        {"object", offsetof(CvSrgnData, object), sizeof(CvSrgnData::object)},
        {"region", offsetof(CvSrgnData, region), sizeof(CvSrgnData::region)},
        {"answer", offsetof(CvSrgnData, answer), sizeof(CvSrgnData::answer)},
        {nullptr, 0, 0},
    };
    static const DlBinding binding{places, nullptr};
    Form* form = dl_fmget("F_SrgnData", &region->data, sizeof region->data, kRoutines, nullptr,
                          g_dialogs, &binding);
    if (!form) {
        cv_check(); // the loader's error is replaced by the dialog's own message
        VAL_ERR = CV_MSG_NO_DIALOG;
        return 0;
    }
    int code = 0;
    // Keys typed ahead during the conversion are discarded, so they cannot answer a question the
    // user has not seen yet.
    while (plat::display_peekkey(&code))
        kb_getkey();
    KeyEntry* table = kit_keytables[KT_DATA];
    // Esc loses its handler while this dialog runs. The table belongs to the kit and is used
    // elsewhere, so the handler goes back as soon as fm_proc returns, whatever its result.
    const KeyHandler esc = key_bind(kKeyEsc, table, nullptr);
    const int status = fm_proc(form, 0);
    key_bind(kKeyEsc, table, esc);
    fm_free(form);
    // The form is already freed at this point, on success as well as on failure; the answer lives
    // in the region's record, not in the form.
    if (status == 0) {
        cv_check();
        VAL_ERR = CV_MSG_NO_DIALOG;
        return 0;
    }
    return 1;
}

// Converts the library of one list row; false when the user asks to stop.
bool convert_row(Run* run, const std::string& row) {
    const std::string name = cv_row_library(row);
    // A row without a name is skipped, not taken as a wish to stop.
    if (name.empty()) return true;
    // A typed name may lack the extension: "forms" becomes "forms.twd", and a listed "forms.twd"
    // stays as it is.
    const std::string path = cv_with_extension(name, ".twd");
    if (run->progress) wn_printf(run->progress, "\nConverting library: %-55s", path.c_str());
    CvConv conv;
    conv.slots = &run->slots;
    // The conversion calls back here for a region's value, so a dialog can open in the middle of a
    // library.
    conv.region_value = region_dialog;
    CvFileOptions options;
    options.keep = g_keep != 0;
    CvFileResult result;
    cv_convert_file(&conv, path.c_str(), options, &result);
    if (cv_check()) return true;
    std::string text = cv_message();
    // An empty member means there is no such file to tell about; the others name where a file was
    // left, which the user needs to find it again.
    if (!result.kept.empty()) text += "  The converted library is in " + result.kept;
    if (!result.backup_at.empty()) text += "  The old library is in " + result.backup_at;
    if (!result.previous_backup_at.empty())
        text += "  The previous backup is in " + result.previous_backup_at;
    // The message has been copied into text by now, so it can be finished before the window is
    // drawn.
    cv_message_done();
    // Two rows as a rule; a message that names where files were left may need more.
    const int width = std::max(vid_screen.cols - 2, 1);
    // Rounds the text up to whole rows and adds one for the key prompt. On 80 columns the width is
    // 78, so 100 characters take (100 + 77) / 78 = 2 rows, plus 1 makes 3.
    const int rows =
        std::min<int>(static_cast<int>((text.size() + width - 1) / width) + 1, vid_screen.rows);
    Window* w = row_window(vid_screen.rows - std::max(rows, 2), std::max(rows, 2), kLineAttr);
    if (w) {
        wn_printf(w, "%s", text.c_str());
        wn_printf(w, "\nPress <ESC> to quit; press any other key to skip only this library.");
    }
    // The key is read even when the window could not be shown, since it decides whether the rest
    // of the run goes on.
    const int k = kb_getkey();
    close_window(w);
    return k != kKeyEsc;
}

void conversion_run(const std::string& field_text) {
    Run run;
    cv_bind(&run.slots);
    run.progress = row_window(vid_screen.rows - 1, 1, kLineAttr);
    if (field_text == CV_SELECTED) {
        // The checked rows are copied before the first conversion, so the loop does not hold
        // pointers into the memory file while dialogs and conversions run.
        std::vector<std::string> rows;
        for (std::int16_t i = 0; g_list && i < g_list->row_count; ++i)
            if (const char* r = mf_row(i, g_list);
                r && static_cast<unsigned char>(r[0]) == CV_CHECK_MARK)
                rows.emplace_back(r);
        for (const std::string& r : rows)
            if (!convert_row(&run, r)) break;
    } else {
        // A typed name is dressed up as a checked row, because convert_row drops the first two
        // characters. An empty field gives a row without a name, and nothing is converted.
        convert_row(&run, std::string(1, static_cast<char>(CV_CHECK_MARK)) + " " + field_text);
    }
    close_window(run.progress);
}

// ---- Library dialog ---------------------------------------------------------------------------
void drop_choice(TextField* tf) {
    if (!tf || !tf->ed.head.choice) return;
    ls_free(tf->ed.head.choice);
    tf->ed.head.choice = nullptr;
}

void library_dialog() {
    const DlVar vars[] = {
        {"lib_name", g_lib_name, sizeof g_lib_name, false},
        {"save_file", &g_keep, sizeof g_keep, true},
        {nullptr, nullptr, 0, false},
    };
    const DlBinding binding{nullptr, vars};
    // The buffer is static, so a name from an earlier visit would show up again. g_keep is not
    // reset and carries the user's last setting over.
    std::memset(g_lib_name, 0, sizeof g_lib_name);
    Form* form = dl_fmget("dF_Library", nullptr, 0, kRoutines, nullptr, g_dialogs, &binding);
    TextField* tf = form ? text_field(form, "lib_name") : nullptr;
    if (!form || !tf) {
        VAL_ERR = CV_MSG_NO_DIALOG;
    } else {
        if (fm_up(form)) {
            for (;;) {
                Window* finding = row_window(wn_message.top, 1, wn_message.text_attr);
                if (finding) wn_printf(finding, "Finding old libraries ...");
                // Searched again in each round, because a conversion changes which libraries still
                // qualify. With none found the field has no list, but a name can still be typed.
                if (cv_list_build(&g_list) > 0) {
                    // wn_outer works on a copy, so the kit's standard choice window keeps its own
                    // measures.
                    Window c = wn_choice;
                    wn_outer(&c);
                    // Both edges are inclusive, hence the + 1: rows 5 to 14 make a height of 10.
                    ListObj* list = ls_def(c.top, c.left, c.bottom - c.top + 1,
                                           c.right - c.left + 1, g_list, nullptr, wn_single);
                    if (list) {
                        list->options = kListOptions;
                        list->win.attr_map = g_attrs;
                        list->win.text_attr = wn_choice.text_attr;
                        list->win.border_attr = wn_choice.border_attr;
                    }
                    tf->ed.head.choice = list;
                }
                close_window(finding);
                tf_settext(form, tf, "");
                // Only FM_EXIT starts a conversion; every other result, a failed loop included,
                // leaves the dialog.
                if (fm_loop(form, 0) != FM_EXIT) break;
                char text[kLineWidth + 1];
                tf_gettext(tf, text, sizeof text);
                conversion_run(trimmed(text));
                // The list object shows g_list, which the next cv_list_build may clear or free, so
                // the object has to go first. The marks are no longer needed once the run is over.
                drop_choice(tf);
                std::memset(g_lib_name, 0, sizeof g_lib_name);
            }
            fm_dn(form);
        }
        drop_choice(tf);
        fm_free(form);
    }
    // A dialog left while the cursor was in lib_name never ran its exit routine.
    if (const KeyEntry* f2 = key_find(kKeyF2, kit_keytables[KT_EDIT_LINE]);
        f2 && f2->handler == library_list)
        r_eflibname(nullptr);
    mf_free(g_list);
    // The next visit passes this pointer to cv_list_build as a list to reuse, so it must not keep
    // the freed address.
    g_list = nullptr;
    cv_check();
}

int r_do_convert(Form* menu) {
    mn_hide(MN_CHAIN_ALL, menu);
    library_dialog();
    mn_show(MN_CHAIN_ALL, menu);
    // Errors are dealt with inside the dialog, so the menu stays open whatever happened there.
    return MN_STAY;
}

// The directory the program lives in, for the installed libconv.twd.
std::string program_dir(const char* argv0) {
    char buf[4096];
    // readlink adds no terminator, so the string is built from the returned length. If it fails,
    // argv0 is used instead, and without a slash in that the result is empty.
    const ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    std::string exe =
        n > 0 ? std::string(buf, static_cast<std::size_t>(n)) : std::string(argv0 ? argv0 : "");
    const std::size_t slash = exe.rfind('/');
    return slash == std::string::npos ? std::string() : exe.substr(0, slash + 1);
}

// Does nothing on a break; it is installed while the screen is in use and removed before the kit
// closes.
void no_break() {}

} // namespace

std::string cv_dialog_path(const char* twdpath, const std::string& installed) {
    std::string path;
    // A TWDPATH that is set wins without a test that the file is there. Next comes the current
    // directory, then the installed copy. "C:\TWD" gives "C:\TWD\libconv.twd".
    if (twdpath && *twdpath) {
        path = twdpath;
        if (!is_separator(path.back())) path += '\\';
        path += kDialogFile;
    } else if (plat::dos_exists(kDialogFile)) {
        path = kDialogFile;
    } else {
        path = installed;
    }
    std::string full;
    // The user can change the current directory while the program runs, and a relative path would
    // then point elsewhere. If it cannot be resolved, the path is used as it is.
    if (plat::dos_fullpath(path.c_str(), &full) == 0) path = full;
    return path;
}

// Each line must end in a newline: cv_checklist_run counts them for the window's height and cuts
// the text at them.
std::string cv_checklist_prompt() {
    std::string p = "    <Enter> toggle check ";
    p += static_cast<char>(0xFE);
    p += " <F10> or <Esc> accept choices\n";
    p += "    <Alt-A> check all    ";
    p += static_cast<char>(0xFE);
    p += " <Alt-U> uncheck all\n";
    return p;
}

int cv_checklist_run(Form* form, ListObj* list) {
    // Takes the place of the kit's list keys for this run only. Esc accepts just as F10 does, so
    // there is no way to leave the list that undoes the checks.
    KeyEntry table[] = {
        {kKeyEnter, cl_toggle},
        {static_cast<std::int16_t>(key::UP), list_move(key::UP)},
        {static_cast<std::int16_t>(key::DOWN), list_move(key::DOWN)},
        {static_cast<std::int16_t>(key::PGUP), list_move(key::PGUP)},
        {static_cast<std::int16_t>(key::PGDN), list_move(key::PGDN)},
        {static_cast<std::int16_t>(key::HOME), list_move(key::HOME)},
        {static_cast<std::int16_t>(key::END), list_move(key::END)},
        {kKeyF10, cl_accept},
        {kKeyEsc, cl_accept},
        {kKeyAltA, cl_all},
        {kKeyAltU, cl_none},
        {KEY_DEFAULT, cl_letter},
        {KEY_END, nullptr},
    };
    // The prompt has two lines: it goes into a save-under copy of the form's message window
    // grown upwards to two rows.
    const std::string prompt = cv_checklist_prompt();
    const int lines = static_cast<int>(std::count(prompt.begin(), prompt.end(), '\n'));
    const Window* m = form && form->message ? form->message : &wn_message;
    Window msg;
    wn_copy(&msg, m);
    wn_outer(&msg);
    int top = msg.top, bottom = msg.bottom;
    // A one-row window on row 24 grows to rows 23 and 24. On row 0 the top would become -1, so
    // both edges move down by one and rows 0 and 1 are used.
    if (bottom - top + 1 < lines) {
        top = bottom - lines + 1;
        if (top < 0) {
            bottom -= top;
            top = 0;
        }
    }
    Window* pw =
        wn_def(top, msg.left, bottom - top + 1, msg.right - msg.left + 1, nullptr, msg.text_attr);
    if (pw) {
        pw->attr_map = msg.attr_map;
        pw->flags |= WN_SAVE;
        if (wn_up(pw)) {
            std::size_t at = 0;
            for (int r = 0; r < lines; ++r) {
                const std::size_t end = prompt.find('\n', at);
                wn_putsat(pw, r, 0, pw->text_attr, 2, prompt.substr(at, end - at).c_str());
                at = end + 1;
            }
        } else {
            // Without the prompt the list still works, so this is not treated as a failure.
            wn_free(pw);
            pw = nullptr;
        }
    }
    KeyEntry* saved = kit_keytables[KT_LIST];
    // The table is a local array, so the saved pointer has to be put back before this function
    // returns.
    kit_keytables[KT_LIST] = table;
    // A negative chosen means no row yet, and the bar then starts on row 0.
    const int result = ls_run(std::max<int>(list->chosen, 0), list);
    kit_keytables[KT_LIST] = saved;
    close_window(pw);
    return result;
}

int cv_screen_main(const char* argv0) {
    int exit_status = 0;
    std::string farewell; // printed once the screen is restored
    display_install();
    plat::terminal_backend_install("libconv LIBRARY... (batch mode, see libconv --help)");
    forms_install(); // the whole forms layer: lists, menus and text fields too
    dialogs_install();
    kit_backend = plat::Backend::terminal;
    kit_init(); // a terminal smaller than 80 x 25 ends the program here with a message
    kit_error_handler = [](const char*) {}; // failures are reported through the error check
    lb_locking = 0;
    ce_install(1, 3);
    kit_break(no_break);
    // The directory dialog changes the drive and directory of the whole process, so both are
    // remembered here and restored on the way out.
    const int start_drive = plat::dos_getdrive();
    std::string start_dir;
    plat::dos_getcwd(&start_dir);
    // Gives F10 in ordinary lists the handler of Enter. The check list swaps in its own table and
    // is not affected.
    if (KeyHandler accept = list_move(kKeyEnter)) key_bind(kKeyF10, kit_keytables[KT_LIST], accept);
    fm_val_text = message_text;
    fm_kit_err_msg = kit_error_message;

    Form* menu = nullptr;
    const std::string path =
        cv_dialog_path(std::getenv("TWDPATH"), program_dir(argv0) + kDialogFile);
    g_dialog_path = path;
    g_dialogs = dl_open(path.c_str());
    if (!g_dialogs) {
        farewell = "Error opening file " + path + "\n";
        cv_check();
        farewell += cv_message() + "\n";
        cv_message_done();
        exit_status = 1;
    } else {
        apply_attributes();
        scr_clr();
        menu = dl_mnget(DL_THIS_MENU, g_dialogs, nullptr, kRoutines, "M_Open");
        if (!menu) {
            // The loader's own error is finished first, so that only the converter's message
            // remains for the check below.
            cv_check();
            cv_message_done();
            VAL_ERR = CV_MSG_NO_DIALOG;
        } else {
            apply_attributes();
            mn_run(menu, 0);
        }
    }

    // An error still pending after the menu, or from loading it, ends up in the farewell text and
    // turns the exit status to 1.
    if (!cv_check()) {
        farewell += cv_message() + "\n";
        cv_message_done();
        exit_status = 1;
    }
    plat::dos_setdrive(start_drive);
    plat::dos_chdir(start_dir.c_str());
    // The menu came out of the dialog library, so it is freed while the library is still open.
    if (menu) fm_free(menu);
    if (g_dialogs) dl_close(g_dialogs);
    g_dialogs = nullptr;
    kit_break(nullptr);
    kit_close();
    std::fputs(farewell.c_str(), stdout);
    return exit_status;
}
