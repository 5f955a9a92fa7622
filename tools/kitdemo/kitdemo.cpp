// kitdemo: the kit's showcase. A menu bar with pull-down menus leads to an order form with a
// date field whose picture holds literal slashes, a quantity with thousands separators and a
// range, a check-mark field, a colour chosen from a choice list (F2), a scroll region of 20
// order lines, a one-line customer field and multi-line notes with word wrap; accepting the form
// (F10) shows what was stored in the program's variables.
//
// `kitdemo --library LIB` takes its menu bar, its pull-downs and a smaller order form from a
// dialog library instead (built by `twdtool build` from tools/kitdemo/kitdemo.json), binding
// the menu items' routines by name and the form's fields to a data record.
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <string>

#include "kit/dialogs/dialogs.h"
#include "kit/display/kit.h"
#include "kit/display/video.h"
#include "kit/display/window.h"
#include "kit/forms/field.h"
#include "kit/forms/form.h"
#include "kit/forms/list.h"
#include "kit/forms/menu.h"
#include "kit/forms/region.h"
#include "kit/forms/textfield.h"
#include "kit/memfile/memfile.h"
#include "kit/platform/terminal/terminal.h"

namespace {

const char* const USAGE =
    "usage: kitdemo [--library LIB]\n"
    "Shows the kit's menus, forms, fields, choice lists and scroll regions.\n"
    "With --library the menus and the order form come from the dialog library LIB.\n"
    "Choose Demo > Quit (or press Q in the Demo menu) to end.\n";

// Logical attributes of the kit's default map.
constexpr std::uint8_t BAR_ATTR = 1, FORM_ATTR = 1, RESULT_ATTR = 3;
constexpr int LINES = 20;
constexpr int NOTE_LINES = 8, NOTE_WIDTH = 30;

struct OrderLine {
    char item[11];
    std::int16_t amount;
};

// The program's variables the order form shows and sets.
struct Order {
    char date[11] = "";
    std::int16_t quantity = 1;
    char paid = 'N';
    char colour[9] = "";
    OrderLine lines[LINES] = {{"Bread", 2}, {"Milk", 1}, {"Eggs", 12}};
    char customer[31] = "";
    char notes[NOTE_LINES * (NOTE_WIDTH + 1)] = "";
};
Order order;
bool accepted = false;

const char* message_text(int val_err) {
    switch (val_err) {
    case 1:
        return "Answer Y or N";
    case 9:
        return "No choices available";
    case 13:
        return "Field value is out of range";
    case 16:
        return "Field entry required";
    default:
        return nullptr;
    }
}

// A bordered window with lines of text; waits for a key and takes the window down.
void show_window(const char* title, const std::string& text) {
    int lines = 1;
    for (char c : text)
        lines += c == '\n';
    Window* w = wn_def(3, 12, lines + 4, 56, wn_single, RESULT_ATTR);
    if (!w) return;
    w->title = title;
    w->title_pos = 2;
    wn_margins(w, 1, 1);
    if (wn_up(w)) {
        wn_putsat(w, 0, 0, RESULT_ATTR, 2, text.c_str());
        wn_putsat(w, lines + 1, 0, RESULT_ATTR, 2, "Press any key to go on.");
        cur_set(vid_screen.rows, 0);
        kb_getkey();
        wn_dn(w);
    }
    wn_free(w);
}

std::string stored_values() {
    char buf[96];
    std::string s;
    std::snprintf(buf, sizeof buf, "Date: %s\nQuantity: %d\nPaid: %c\nColour: %s\n", order.date,
                  order.quantity, order.paid, order.colour);
    s += buf;
    for (int i = 0; i < LINES; ++i) {
        if (!order.lines[i].item[0]) continue;
        std::snprintf(buf, sizeof buf, "Row %d: %s %d\n", i + 1, order.lines[i].item,
                      order.lines[i].amount);
        s += buf;
    }
    s += "Customer: " + std::string(order.customer) + "\nNotes: " + order.notes;
    return s;
}

// "Order form...": the menus make room, the form runs as a dialog, and what it stored shows
// (`values` gives the text of what the form stored, in either mode).
int run_order_form(Form* menu, std::string (*values)()) {
    mn_hide(MN_CHAIN_ALL, menu);
    const int mark = fm_formcall(menu);
    MenuItem* item = static_cast<MenuItem*>(fm_current(menu));
    accepted = item && item->sub && item->sub->status == FM_EXIT;
    if (accepted) show_window(" Stored values ", values());
    mn_show(MN_CHAIN_ALL, menu);
    return mark;
}

int show_values(std::string (*values)()) {
    show_window(accepted ? " Stored values " : " Nothing stored yet ", values());
    return MN_STAY;
}

int order_form(Form* menu) {
    return run_order_form(menu, stored_values);
}

int show_stored(Form*) {
    return show_values(stored_values);
}

int show_keys(Form*) {
    show_window(" Keys ", "Menus: Left/Right move the bar, Up/Down the bar of a menu,\n"
                          "Enter chooses, a letter selects, Esc closes.\n"
                          "Form: Tab/Enter next field, Shift-Tab previous, F2 choices,\n"
                          "F6 clear, F10 accept, Esc abandon; in the order lines\n"
                          "Up/Down move between rows, PgUp/PgDn page.\n"
                          "Notes: typing wraps words, Enter splits a line, F4 reflows\n"
                          "the paragraph, F5 inserts a line, F6 deletes one.");
    return MN_STAY;
}

int quit(Form*) {
    return MN_CLOSE_ALL;
}

ListObj* colour_list = nullptr;

// Options: check-mark items whose marks switch the error tone and wrap-around in the colour list.
bool marked(Form* menu) {
    auto* item = static_cast<MenuItem*>(fm_current(menu));
    return item && (item->head.options & MN_CHECK_MARK);
}
int toggle_sound(Form* menu) {
    fm_checkmark(menu);
    snd_error_tone = marked(menu) ? Tone{10, 100} : Tone{0, 0};
    return MN_STAY;
}
int toggle_wrap(Form* menu) {
    fm_checkmark(menu);
    if (colour_list)
        colour_list->options = static_cast<std::uint8_t>(
            marked(menu) ? colour_list->options | LS_WRAP : colour_list->options & ~LS_WRAP);
    return MN_STAY;
}

MemFile* colour_file() {
    MemFile* mf = mf_new(40, 20);
    if (!mf || !mf_rowins(-1, mf, "*COLOURS\nRed\nGreen\nBlue\nYellow\nBlack\nWhite")) {
        mf_free(mf);
        return nullptr;
    }
    return mf;
}

DataField* labelled(Form* f, int row, const char* label, void* var, int type, const char* pic,
                    const char* prompt) {
    DataField* d = df_def(row, 2, -1, f, var, type, pic, label);
    if (d) d->head.prompt = prompt;
    return d;
}

Form* order_form_def(MemFile* colours) {
    Form* f = fm_def(-1, -1, 2, 4, 20, 72, FORM_ATTR, wn_double, 0, 0);
    if (!f) return nullptr;
    f->window->title = " Order ";
    f->window->title_pos = 2;
    f->flags |= FM_CONFIRM_EXIT;
    f->flags &= ~static_cast<std::uint32_t>(FM_CONFIRM_QUIT | FM_LEAVE_AT_END);
    f->flags |= FM_WRAP;
    if (!labelled(f, 1, "Date      ", order.date, FT_STRING, "99/99/9999",
                  "Date of the order: month, day, year"))
        return nullptr;
    DataField* qty =
        labelled(f, 2, "Quantity  ", &order.quantity, FT_INT16, "999999", "Quantity, 1 to 20,000");
    if (!qty) return nullptr;
    qty->head.options |= DF_SEPARATORS;
    const std::int16_t lo = 1, hi = 20000;
    df_range(qty, &lo, &hi);
    DataField* paid = labelled(f, 3, "Paid      ", &order.paid, FT_CHECK, "!", "Paid? Y or N");
    if (!paid) return nullptr;
    paid->on_char = 'Y';
    paid->off_char = 'N';
    DataField* colour = labelled(f, 4, "Colour    ", order.colour, FT_STRING, "XXXXXXXX",
                                 "Colour: press F2 for the choices");
    if (!colour) return nullptr;
    ListObj* list = ls_def(0, 0, 6, 20, colours, "*COLOURS", wn_single);
    if (!list) return nullptr;
    list->options = LS_SEARCH | LS_WRAP;
    list->title = " Colours ";
    colour->head.choice = list;
    colour_list = list;
    fm_text(f, 6, 3, FORM_ATTR, "Item         Amount");
    Form* rg = sr_def(7, 2, 7, 24, f, LINES, wn_single, FORM_ATTR);
    if (!rg) return nullptr;
    rg->stride = sizeof(OrderLine);
    DataField* item = df_def(0, 0, 0, rg, order.lines[0].item, FT_STRING, "XXXXXXXXXX", nullptr);
    DataField* amount = df_def(0, 12, 12, rg, &order.lines[0].amount, FT_INT16, "99999", nullptr);
    if (!item || !amount) return nullptr;
    item->head.prompt = "Order lines: Up/Down rows, PgUp/PgDn pages, F10 accepts";
    amount->head.prompt = item->head.prompt;
    // After the order lines in cursor order: Shift-Tab from the date reaches them at once.
    fm_text(f, 1, 34, FORM_ATTR, "Customer");
    TextField* customer = tf_def(f, 1, 44, 1, 20, 1, 30);
    fm_text(f, 3, 34, FORM_ATTR, "Notes (F4 reflows a paragraph)");
    TextField* notes = tf_def(f, 4, 34, 5, NOTE_WIDTH, NOTE_LINES, NOTE_WIDTH);
    if (!customer || !notes) return nullptr;
    tf_bind(customer, order.customer, sizeof order.customer);
    customer->ed.head.prompt = "Customer: one line of 30 characters, shown 20 at a time";
    tf_bind(notes, order.notes, sizeof order.notes);
    notes->ed.head.prompt = "Notes: words wrap; Enter splits, F4 reflows, F10 accepts";
    fm_text(f, 15, 2, FORM_ATTR, "F10 accepts the order, Esc abandons it.");
    f->mark = MN_STAY;
    return f;
}

Form* pulldown(const std::initializer_list<std::pair<const char*, FormHook>>& items) {
    Form* m = fm_def(MN_PULLDOWN, static_cast<std::int32_t>(MN_FIT >> 16), -2, -2, 10, 20, BAR_ATTR,
                     wn_single, 0, 0);
    if (!m) return nullptr;
    m->flags &= ~static_cast<std::uint32_t>(MN_PROMPT_BELOW);
    int row = 0;
    for (const auto& [text, action] : items)
        if (!fm_menuitem(m, row++, 1, text, 0, action)) return nullptr;
    return m;
}

Form* build(MemFile* colours) {
    Form* bar = fm_def(0, 0, 0, 0, 1, vid_screen.cols, BAR_ATTR, nullptr, 0, 0);
    if (!bar) return nullptr;
    bar->flags &= ~static_cast<std::uint32_t>(MN_ESC_CLOSES | MN_PROMPT_BELOW);
    Form* demo =
        pulldown({{"Order form...", order_form}, {"Show stored", show_stored}, {"Quit", quit}});
    Form* options = pulldown({{"Sound", toggle_sound}, {"Wrap in lists", toggle_wrap}});
    Form* help = pulldown({{"Keys...", show_keys}});
    Form* form = order_form_def(colours);
    if (!demo || !options || !help || !form) return nullptr;
    MenuItem* order_item = static_cast<MenuItem*>(fm_itemn(0, demo));
    order_item->sub = form;
    order_item->head.prompt = "Fill in an order";
    static_cast<MenuItem*>(fm_itemn(1, demo))->head.prompt = "Show what the last order stored";
    static_cast<MenuItem*>(fm_itemn(2, demo))->head.prompt = "End kitdemo";
    options->mark_char = static_cast<unsigned char>(kit_check_char);
    for (int i = 0; i < 2; ++i)
        static_cast<MenuItem*>(fm_itemn(i, options))->head.options |= MN_CHECK_MARK;
    const struct {
        int col;
        const char* text;
        Form* sub;
    } entries[] = {{1, " Demo ", demo}, {8, " Options ", options}, {18, " Help ", help}};
    for (const auto& e : entries) {
        MenuItem* it = fm_menuitem(bar, 0, e.col, e.text, 1, nullptr);
        if (!it) return nullptr;
        mn_submenu_item(it, e.sub);
    }
    return bar;
}

// ---- Library mode ----------------------------------------------------------------------------
// The library's order form binds its fields by the default layout: the date's 11 bytes at 0,
// the quantity at 12 (aligned to 2), the paid mark at 14.
struct LibOrder {
    char date[11];
    std::int16_t quantity;
    char paid;
};
static_assert(offsetof(LibOrder, quantity) == 12 && offsetof(LibOrder, paid) == 14);
LibOrder lib_order = {"", 1, 'N'};

std::string lib_stored_values() {
    char buf[96];
    std::snprintf(buf, sizeof buf, "Date: %s\nQuantity: %d\nPaid: %c", lib_order.date,
                  lib_order.quantity, lib_order.paid);
    return buf;
}

int lib_order_form(Form* menu) {
    return run_order_form(menu, lib_stored_values);
}

int lib_show_stored(Form*) {
    return show_values(lib_stored_values);
}

const DlRoutine lib_routines[] = {
    dl_routine("do_order", lib_order_form),
    dl_routine("do_stored", lib_show_stored),
    dl_routine("do_keys", show_keys),
    dl_routine("do_quit", quit),
    {nullptr, nullptr},
};
const DlFormEntry lib_forms[] = {
    {"F_Order", &lib_order, sizeof lib_order, lib_routines, nullptr},
    {nullptr, nullptr, 0, nullptr, nullptr},
};

int run_library(const char* path) {
    LbHandle* lib = dl_open(path);
    if (!lib) {
        kit_close();
        std::fprintf(stderr, "kitdemo: %s: cannot open the dialog library (kit error %d)\n", path,
                     TW_ERR);
        return 1;
    }
    Form* bar = dl_mnget(DL_TREE, lib, lib_forms, lib_routines, "M_Bar");
    const int err = TW_ERR;
    const int status = bar ? mn_run(bar, 0) : 0;
    if (bar) fm_free(bar); // frees the pull-downs and the form loaded for it
    dl_close(lib);
    kit_close();
    if (!bar)
        std::fprintf(stderr, "kitdemo: %s: M_Bar cannot be loaded (kit error %d)\n", path, err);
    return status == 0 ? 1 : 0;
}

} // namespace

int main(int argc, char** argv) {
    const char* library = nullptr;
    if (argc == 3 && std::strcmp(argv[1], "--library") == 0) {
        library = argv[2];
    } else if (argc > 1) {
        const char* arg = argv[1];
        if (std::strcmp(arg, "--help") == 0 || std::strcmp(arg, "-h") == 0) {
            std::fputs(USAGE, stdout);
            return 0;
        }
        if (std::strcmp(arg, "--version") == 0) {
            std::printf("kitdemo version %s\n", TWKIT_VERSION);
            return 0;
        }
        if (std::strcmp(arg, "--library") == 0)
            std::fprintf(stderr, "kitdemo: --library needs the library's path\n");
        else if (arg[0] == '-' && arg[1] != '\0')
            std::fprintf(stderr, "kitdemo: unknown option '%s'\n", arg);
        else
            std::fprintf(stderr, "kitdemo: unexpected argument '%s'\n", arg);
        std::fputs(USAGE, stderr);
        return 2;
    }
    display_install();
    plat::terminal_backend_install();
    forms_install();
    dialogs_install();
    lb_locking = 0; // the demo never creates a lock directory
    kit_backend = plat::Backend::terminal;
    kit_init(); // a terminal smaller than 80 x 25 ends the program here with a message
    fm_val_text = message_text;
    if (library) return run_library(library);
    MemFile* colours = colour_file();
    Form* bar = colours ? build(colours) : nullptr;
    if (!bar) kit_fatal_nomem();
    const int status = mn_run(bar, 0);
    while (fm_list)
        fm_free(fm_list);
    mf_free(colours);
    kit_close();
    return status == 0 ? 1 : 0;
}
