/*
 * Converts or lists form libraries from the command line, without dialogs. cv_batch_main starts
 * the kit and catches Ctrl+C, then cv_batch_run parses the options into a Batch and passes it to
 * run_list or run_convert. Both set up a fresh CvConv for each library, with a region callback
 * that gets the Batch back as its user pointer. The callbacks look regions up by b->library, so it
 * has to be set before a walk starts. With values from a file, the libraries are walked once just
 * to match its lines, and converted only if all lines match.
 */
#include "libconv/batch.h"

#include <csignal>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kit/display/kit.h"
#include "kit/display/window.h"
#include "kit/library/byteorder.h"
#include "kit/library/library.h"
#include "kit/platform/cp437.h"
#include "kit/platform/files.h"
#include "libconv/driver.h"
#include "libconv/errcheck.h"
#include "libconv/names.h"

#ifndef TWKIT_VERSION
#define TWKIT_VERSION "0.0.0"
#endif

namespace {

constexpr char kUsage[] =
    "usage: libconv [--no-keep] [--region-value N] [--region-values FILE] [--dry-run] LIBRARY...\n"
    "       libconv --list-regions LIBRARY...\n"
    "\n"
    "Converts form libraries of the release before 2.05 into release 2.05 format, in place.\n"
    "A LIBRARY without extension gets .twd; the old library is kept as .old.\n"
    "\n"
    "  --no-keep             delete the old library instead of keeping it as .old\n"
    "  --region-value N      the scroll region data value (-32767 to 32767) for every\n"
    "                        scroll region that needs one\n"
    "  --region-values FILE  values region by region, as --list-regions prints them with the\n"
    "                        last column filled in; a value there wins over --region-value\n"
    "  --dry-run             convert into the temporary file, report, and remove it\n"
    "  --list-regions        print every scroll region that needs a value, one line each:\n"
    "                        library, object, ordinal, region name, value (tab-separated)\n"
    "  --help, --version\n"
    "\n"
    "Without arguments libconv is the full-screen converter.\n";

// The range is symmetric: -32768 would fit the 16-bit result but is refused.
constexpr int kMinValue = -32767;
constexpr int kMaxValue = 32767;

// Written by the signal handler and polled by the loops and the conversion; a handler may set this
// type without the reader seeing a half-written value.
volatile std::sig_atomic_t g_interrupted = 0;

extern "C" void on_interrupt(int) {
    g_interrupted = 1;
}

void say(const char* format, ...) __attribute__((format(printf, 1, 2)));
void say(const char* format, ...) {
    va_list args;
    va_start(args, format);
    wn_vprintf(&wn0, format, args);
    va_end(args);
}

void complain(const std::string& text) {
    // Text already buffered for standard output is pushed out first, so that it appears ahead of
    // the error.
    std::fflush(stdout);
    std::fprintf(stderr, "libconv: %s\n", text.c_str());
}

// A value as the dialog's integer field takes it; the reason when it does not.
std::optional<std::int16_t> parse_value(std::string_view text, std::string* why) {
    std::size_t i = 0;
    bool negative = false;
    // One leading sign is accepted, so "+5" and "-5" are numbers but "--5" is not.
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
    // Catches an empty text as well as a sign with no digits behind it.
    if (i == text.size()) {
        *why = "not a number";
        return std::nullopt;
    }
    long value = 0;
    for (; i < text.size(); ++i) {
        if (text[i] < '0' || text[i] > '9') {
            *why = "not a number";
            return std::nullopt;
        }
        // Digits stop being added once the value is past the limit, so a long text cannot overflow
        // it: 99999999 stays at 99999, which the range check refuses. The loop still runs on, so
        // that a letter further back is reported as not a number.
        if (value <= kMaxValue) value = value * 10 + (text[i] - '0');
    }
    if (negative) value = -value;
    if (value < kMinValue || value > kMaxValue) {
        *why = cv_msgtext(CV_MSG_TOO_LARGE);
        return std::nullopt;
    }
    return static_cast<std::int16_t>(value);
}

// One line of a values file.
struct FileValue {
    std::string library, object, region; // as given, names in UTF-8
    // Counts the scroll regions within one object, from 1.
    int ordinal = 0;
    // Without a value when the last column is blank; the region then falls back to --region-value.
    std::optional<std::int16_t> value;
    int line = 0;
    // Set by match_region during the first walk; a line where it is still false afterwards stops
    // the run.
    bool matched = false;
};

struct Batch {
    bool keep = true;
    bool dry_run = false;
    bool list = false;
    std::optional<std::int16_t> region_value;
    std::string values_file;
    std::vector<std::string> libraries; // as given
    std::vector<FileValue> values;

    // Points at an element of `libraries`, which must not change while a run is going on.
    const std::string* library = nullptr; // the one being worked on, as given
    std::string pending;                  // a message from the region callback
};

// Text read before an error stays in *text, so the result has to be checked before the text is
// used.
bool read_file(const char* path, std::string* text) {
    plat::DosFile* f = nullptr;
    if (plat::dos_open(path, plat::OpenMode::read, &f) != 0) return false;
    char buf[4096];
    for (;;) {
        std::size_t got = 0;
        if (plat::dos_read(f, buf, sizeof buf, &got) != 0) {
            plat::dos_close(f);
            return false;
        }
        // No bytes and no error means the end of the file.
        if (got == 0) break;
        text->append(buf, got);
    }
    return plat::dos_close(f) == 0;
}

// Empty parts are kept, also at the end: "a,,b" split at commas gives three parts and "a," gives
// two. A blank value column is thus told apart from a missing one. The parts are views into the
// caller's text, which has to outlive them.
std::vector<std::string_view> split(std::string_view line, char sep) {
    std::vector<std::string_view> parts;
    for (;;) {
        const std::size_t at = line.find(sep);
        parts.push_back(line.substr(0, at));
        if (at == std::string_view::npos) return parts;
        line.remove_prefix(at + 1);
    }
}

bool load_values(Batch* b) {
    std::string text;
    if (!read_file(b->values_file.c_str(), &text)) {
        complain("cannot read " + b->values_file);
        return false;
    }
    int number = 0;
    for (std::string_view line : split(text, '\n')) {
        // Counts skipped lines as well, so that the numbers in messages agree with the file.
        ++number;
        // Files with CR LF line ends are accepted; otherwise the CR would become part of the
        // value.
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        const std::size_t first = line.find_first_not_of(" \t");
        // The '#' rule also skips the heading that run_list prints, so a saved listing can be
        // filled in and loaded as it is.
        if (first == std::string_view::npos || line[first] == '#') continue;
        const std::string where = b->values_file + ":" + std::to_string(number) + ": ";
        const auto fields = split(line, '\t');
        if (fields.size() != 5) {
            complain(where + "expected 5 tab-separated fields: library, object, ordinal, "
                             "region, value");
            return false;
        }
        FileValue v;
        v.library = fields[0];
        v.object = fields[1];
        v.region = fields[3];
        v.line = number;
        std::string why;
        // The ordinal goes through the value parser and so shares its upper limit: 1 to 32767 are
        // accepted.
        const auto ordinal = parse_value(fields[2], &why);
        if (!ordinal || *ordinal < 1) {
            complain(where + "the region's ordinal must be a number from 1");
            return false;
        }
        v.ordinal = *ordinal;
        if (!fields[4].empty()) {
            v.value = parse_value(fields[4], &why);
            if (!v.value) {
                complain(where + "value " + std::string(fields[4]) + ": " + why);
                return false;
            }
        }
        // The region name is left out of the comparison, because the ordinal alone settles which
        // region of an object is meant.
        for (const FileValue& o : b->values)
            if (o.library == v.library && o.object == v.object && o.ordinal == v.ordinal) {
                complain(where + "the same region as line " + std::to_string(o.line));
                return false;
            }
        b->values.push_back(std::move(v));
    }
    return true;
}

FileValue* find_value(Batch* b, const CvRegion& r, const std::string& object,
                      const std::string& region) {
    // The library has to be spelled as on the command line: a line for "forms" does not match an
    // argument "forms.twd". The region name must agree as well, so a line whose ordinal now falls
    // on another region is not applied to it.
    for (FileValue& v : b->values)
        if (v.library == *b->library && v.object == object && v.ordinal == r.ordinal &&
            v.region == region)
            return &v;
    return nullptr;
}

int list_region(void* user, CvRegion* r) {
    auto* b = static_cast<Batch*>(user);
    // The line ends in an empty fifth column, which gives load_values the field count it expects.
    // Names are printed in UTF-8, the form in which find_value compares them.
    say("%s\t%s\t%d\t%s\t\n", b->library->c_str(), plat::cp437_to_utf8(r->data.object).c_str(),
        r->ordinal, plat::cp437_to_utf8(r->data.region).c_str());
    return 1;
}

int match_region(void* user, CvRegion* r) {
    auto* b = static_cast<Batch*>(user);
    if (FileValue* v = find_value(b, *r, plat::cp437_to_utf8(r->data.object),
                                  plat::cp437_to_utf8(r->data.region)))
        v->matched = true;
    // The answer stays unset, as this walk only marks lines; 1 lets it continue.
    return 1;
}

int value_region(void* user, CvRegion* r) {
    auto* b = static_cast<Batch*>(user);
    const std::string object = plat::cp437_to_utf8(r->data.object);
    const std::string region = plat::cp437_to_utf8(r->data.region);
    const FileValue* v = find_value(b, *r, object, region);
    // A line with a value comes first, then --region-value. A line with a blank value is passed
    // over here, so the general value can still serve its region.
    if (v && v->value) {
        r->data.answer = *v->value;
        return 1;
    }
    if (b->region_value) {
        r->data.answer = *b->region_value;
        return 1;
    }
    // The text waits in `pending` for report_failure, and the 0 below makes region_convert give up
    // on this library.
    b->pending = "No scroll region data value for library " + *b->library + ", object " + object +
                 ", region " + std::to_string(r->ordinal) + " (" + region +
                 "): give --region-value or a line in --region-values";
    return 0;
}

// Parses the command line; returns -1 to go on, else the exit status.
int parse(Batch* b, int argc, char** argv) {
    bool options = true;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // An empty argument and a lone "-" count as library names, as does whatever follows "--".
        if (!options || arg.empty() || arg[0] != '-' || arg == "-") {
            b->libraries.push_back(arg);
            continue;
        }
        if (arg == "--") {
            options = false;
            continue;
        }
        std::string name = arg, value;
        // Both "--region-value=5" and "--region-value 5" are understood. The split is at the first
        // '=', so a file name given as the value may contain another one.
        const bool inline_value = arg.find('=') != std::string::npos;
        if (inline_value) {
            name = arg.substr(0, arg.find('='));
            value = arg.substr(arg.find('=') + 1);
        }
        const bool takes_value = name == "--region-value" || name == "--region-values";
        if (takes_value && !inline_value) {
            if (i + 1 >= argc) {
                complain(name + " needs a value");
                return CV_EXIT_USAGE;
            }
            // The next argument is taken as it stands, even with a leading '-'; otherwise
            // "--region-value -5" could not work.
            value = argv[++i];
        } else if (!takes_value && inline_value) {
            complain("unknown option " + arg + " (libconv --help)");
            return CV_EXIT_USAGE;
        }
        if (name == "--help") {
            say("%s", kUsage);
            return CV_EXIT_OK;
        } else if (name == "--version") {
            say("libconv version %s\n", TWKIT_VERSION);
            return CV_EXIT_OK;
        } else if (name == "--no-keep") {
            b->keep = false;
        } else if (name == "--dry-run") {
            b->dry_run = true;
        } else if (name == "--list-regions") {
            b->list = true;
        } else if (name == "--region-value") {
            std::string why;
            b->region_value = parse_value(value, &why);
            if (!b->region_value) {
                complain("--region-value " + value + ": " + why);
                return CV_EXIT_USAGE;
            }
        } else if (name == "--region-values") {
            // Only noted here; the file is read after the loop, once the rest of the command line
            // has been accepted.
            b->values_file = value;
        } else {
            complain("unknown option " + arg + " (libconv --help)");
            return CV_EXIT_USAGE;
        }
    }
    if (b->libraries.empty()) {
        complain("no library named (libconv --help)");
        return CV_EXIT_USAGE;
    }
    if (b->list && (!b->values_file.empty() || b->region_value || b->dry_run || !b->keep)) {
        complain("--list-regions takes no other option");
        return CV_EXIT_USAGE;
    }
    if (!b->values_file.empty() && !load_values(b)) return CV_EXIT_USAGE;
    return -1;
}

// The message the error check makes of what is pending, with the region callback's own.
void report_failure(Batch* b) {
    // cv_check and cv_message_done enclose the message in both cases; only the text printed
    // between them differs.
    cv_check();
    if (!b->pending.empty()) {
        say("%s\n", b->pending.c_str());
        // Cleared so that a later library's failure does not print this text again.
        b->pending.clear();
    } else {
        say("%s\n", cv_message().c_str());
    }
    cv_message_done();
}

// The checks the library dialog makes of a name; `skipped` for a library that is already
// converted.
int check_name(const std::string& given, std::string* path, bool* skipped) {
    // VAL_ERR is looked at right after the check, before another call can change it.
    const int ok = cv_check_name(given.c_str(), path);
    *skipped = !ok && VAL_ERR == CV_MSG_CONVERTED;
    return ok;
}

int run_list(Batch* b, CvSlots* slots) {
    int failed = 0;
    say("# library\tobject\tordinal\tregion\tvalue\n");
    for (const std::string& given : b->libraries) {
        if (g_interrupted) return CV_EXIT_INTERRUPTED;
        std::string path;
        bool skipped;
        b->library = &given;
        CvConv conv;
        conv.slots = slots;
        conv.region_value = list_region;
        conv.region_user = b;
        // check_name sets `skipped` before the walk is tried, so the failure branch can rely on it
        // whichever of the two calls failed.
        if (!check_name(given, &path, &skipped) || !cv_walk_file(&conv, path.c_str())) {
            // An already converted library has no region to list: reported, not a failure.
            if (!skipped) ++failed;
            cv_check();
            complain(given + ": " + cv_message());
            cv_message_done();
        }
    }
    return failed ? CV_EXIT_FAILED : CV_EXIT_OK;
}

// Every line of the values file must name a region of the libraries given.
bool match_values(Batch* b, CvSlots* slots) {
    for (const std::string& given : b->libraries) {
        std::string path;
        bool skipped;
        b->library = &given;
        CvConv conv;
        conv.slots = slots;
        conv.region_value = match_region;
        conv.region_user = b;
        conv.cancel = &g_interrupted;
        // Lines for a library that is refused here stay unmatched and are reported below.
        if (check_name(given, &path, &skipped)) cv_walk_file(&conv, path.c_str());
        cv_check(); // failures are reported when the library's turn comes
        cv_message_done();
        if (g_interrupted) return false;
    }
    // The loop does not stop at the first bad line, so that one run shows them all.
    bool all = true;
    for (const FileValue& v : b->values)
        if (!v.matched) {
            complain(b->values_file + ":" + std::to_string(v.line) + ": no scroll region " +
                     std::to_string(v.ordinal) + " (" + v.region + ") in object " + v.object +
                     " of library " + v.library);
            all = false;
        }
    return all;
}

int run_convert(Batch* b, CvSlots* slots) {
    // Matching comes before the first conversion, so a mistyped line stops the run while the
    // libraries are still unchanged.
    if (!b->values.empty() && !match_values(b, slots)) {
        // match_values returns false for an interrupt too; the flag tells the two cases apart.
        if (g_interrupted) return CV_EXIT_INTERRUPTED;
        complain("nothing converted");
        return CV_EXIT_USAGE;
    }
    int converted = 0, skipped = 0, failed = 0;
    bool interrupted = false;
    const CvFileOptions options{b->keep, b->dry_run};
    for (const std::string& given : b->libraries) {
        if (g_interrupted) {
            interrupted = true;
            break;
        }
        std::string path;
        bool already;
        b->library = &given;
        const bool named = check_name(given, &path, &already);
        say("Converting library: %s\n", path.c_str());
        if (!named) {
            report_failure(b);
            // An already converted library is no failure: a run that meets only such libraries
            // ends with CV_EXIT_OK.
            ++(already ? skipped : failed);
            continue;
        }
        CvConv conv;
        conv.slots = slots;
        conv.region_value = value_region;
        conv.region_user = b;
        // The conversion polls this flag between records, so Ctrl+C ends it through the normal
        // error path and not in the middle of a write.
        conv.cancel = &g_interrupted;
        CvFileResult result;
        if (cv_convert_file(&conv, path.c_str(), options, &result)) {
            // The earlier backup was set aside for the exchange and could not be deleted.
            if (!result.previous_backup_at.empty())
                say("The previous backup is in %s\n", result.previous_backup_at.c_str());
            ++converted;
            continue;
        }
        if (result.interrupted) {
            // The pending error is taken up but not printed, since an interrupt is neither a
            // failure nor part of the counts.
            cv_check();
            cv_message_done();
            say("Interrupted: %s is as it was\n", path.c_str());
            interrupted = true;
            break;
        }
        report_failure(b);
        // Up to three lines tell the user where files were left; an empty name prints no line.
        if (!result.kept.empty()) say("The converted library is in %s\n", result.kept.c_str());
        if (!result.backup_at.empty()) say("The old library is in %s\n", result.backup_at.c_str());
        if (!result.previous_backup_at.empty())
            say("The previous backup is in %s\n", result.previous_backup_at.c_str());
        ++failed;
    }
    say("%d converted, %d skipped, %d failed%s\n", converted, skipped, failed,
        b->dry_run ? " (dry run: no library changed)" : "");
    // An interrupt outranks earlier failures: with two failed libraries the status is still 130.
    if (interrupted) return CV_EXIT_INTERRUPTED;
    return failed ? CV_EXIT_FAILED : CV_EXIT_OK;
}

} // namespace

int cv_batch_run(int argc, char** argv) {
    Batch b;
    const int status = parse(&b, argc, argv);
    // Zero is an exit status here as well, so --help and --version end the run at this point.
    if (status >= 0) return status;
    // Bound once and shared by the libraries of the run; each CvConv only points to it.
    CvSlots slots;
    cv_bind(&slots);
    return b.list ? run_list(&b, &slots) : run_convert(&b, &slots);
}

int cv_batch_main(int argc, char** argv) {
    display_install();
    lb_install();
    // The backend is chosen before kit_init starts the display.
    kit_backend = plat::Backend::lines;
    kit_init();
    kit_error_handler = [](const char*) {}; // failures are reported through the error check
    lb_locking = 0;                         // a stale lock directory must not stop a conversion
    wn_up(&wn0);
    // Cleared before the handler is installed, so that an interrupt from an earlier call does not
    // stop this one.
    g_interrupted = 0;
    struct sigaction action {};
    action.sa_handler = on_interrupt;
    sigemptyset(&action.sa_mask);
    struct sigaction previous {};
    sigaction(SIGINT, &action, &previous);
    const int status = cv_batch_run(argc, argv);
    // Gives Ctrl+C back to whatever handled it before the call.
    sigaction(SIGINT, &previous, nullptr);
    kit_close();
    return status;
}
