// twdtool: shows, rebuilds, checks and compares form library files.
//
//   twdtool dump LIB            the library as JSON on standard output
//   twdtool build JSON -o LIB   writes the library JSON describes ("-" reads standard input)
//   twdtool check LIB           lists every problem with its file offset
//   twdtool diff A B            compares two libraries object by object
//   twdtool show LIB [OBJECT]   shows a form or menu as loaded, or lists the objects
//   twdtool --version           the version
//
// Exit status: 0 success (check: clean, diff: equal), 1 problems or differences, 2 usage
// errors and files that cannot be read or written.
#include <unistd.h>

#include <algorithm>
#include <iostream>
#include <iterator>
#include <string>
#include <vector>

#include "kit/library/libcheck.h"
#include "kit/platform/files.h"
#include "tools/twdtool/twd_files.h"
#include "tools/twdtool/twd_json.h"
#include "tools/twdtool/twd_show.h"
#include "tools/twdtool/twd_start.h"

namespace {

constexpr const char* usage_text =
    "usage: twdtool dump LIB\n"
    "       twdtool build JSON -o LIB\n"
    "       twdtool check LIB\n"
    "       twdtool diff A B\n"
    "       twdtool show LIB [OBJECT] [--menu|--form] [--color] [--html]\n"
    "       twdtool --version\n";

int usage(const std::string& why) {
    std::cerr << "twdtool: " << why << "\n" << usage_text;
    return 2;
}

int trouble(const std::string& what) {
    std::cerr << "twdtool: " << what << "\n";
    return 2;
}

// Line and column (from 1) of the byte at `pos` (from 0) in `text`.
std::string line_and_column(const std::string& text, std::size_t pos) {
    pos = std::min(pos, text.size());
    std::size_t line = 1, start = 0;
    for (std::size_t i = 0; i < pos; ++i)
        if (text[i] == '\n') {
            ++line;
            start = i + 1;
        }
    return std::to_string(line) + ":" + std::to_string(pos - start + 1);
}

// The JSON in `text`, or false with a message that names the line and column at fault.
bool parse_json(const std::string& name, const std::string& text, nlohmann::ordered_json* doc,
                std::string* error) {
    try {
        *doc = nlohmann::ordered_json::parse(text);
        return true;
    } catch (const nlohmann::json::parse_error& e) {
        // e.byte counts the bytes read, the one at fault included.
        const std::string what = e.what();
        const std::size_t at = what.find(": ", what.find("parse error"));
        *error = name + ":" + line_and_column(text, e.byte > 0 ? e.byte - 1 : 0) +
                 ": not valid JSON" + (at == std::string::npos ? "" : what.substr(at));
        return false;
    }
}

bool scan_file(const std::string& path, std::string* bytes, LbScan* scan, std::string* error) {
    if (!twd_read_file(path, bytes, error)) return false;
    std::string why;
    if (!lb_scan(reinterpret_cast<const std::uint8_t*>(bytes->data()), bytes->size(), scan, &why)) {
        *error = path + ": " + why;
        return false;
    }
    return true;
}

int cmd_dump(const std::vector<std::string>& args) {
    if (args.size() != 1) return usage("dump takes one library");
    std::string bytes, error;
    LbScan scan;
    if (!scan_file(args[0], &bytes, &scan, &error)) return trouble(error);
    std::cout << twd_dump(scan).dump(2) << "\n";
    return std::cout.flush() ? 0 : trouble("cannot write standard output");
}

int cmd_build(const std::vector<std::string>& args) {
    std::string input, output;
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "-o" && i + 1 < args.size())
            output = args[++i];
        else if (input.empty())
            input = args[i];
        else
            return usage("build takes one JSON file");
    }
    if (input.empty() || output.empty()) return usage("build needs a JSON file and -o LIB");
    bool is_dir = false;
    if (plat::dos_exists(output.c_str(), &is_dir) && is_dir)
        return trouble(output + ": is a directory; -o names the library file to write");
    std::string text, error;
    if (input == "-")
        text.assign(std::istreambuf_iterator<char>(std::cin), std::istreambuf_iterator<char>());
    else if (!twd_read_file(input, &text, &error))
        return trouble(error);
    const std::string name = input == "-" ? "standard input" : input;
    nlohmann::ordered_json doc;
    if (!parse_json(name, text, &doc, &error)) return trouble(error);
    std::string bytes, pointer;
    if (!twd_build(doc, &bytes, &error, &pointer)) {
        const std::size_t at = twd_json_offset(text, pointer);
        return trouble(name + (at == std::string::npos ? "" : ":" + line_and_column(text, at)) +
                       ": " + error);
    }
    if (!twd_write_file(output, bytes, &error)) return trouble(error);
    return 0;
}

int cmd_check(const std::vector<std::string>& args) {
    if (args.size() != 1) return usage("check takes one library");
    std::string bytes, error;
    if (!twd_read_file(args[0], &bytes, &error)) return trouble(error);
    std::vector<LbProblem> problems;
    const int errors =
        lb_check(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size(), &problems);
    for (const LbProblem& p : problems)
        std::cout << args[0] << ": " << p.offset << ": " << (p.info ? "info: " : "error: ")
                  << p.text << "\n";
    std::cout << args[0] << ": " << (errors ? std::to_string(errors) + " problem(s)" : "ok")
              << "\n";
    return errors ? 1 : 0;
}

int cmd_diff(const std::vector<std::string>& args) {
    if (args.size() != 2) return usage("diff takes two libraries");
    std::string ba, bb, error;
    LbScan a, b;
    if (!scan_file(args[0], &ba, &a, &error) || !scan_file(args[1], &bb, &b, &error))
        return trouble(error);
    const std::vector<std::string> lines = twd_diff(a, b);
    for (const std::string& line : lines)
        std::cout << line << "\n";
    return lines.empty() ? 0 : 1;
}

} // namespace

int main(int argc, char** argv) {
    // show starts the kit with the display and the dialogs layers itself.
    if (argc >= 2 && std::string(argv[1]) == "show")
        return twd_show(std::vector<std::string>(argv + 2, argv + argc), isatty(1));
    twd_start();
    if (argc < 2) return usage("no command given");
    const std::string cmd = argv[1];
    const std::vector<std::string> args(argv + 2, argv + argc);
    if (cmd == "-h" || cmd == "--help") {
        std::cout << usage_text;
        return 0;
    }
    if (cmd == "--version") {
        std::cout << "twdtool version " << TWKIT_VERSION << "\n";
        return 0;
    }
    if (cmd == "dump") return cmd_dump(args);
    if (cmd == "build") return cmd_build(args);
    if (cmd == "check") return cmd_check(args);
    if (cmd == "diff") return cmd_diff(args);
    return usage("unknown command \"" + cmd + "\"");
}
