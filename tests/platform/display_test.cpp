#include "kit/platform/display.h"
#include "kit/platform/display_backend.h"
#include "kit/platform/terminal/terminal.h"

#include <gtest/gtest.h>

#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>

using namespace plat;

namespace {

// Keeps an environment variable as it was around a test.
struct EnvScope {
    std::string name;
    bool had;
    std::string old;
    EnvScope(const char* n, const char* value) : name(n) {
        const char* v = std::getenv(n);
        had = v != nullptr;
        if (had) old = v;
        if (value)
            setenv(n, value, 1);
        else
            unsetenv(n);
    }
    ~EnvScope() {
        if (had)
            setenv(name.c_str(), old.c_str(), 1);
        else
            unsetenv(name.c_str());
    }
};

void put_cell(int row, int col, std::uint8_t ch, std::uint8_t attr) {
    std::uint8_t* cell = display_buffer() + (row * display_info().cols + col) * 2;
    cell[0] = ch;
    cell[1] = attr;
}

// Reads from fd until end of input or until `until` appears, or after `idle_tenths` tenths
// of a second without a byte (bounded, so it never hangs).
std::string read_all(int fd, const std::string& until = "", int idle_tenths = 100) {
    std::string out;
    for (int idle = 0; idle < idle_tenths;) {
        pollfd p{fd, POLLIN, 0};
        int r = poll(&p, 1, 100);
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) {
            ++idle;
            continue;
        }
        char buf[4096];
        ssize_t got = read(fd, buf, sizeof buf);
        if (got <= 0) break; // EOF, or EIO once the pty's child has gone
        out.append(buf, static_cast<std::size_t>(got));
        idle = 0;
        if (!until.empty() && out.find(until) != std::string::npos) break;
    }
    return out;
}

struct ChildResult {
    std::string output;
    int status = 0;
};

winsize size_of(int rows, int cols) {
    winsize ws{};
    ws.ws_row = static_cast<unsigned short>(rows);
    ws.ws_col = static_cast<unsigned short>(cols);
    return ws;
}

// What the test does with the terminal while the child runs: `master` is its other end,
// `output` what the child has shown so far (read_all appends to it).
using Talk = std::function<void(int master, std::string& output)>;

// Runs `child` in a process of its own on a pseudo-terminal of the given size, with the
// terminal backend installed, while `talk` works the terminal.
ChildResult run_in_pty_talk(int rows, int cols, const char* lc_all,
                            const std::function<int()>& child, const Talk& talk,
                            const char* term = "xterm-256color") {
    winsize ws = size_of(rows, cols);
    int master = -1;
    std::fflush(nullptr);
    pid_t pid = forkpty(&master, nullptr, nullptr, &ws);
    if (pid == 0) {
        setenv("TERM", term, 1);
        setenv("LC_ALL", lc_all, 1);
        unsetenv("TW_DISPLAY");
        unsetenv("TW_MONO");
        unsetenv("LINES");
        unsetenv("COLUMNS");
        terminal_backend_install();
        std::_Exit(child());
    }
    ChildResult res;
    if (pid < 0) return res;
    if (talk) talk(master, res.output);
    res.output += read_all(master);
    close(master);
    waitpid(pid, &res.status, 0);
    return res;
}

// As run_in_pty_talk; `send` is written to the terminal once the child printed `ready`.
ChildResult run_in_pty(int rows, int cols, const char* lc_all, const std::function<int()>& child,
                       const std::string& ready = "", const std::string& send = "",
                       const char* term = "xterm-256color") {
    Talk talk;
    if (!ready.empty())
        talk = [&](int master, std::string& output) {
            output += read_all(master, ready);
            ssize_t w = write(master, send.data(), send.size());
            (void)w;
        };
    return run_in_pty_talk(rows, cols, lc_all, child, talk, term);
}

void say(const std::string& s) {
    ssize_t w = write(STDOUT_FILENO, s.data(), s.size());
    (void)w;
}

} // namespace

// ---- Headless --------------------------------------------------------------------------

TEST(HeadlessDisplay, ReadsBackCellsCursorAndTones) {
    headless_open(25, 80);
    EXPECT_EQ(display_backend(), Backend::headless);
    put_cell(0, 0, 0xDA, 0x1F);
    put_cell(0, 1, 'A', 0x4E);
    put_cell(24, 79, 0xFB, 0x70);
    put_cell(1, 0, 0, 0x07); // a NUL cell reads as a blank
    const std::string row0 = headless_row_text(0);
    EXPECT_EQ(row0.substr(0, 4), "┌A"); // "┌" takes three bytes
    EXPECT_EQ(headless_row_text(24), std::string(79, ' ') + "√");
    EXPECT_EQ(headless_row_text(1), std::string(80, ' '));
    EXPECT_EQ(headless_screen().size(), 25u);
    EXPECT_EQ(headless_attr(0, 1), 0x4E);
    EXPECT_EQ(headless_char(0, 0), 0xDA);
    EXPECT_EQ(headless_attr(25, 0), 0); // outside: nothing, no crash

    display_set_cursor(3, 7);
    int r = -1, c = -1;
    display_get_cursor(&r, &c);
    EXPECT_EQ(r, 3);
    EXPECT_EQ(c, 7);
    display_set_cursor_shape(0, 7);
    display_get_cursor_shape(&r, &c);
    EXPECT_EQ(r, 0);
    EXPECT_EQ(c, 7);

    display_beep();
    display_tone(10, 100);
    ASSERT_EQ(headless_tones().size(), 2u);
    EXPECT_EQ(headless_tones()[0].duration_cs, -1);
    EXPECT_EQ(headless_tones()[0].freq_hz, -1);
    EXPECT_EQ(headless_tones()[1].duration_cs, 10);
    EXPECT_EQ(headless_tones()[1].freq_hz, 100);

    display_text("one\n");
    display_text("two");
    EXPECT_EQ(headless_text_log(), "one\ntwo");

    headless_open(10, 40); // a fresh screen: blank, records cleared
    EXPECT_EQ(display_info().rows, 10);
    EXPECT_EQ(headless_row_text(0), std::string(40, ' '));
    EXPECT_TRUE(headless_tones().empty());
    EXPECT_TRUE(headless_text_log().empty());
    display_close();
}

TEST(HeadlessDisplay, KeysComeFromTheScript) {
    headless_open();
    int code = 99;
    EXPECT_FALSE(display_peekkey(&code));
    headless_push_keys({-59, 'a'});
    headless_push_keys({0});
    EXPECT_TRUE(display_peekkey(&code));
    EXPECT_EQ(code, -59);
    EXPECT_TRUE(display_peekkey(&code)); // a peek leaves the key waiting
    EXPECT_EQ(display_getkey(), -59);
    EXPECT_EQ(display_getkey(), 'a');
    EXPECT_EQ(display_getkey(), 0);
    EXPECT_FALSE(display_peekkey(&code));
    display_close();
}

TEST(HeadlessDisplayDeathTest, EmptyScriptEndsTheRunAsAFailure) {
    EXPECT_EXIT(
        {
            headless_open();
            display_getkey();
        },
        ::testing::ExitedWithCode(3), "empty key script");
}

TEST(DisplayOpen, EnvironmentChoosesBackendAndMode) {
    display_close();
    {
        EnvScope d("TW_DISPLAY", "headless"), m("TW_MONO", "1");
        std::string error;
        ASSERT_TRUE(display_open(Backend::terminal, &error)) << error;
        EXPECT_EQ(display_backend(), Backend::headless);
        EXPECT_TRUE(display_info().mono);
        EXPECT_EQ(display_info().rows, 25);
        EXPECT_EQ(display_info().cols, 80);
        int start = 0, end = 0;
        display_get_cursor_shape(&start, &end);
        EXPECT_EQ(start, 0x0B); // the monochrome underline
        EXPECT_EQ(end, 0x0C);
        EXPECT_TRUE(display_open(Backend::lines)); // already open: stays as it is
        EXPECT_EQ(display_backend(), Backend::headless);
        display_close();
        display_close(); // twice is harmless
        EXPECT_FALSE(display_is_open());
    }
    {
        EnvScope d("TW_DISPLAY", "vga"), m("TW_MONO", "0");
        std::string error;
        EXPECT_FALSE(display_open(Backend::headless, &error));
        EXPECT_NE(error.find("TW_DISPLAY=vga"), std::string::npos) << error;
        EXPECT_FALSE(display_is_open());
    }
    {
        EnvScope d("TW_DISPLAY", nullptr), m("TW_MONO", nullptr);
        ASSERT_TRUE(display_open(Backend::headless));
        EXPECT_FALSE(display_info().mono);
        display_close();
    }
}

// ---- Lines -----------------------------------------------------------------------------

TEST(LinesDisplay, TextReachesStdoutAsGivenAndInOrder) {
    int out[2], in[2];
    ASSERT_EQ(pipe(out), 0);
    ASSERT_EQ(pipe(in), 0);
    // The keys wait in the pipe before the child starts, so a peek finds them.
    const char keys[] = "q\x1b[A\x7f\n"; // Enter comes as LF without raw mode
    ASSERT_EQ(write(in[1], keys, sizeof keys - 1), ssize_t(sizeof keys - 1));
    std::fflush(nullptr);
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        dup2(out[1], STDOUT_FILENO);
        dup2(out[1], STDERR_FILENO); // one stream shows the order of both
        dup2(in[0], STDIN_FILENO);
        close(out[0]);
        close(in[1]);
        unsetenv("TW_DISPLAY");
        if (!display_open(Backend::lines)) std::_Exit(10);
        display_text("first\n");
        std::fputs("to stderr\n", stderr);
        display_text(std::string(200, 'x') + " \xDA\n"); // never cut; bytes as given
        std::printf("printf %d\n", display_info().cols);
        display_text("two\nlines\n");
        // Keys from standard input through the decoder.
        int peeked = 0, again = 0;
        const bool p1 = display_peekkey(&peeked), p2 = display_peekkey(&again);
        int a = display_getkey(), b = display_getkey(), c = display_getkey();
        int d = display_getkey();
        std::printf("peek %d %d %d %d\nkeys %d %d %d %d\n", p1, peeked, p2, again, a, b, c, d);
        std::fflush(stdout);
        display_getkey(); // the input has ended: exit status 1, never a hang
        std::_Exit(11);
    }
    close(out[1]);
    close(in[0]);
    close(in[1]);
    std::string got = read_all(out[0]);
    close(out[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_EQ(got, "first\nto stderr\n" + std::string(200, 'x') +
                       " \xDA\nprintf 80\ntwo\nlines\npeek 1 113 1 113\nkeys 113 -72 8 13\n"
                       "end of input while waiting for a key\n");
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 1);
}

// ---- Terminal, on a pseudo-terminal ----------------------------------------------------

// Every refusal names the program; one that has a line mode says how to get it.
TEST(TerminalDisplay, RefusesSmallAndDumbTerminalsSayingWhatToDo) {
    const std::string me = std::string(program_invocation_short_name) + ": ";
    const std::string hint = me + "for the line mode run: TW_DISPLAY=lines demo";
    struct Case {
        int rows, cols;
        const char* term;
        const char* line_mode;
        std::string message;
    } cases[] = {
        {24, 80, "xterm-256color", nullptr,
         me + "the window is 80 x 24, 1 row missing: enlarge it to at least 80 x 25"},
        {25, 79, "xterm-256color", "TW_DISPLAY=lines demo",
         me + "the window is 79 x 25, 1 column missing: enlarge it to at least 80 x 25\n" + hint},
        {20, 70, "xterm-256color", nullptr,
         me + "the window is 70 x 20, 10 columns and 5 rows missing: enlarge it to at least "
              "80 x 25"},
        {25, 80, "dumb", "TW_DISPLAY=lines demo",
         me + "Unable to use a dumb terminal (TERM=dumb cannot place the cursor)\n" + hint},
    };
    for (const Case& c : cases) {
        ChildResult r = run_in_pty(
            c.rows, c.cols, "C.UTF-8",
            [&] {
                terminal_backend_install(c.line_mode);
                std::string error;
                if (display_open(Backend::terminal, &error)) return 1;
                say("[" + error + "]");
                return display_is_open() ? 2 : 0;
            },
            "", "", c.term);
        ASSERT_TRUE(WIFEXITED(r.status)) << r.output;
        EXPECT_EQ(WEXITSTATUS(r.status), 0) << r.output;
        std::string shown; // the terminal ends lines with CR LF
        for (char ch : r.output)
            if (ch != '\r') shown += ch;
        EXPECT_NE(shown.find("[" + c.message + "]"), std::string::npos) << shown;
        EXPECT_EQ(shown.find("\x1b[?1049h"), std::string::npos) << "no full screen was entered";
    }
}

TEST(TerminalDisplayDeathTest, ProgramWithoutTheBackendSaysSo) {
    EXPECT_EXIT(
        {
            detail::display_register_backend(Backend::terminal, nullptr);
            setenv("TW_DISPLAY", "terminal", 1);
            std::string error;
            const bool opened = display_open(Backend::lines, &error);
            std::fprintf(stderr, "[%s]\n", error.c_str());
            std::exit(opened ? 2 : 0);
        },
        ::testing::ExitedWithCode(0),
        std::string("\\[") + program_invocation_short_name +
            ": this program has no terminal display \\(TW_DISPLAY=terminal\\)\\]");
}

// Shrunk below the screen of start-up, the terminal shows a notice and no key is taken; grown
// again, the whole screen is drawn and the key typed meanwhile arrives.
TEST(TerminalDisplay, ResizeShowsANoticeWhileTooSmallAndKeepsTheKeys) {
    std::string while_small, after;
    ChildResult r = run_in_pty_talk(
        25, 80, "C.UTF-8",
        [] {
            if (!display_open(Backend::terminal)) return 1;
            put_cell(3, 4, 'Q', 0x07);
            display_flush();
            say("<ready>");
            const int key = display_getkey();
            say("[key " + std::to_string(key) + "]");
            display_close();
            return display_info().rows == 25 && display_info().cols == 80 ? 0 : 2;
        },
        [&](int master, std::string& output) {
            output += read_all(master, "<ready>");
            winsize small = size_of(20, 70), large = size_of(25, 80);
            ioctl(master, TIOCSWINSZ, &small);
            output += read_all(master, "Terminal too small: 80 x 25 needed");
            ssize_t w = write(master, "k", 1);
            (void)w;
            // The notice stays and the key waits while the terminal is small.
            std::string more = read_all(master, "[key", 5);
            while_small = more;
            output += more;
            ioctl(master, TIOCSWINSZ, &large);
            after = read_all(master, "[key 107]");
            output += after;
        });
    ASSERT_TRUE(WIFEXITED(r.status)) << r.output;
    EXPECT_EQ(WEXITSTATUS(r.status), 0) << r.output;
    EXPECT_NE(r.output.find("Terminal too small: 80 x 25 needed"), std::string::npos) << r.output;
    EXPECT_EQ(while_small.find("[key"), std::string::npos) << "a key was taken while too small";
    const std::size_t key = after.find("[key 107]");
    ASSERT_NE(key, std::string::npos) << r.output;
    EXPECT_NE(after.substr(0, key).find('Q'), std::string::npos) << "the screen was drawn again";
}

TEST(TerminalDisplay, DrawsGlyphsAndColours) {
    ChildResult r = run_in_pty(25, 80, "C.UTF-8", [] {
        if (!display_open(Backend::terminal)) return 1;
        put_cell(2, 10, 0xDA, 0x14); // red on blue: the PC's colour bits swap for curses
        put_cell(2, 11, 'X', 0x9C);  // bright red on bright blue (bit 7, 16 colours)
        put_cell(2, 12, 0xFB, 0x07); // the kit's check mark
        put_cell(2, 13, 0x18, 0x07); // arrow up
        display_set_cursor(5, 5);
        display_set_cursor_shape(0, 7); // a full block
        display_flush();
        say("<block>");
        display_set_cursor_shape(6, 7); // the underline
        display_flush();
        say("<underline>");
        display_set_cursor(99, 0); // off the screen: hidden
        display_flush();
        display_close();
        return 0;
    });
    ASSERT_TRUE(WIFEXITED(r.status)) << r.output;
    EXPECT_EQ(WEXITSTATUS(r.status), 0);
    const std::string& o = r.output;
    EXPECT_NE(o.find("┌"), std::string::npos);
    EXPECT_NE(o.find("√↑"), std::string::npos);
    EXPECT_NE(o.find("\x1b[31m"), std::string::npos) << "red foreground";
    EXPECT_NE(o.find("\x1b[44m"), std::string::npos) << "blue background";
    EXPECT_NE(o.find("\x1b[91m"), std::string::npos) << "bright red foreground";
    EXPECT_NE(o.find("\x1b[104m"), std::string::npos) << "bright blue background";
    const std::size_t block = o.find("<block>"), underline = o.find("<underline>");
    ASSERT_NE(underline, std::string::npos) << o;
    EXPECT_NE(o.substr(0, block).find("\x1b[2 q"), std::string::npos) << "block cursor";
    EXPECT_NE(o.substr(0, block).find("\x1b[?12;25h"), std::string::npos) << "very visible";
    EXPECT_NE(o.substr(block, underline - block).find("\x1b[4 q"), std::string::npos);
    EXPECT_NE(o.find("\x1b[?25l", underline), std::string::npos) << "cursor hidden";
    EXPECT_NE(o.find("\x1b[2 q", underline), std::string::npos) << "style reset at close";
    EXPECT_NE(o.rfind("\x1b[?1049l"), std::string::npos) << "screen restored at close";
}

TEST(TerminalDisplay, EightColourTerminalUsesBoldAndBlink) {
    ChildResult r = run_in_pty(
        25, 80, "C.UTF-8",
        [] {
            if (!display_open(Backend::terminal)) return 1;
            put_cell(0, 0, 'A', 0x9C); // bright red on blue, blinking
            put_cell(0, 1, 'B', 0x07); // the default pair
            display_flush();
            display_close();
            return 0;
        },
        "", "", "xterm");
    ASSERT_TRUE(WIFEXITED(r.status)) << r.output;
    EXPECT_EQ(WEXITSTATUS(r.status), 0);
    const std::string& o = r.output;
    EXPECT_NE(o.find("\x1b[31m"), std::string::npos) << "red foreground";
    EXPECT_NE(o.find("\x1b[44m"), std::string::npos) << "blue background";
    // xterm sets bold and blink together through its sgr capability.
    EXPECT_NE(o.find("\x1b[0;1;5m"), std::string::npos) << "bold and blink\n" << o;
    EXPECT_EQ(o.find("\x1b[9"), std::string::npos) << "no bright colours on 8 colours";
}

TEST(TerminalDisplay, AsciiFramesWithoutUtf8Locale) {
    ChildResult r = run_in_pty(25, 80, "C", [] {
        if (!display_open(Backend::terminal)) return 1;
        const std::uint8_t frame[] = {0xDA, 0xC4, 0xBF, 0xB3, 0xCD, 0xBA, 0xDB};
        for (int i = 0; i < 7; ++i)
            put_cell(0, 20 + i, frame[i], 0x07);
        display_flush();
        display_close();
        return 0;
    });
    ASSERT_TRUE(WIFEXITED(r.status)) << r.output;
    EXPECT_NE(r.output.find("+-+|-|#"), std::string::npos) << r.output;
    EXPECT_EQ(r.output.find("\xe2\x94"), std::string::npos) << "no box drawing bytes";
}

TEST(TerminalDisplay, RawKeysAndRestoreOnSignal) {
    ChildResult r = run_in_pty(
        25, 80, "C.UTF-8",
        [] {
            if (!display_open(Backend::terminal)) return 1;
            say("READY");
            int a = display_getkey(), b = display_getkey(), c = display_getkey();
            int d = display_getkey();
            say("[" + std::to_string(a) + " " + std::to_string(b) + " " + std::to_string(c) + " " +
                std::to_string(d) + "]");
            raise(SIGTERM); // the terminal is restored, then the signal ends the process
            return 5;
        },
        "READY", "\x03\x1c\x1b[1;2R\xc3\xa0");
    ASSERT_TRUE(WIFSIGNALED(r.status)) << r.output;
    EXPECT_EQ(WTERMSIG(r.status), SIGTERM);
    // Ctrl-C is key 3 in raw mode, Ctrl-\ the empty key, then Shift-F3 and a typed "à".
    const std::size_t keys = r.output.find("[3 0 -86 133]");
    ASSERT_NE(keys, std::string::npos) << r.output;
    EXPECT_NE(r.output.find("\x1b[?1049l", keys), std::string::npos) << "screen restored";
}

TEST(TerminalDisplay, RestoredWhenTheProgramCallsExit) {
    ChildResult r = run_in_pty(25, 80, "C.UTF-8", [] {
        if (!display_open(Backend::terminal)) return 1;
        put_cell(0, 0, 'Z', 0x07);
        display_flush();
        say("<open>");
        std::exit(7); // no display_close: the exit handler restores the terminal
    });
    ASSERT_TRUE(WIFEXITED(r.status)) << r.output;
    EXPECT_EQ(WEXITSTATUS(r.status), 7);
    const std::size_t open = r.output.find("<open>");
    ASSERT_NE(open, std::string::npos) << r.output;
    EXPECT_NE(r.output.find("\x1b[?1049l", open), std::string::npos) << "screen restored";
}
