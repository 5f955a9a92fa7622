/*
 * Puts one library object on an in-memory screen and turns its cells into text, ANSI or HTML, or
 * lists how each object loads. Control starts in twd_show, which scans the file for object names,
 * starts the kit, opens the library and builds a form table from those names. The loaders then
 * fill a Shown that owns the form and what it is bound to. The screen functions take no form: they
 * read the cells of the headless display, so the object must be up and flushed first. Forms are
 * freed before the library closes, and the library closes before the kit.
 */
#include "tools/twdtool/twd_show.h"

#include <cstdio>
#include <iostream>
#include <memory>

#include "kit/dialogs/dialogs.h"
#include "kit/display/kit.h"
#include "kit/forms/menu.h"
#include "kit/forms/textfield.h"
#include "kit/library/libscan.h"
#include "kit/memfile/memfile.h"
#include "kit/platform/cp437.h"
#include "kit/platform/display.h"
#include "tools/twdtool/twd_files.h"

namespace {

// The size opened in Kit and the bounds of every loop over the cells, so the two stay in step.
constexpr int ROWS = 25, COLS = 80;

// Returns the exit status so that callers can write `return fail(...)`. The message goes to
// standard error, which keeps standard output for the screen or the list.
int fail(const std::string& what) {
    std::cerr << "twdtool: " << what << "\n";
    return 2;
}

const char* usage_text =
    "usage: twdtool show LIBRARY [OBJECT] [--menu|--form] [--color] [--html]\n";

// The PC's colour number (blue 1, green 2, red 4) as the terminal's (red 1, green 2, blue 4).
int ansi_colour(int pc) {
    // Bits 0 and 2 trade places and bit 1 stays. Blue 1 becomes 4, and 6 (red and green) becomes 2
    // | 1 = 3.
    return (pc & 2) | (pc & 1) << 2 | (pc & 4) >> 2;
}

// Attribute bits 0-2 are the foreground, 3 brightness, 4-6 the background and 7 blinking. For 0x1f
// the result is ESC[0;97;44m: 90 + 7 for bright white, 40 + 4 for blue. The leading 0 clears the
// previous run's blinking, which no later code would turn off.
std::string sgr(std::uint8_t attr) {
    const int fg = attr & 7, bright = attr & 8, bg = attr >> 4 & 7;
    return "\x1b[0;" + std::to_string((bright ? 90 : 30) + ansi_colour(fg)) + ";" +
           std::to_string(40 + ansi_colour(bg)) + (attr & 0x80 ? ";5" : "") + "m";
}

// The 16 colours of the PC's text modes, by attribute nibble.
const char* const html_colours[16] = {
    "#000000", "#0000aa", "#00aa00", "#00aaaa", "#aa0000", "#aa00aa", "#aa5500", "#aaaaaa",
    "#555555", "#5555ff", "#55ff55", "#55ffff", "#ff5555", "#ff55ff", "#ffff55", "#ffffff",
};

// Quotes pass through unchanged, so the result fits element text but not an attribute value. Going
// byte by byte leaves UTF-8 intact, since the bytes of a multi-byte character are never ASCII.
std::string html_escape(const std::string& s) {
    std::string out;
    for (const char c : s) {
        if (c == '&')
            out += "&amp;";
        else if (c == '<')
            out += "&lt;";
        else if (c == '>')
            out += "&gt;";
        else
            out += c;
    }
    return out;
}

std::string cell_text(int r, int c) {
    const std::uint8_t ch = plat::headless_char(r, c);
    // A zero cell prints as a space, in line with used_columns, which counts it as blank.
    return plat::cp437_char_utf8(ch ? ch : ' ');
}

// Columns of row r up to the last one that is not a blank in the screen's plain attribute.
int used_columns(int r) {
    // A count, not an index: 0 means an empty row. A space in another colour than 0x07 counts as
    // used, so coloured bars keep their full width.
    int n = 0;
    for (int c = 0; c < COLS; ++c)
        if ((plat::headless_char(r, c) != ' ' && plat::headless_char(r, c) != 0) ||
            plat::headless_attr(r, c) != 0x07)
            n = c + 1;
    return n;
}

int last_used_row() {
    // Stays -1 on an empty screen, which makes twd_screen_text return an empty string.
    int last = -1;
    for (int r = 0; r < ROWS; ++r)
        if (used_columns(r) > 0) last = r;
    return last;
}

struct Kit {
    Kit() {
        lb_locking = 0; // show never creates lock directories
        // The layers are installed and the backend chosen before kit_init runs.
        display_install();
        forms_install();
        dialogs_install();
        kit_backend = plat::Backend::headless;
        plat::headless_open(ROWS, COLS);
        kit_init();
    }
    ~Kit() { kit_close(); }
};

// What one loaded object needs to come up: an empty routine table, a zero-filled record of
// the binding's size, an empty memory file for the choice lists.
struct Shown {
    Form* form = nullptr;
    bool menu = false;
    std::vector<unsigned char> record;
    MemFile* choices = nullptr;
    // Runs before the members are destroyed, so the form goes while its record and choice list
    // still exist. Hand a Shown on by pointer: a copy would free the same form twice.
    ~Shown() {
        if (form) fm_free(form);
        if (choices) mf_free(choices);
    }
};

const DlRoutine no_routines[] = {{nullptr, nullptr}};

bool load_form(LbHandle* lib, const std::string& name, Shown* s) {
    s->form = dl_fmget(name.c_str(), nullptr, 0, no_routines, nullptr, lib);
    if (!s->form) return false;
    // The size comes from the loaded form. At least one byte is allocated, so data() is a real
    // address even for a form without fields to store.
    s->record.assign(std::max<std::size_t>(dl_record_size(s->form), 1), 0);
    dl_bind_record(s->form, s->record.data(), s->record.size(), nullptr);
    s->choices = mf_new(1, 80);
    // Without a memory file the form still counts as loaded, only with no choice list attached.
    if (s->choices) dl_attach_choices(s->form, s->choices);
    return true;
}

bool load_menu(LbHandle* lib, const std::string& name, const std::vector<DlFormEntry>& forms,
               Shown* s) {
    s->menu = true;
    // The whole tree is tried first, with the form table for its references. If that fails, the
    // menu is loaded alone, without the table, so it can still be shown.
    s->form = dl_mnget(DL_TREE, lib, forms.data(), no_routines, name.c_str());
    if (!s->form) s->form = dl_mnget(DL_THIS_MENU, lib, nullptr, no_routines, name.c_str());
    return s->form != nullptr;
}

struct Entry {
    std::string name;
    std::int64_t length;
};

bool library_objects(const std::string& path, std::vector<Entry>* out, std::string* error) {
    std::string bytes;
    if (!twd_read_file(path, &bytes, error)) return false;
    LbScan scan;
    std::string why;
    if (!lb_scan(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size(), &scan, &why)) {
        *error = path + ": " + why;
        return false;
    }
    for (const LbScanObject& o : scan.objects) {
        const LbScanRecord& e = scan.entries[o.entry];
        // Too few values to hold a name: the entry is left out of the list and of the form table.
        if (e.values.size() <= LB_DE_NAME) continue;
        out->push_back(
            {std::string(lb_entry_name(e.values[LB_DE_NAME].bytes, e.values[LB_DE_NAMELEN].num)),
             o.length});
    }
    return true;
}

// The form table show gives dl_mnget: every object of the library, without data.
std::vector<DlFormEntry> form_table(const std::vector<Entry>& objects) {
    std::vector<DlFormEntry> t;
    for (const Entry& e : objects)
        t.push_back({e.name.c_str(), nullptr, 0, no_routines, nullptr});
    t.push_back({nullptr, nullptr, 0, nullptr, nullptr});
    return t;
}

// Which loader takes the object: "form", "menu", or "" when neither does.
std::string kind_of(LbHandle* lib, const std::string& name, const std::vector<DlFormEntry>& forms) {
    {
        // The inner scope frees what the form attempt made before the menu attempt starts. An
        // object that both loaders accept is reported as a form.
        Shown s;
        if (load_form(lib, name, &s)) return "form";
    }
    Shown s;
    if (load_menu(lib, name, forms, &s)) return "menu";
    return "";
}

} // namespace

std::string twd_screen_text(bool ansi) {
    std::string out;
    const int last = last_used_row();
    for (int r = 0; r <= last; ++r) {
        const int n = used_columns(r);
        // No attribute is -1, so the first cell of each row always emits its colours.
        int current = -1;
        for (int c = 0; c < n; ++c) {
            const std::uint8_t a = plat::headless_attr(r, c);
            if (ansi && a != current) {
                out += sgr(a);
                current = a;
            }
            out += cell_text(r, c);
        }
        // Colours are reset before the newline so that a background does not run on past the row's
        // end. A row without cells gets no reset.
        if (ansi && current >= 0) out += "\x1b[0m";
        out += "\n";
    }
    return out;
}

std::string twd_screen_html(const std::string& title) {
    std::string out = "<!DOCTYPE html>\n<html>\n<head>\n<meta charset=\"utf-8\">\n<title>" +
                      html_escape(title) +
                      "</title>\n<style>\nbody { background: #202020; margin: 1em; }\n"
                      "pre { font-family: 'DejaVu Sans Mono', monospace; font-size: 16px; "
                      "line-height: 1; margin: 0; display: inline-block; background: #000000; }\n"
                      "</style>\n</head>\n<body>\n<pre>";
    // Unlike the text output, all 25 rows and 80 columns are written, which keeps the page at the
    // full screen size.
    for (int r = 0; r < ROWS; ++r) {
        int c = 0;
        while (c < COLS) {
            const std::uint8_t a = plat::headless_attr(r, c);
            std::string run;
            int e = c;
            // The cell at c matches its own attribute, so each run holds at least one cell and the
            // outer loop moves on.
            while (e < COLS && plat::headless_attr(r, e) == a)
                run += cell_text(r, e++);
            // The foreground uses four bits, the background three; the blink bit is dropped. 0x1e
            // gives #ffff55 on #0000aa.
            out += "<span style=\"color:" + std::string(html_colours[a & 15]) +
                   ";background:" + html_colours[a >> 4 & 7] + "\">" + html_escape(run) + "</span>";
            c = e;
        }
        out += "\n";
    }
    out += "</pre>\n</body>\n</html>\n";
    return out;
}

int twd_show(const std::vector<std::string>& args, bool tty) {
    std::vector<std::string> names;
    // `colour` starts from `tty`, so --color matters when output is piped. --html takes precedence
    // over it.
    bool want_menu = false, want_form = false, colour = tty, html = false;
    for (const std::string& a : args) {
        if (a == "--menu")
            want_menu = true;
        else if (a == "--form")
            want_form = true;
        else if (a == "--color" || a == "--colour")
            colour = true;
        else if (a == "--html")
            html = true;
        else if (!a.empty() && a[0] == '-')
            return fail("show: unknown option \"" + a + "\"\n" + usage_text);
        else
            names.push_back(a);
    }
    if (names.empty() || names.size() > 2 || (want_menu && want_form))
        return fail(std::string("show takes a library and at most one object\n") + usage_text);
    const std::string& path = names[0];
    std::vector<Entry> objects;
    std::string error;
    // An unreadable or malformed file is reported before the kit is started.
    if (!library_objects(path, &objects, &error)) return fail(error);

    Kit kit;
    LbHandle* lib = dl_open(path.c_str());
    if (!lib)
        return fail(path + ": cannot be opened as a dialog library (kit error " +
                    std::to_string(TW_ERR) + ")");
    const std::vector<DlFormEntry> forms = form_table(objects);
    // Objects that do not load are part of the list and leave the status at 0.
    int status = 0;
    if (names.size() == 1) {
        for (const Entry& e : objects) {
            const std::string kind = kind_of(lib, e.name, forms);
            std::printf("%-16s %8lld  %s\n", e.name.c_str(), static_cast<long long>(e.length),
                        kind.empty() ? "does not load" : kind.c_str());
        }
    } else {
        const std::string& name = names[1];
        Shown s;
        // With neither option the form loader goes first and the menu loader runs only if it
        // fails. A failed load_form leaves s.form null, so the same Shown can be used again.
        const bool loaded = (!want_menu && load_form(lib, name, &s)) ||
                            (!want_form && load_menu(lib, name, forms, &s));
        if (!loaded) {
            status = fail(path + ": " + name + " cannot be loaded" +
                          (want_menu   ? " as a menu"
                           : want_form ? " as a form"
                                       : "") +
                          " (kit error " + std::to_string(TW_ERR) + ")");
        } else if (!(s.menu ? mn_up(s.form) : fm_up(s.form))) {
            status = fail(path + ": " + name + " cannot be displayed (kit error " +
                          std::to_string(TW_ERR) + ")");
        } else {
            // Drawing is flushed before the cells are read back.
            plat::display_flush();
            std::cout << (html ? twd_screen_html(name) : twd_screen_text(colour));
        }
    }
    // By now the Shown of either branch is gone, so no form outlives its library.
    dl_close(lib);
    return status;
}
