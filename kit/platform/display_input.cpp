// Keys read from a file descriptor and decoded into kit key codes.
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "kit/platform/display_backend.h"

namespace plat::detail {

// Turns bytes from a file descriptor into key codes. Peek and getkey share key_input_wait, which
// alternates between asking the decoder for a finished key and polling for more bytes, timed by
// the monotonic clock so that setting the date disturbs no wait. The state sits in the caller's
// KeyInput, where a peeked key is held until the next getkey takes it.
std::int64_t steady_ms() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<std::int64_t>(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
}

void key_input_setup(KeyInput& in, int fd) {
    in.fd = fd;
    in.decoder.clear();
    in.ended = false;
    in.has_held = false;
    // The interrupt hook and wake pipe are reset too, so a backend has to set them after this
    // call.
    in.on_interrupt = nullptr;
    in.wake_fd = -1;
    int delay = 25;
    if (const char* v = std::getenv("ESCDELAY")) {
        char* end = nullptr;
        long ms = std::strtol(v, &end, 10);
        // The whole value must be a number from 0 to 10000; "50ms" or "-1" leaves the delay at 25.
        if (end != v && *end == '\0' && ms >= 0 && ms <= 10000) delay = static_cast<int>(ms);
    }
    in.decoder.set_esc_delay_ms(delay);
}

void drain_wake_pipe(int fd) {
    char buf[64];
    // Ends when read fails on the empty pipe; a blocking pipe would hang here.
    while (fd >= 0 && read(fd, buf, sizeof buf) > 0) {
    }
}

namespace {

// Takes a decoded key, ringing for refused characters on the way.
bool take(KeyInput& in, std::int64_t now, int* code, void (*refuse)()) {
    std::optional<int> k = in.decoder.next(now);
    for (int n = in.decoder.take_refused(); n > 0 && refuse; --n)
        refuse();
    if (!k) return false;
    *code = *k;
    return true;
}

} // namespace

bool key_input_wait(KeyInput& in, int timeout_ms, int* code, void (*refuse)()) {
    const std::int64_t start = steady_ms();
    for (;;) {
        std::int64_t now = steady_ms();
        if (take(in, now, code, refuse)) return true;
        if (in.ended) { // whatever is left resolves as if the delay had passed
            return take(in, now + 3600 * 1000, code, refuse);
        }
        int wait = -1;
        if (timeout_ms >= 0)
            wait = static_cast<int>(std::max<std::int64_t>(0, start + timeout_ms - now));
        int pending = in.decoder.pending_timeout_ms(now);
        // A pending Esc shortens a longer wait (100 becomes 25) but also stretches a zero wait, so
        // that a peek can tell a lone Esc from the start of a sequence.
        if (pending >= 0 && (wait < 0 || wait == 0 || pending < wait)) wait = pending;
        pollfd fds[2] = {{in.fd, POLLIN, 0}, {in.wake_fd, POLLIN, 0}};
        const pollfd& p = fds[0];
        int r = poll(fds, in.wake_fd >= 0 ? 2 : 1, wait);
        if (r > 0 && (fds[1].revents & POLLIN)) { // a signal came
            drain_wake_pipe(in.wake_fd);
            if (in.on_interrupt) in.on_interrupt();
            continue;
        }
        if (r < 0) {
            if (errno == EINTR) {
                if (in.on_interrupt) in.on_interrupt();
                continue;
            }
            in.ended = true;
            continue;
        }
        // Nothing came: done once the time is up and no Esc is pending.
        if (r == 0 || !(p.revents & (POLLIN | POLLHUP | POLLERR))) {
            // With an Esc pending the loop goes round again, so that take can deliver it once its
            // delay is over.
            if (pending < 0 && timeout_ms >= 0 && steady_ms() >= start + timeout_ms) return false;
            continue;
        }
        unsigned char buf[256];
        ssize_t got = read(in.fd, buf, sizeof buf);
        if (got < 0) {
            if (errno == EINTR || errno == EAGAIN) continue;
            in.ended = true;
            continue;
        }
        if (got == 0) {
            in.ended = true;
            continue;
        }
        // The poll may have slept, so the time is read afresh; a stale one would make a new Esc
        // look old.
        now = steady_ms();
        for (ssize_t i = 0; i < got; ++i)
            in.decoder.feed(buf[i], now);
    }
}

int key_input_getkey(KeyInput& in, void (*refuse)()) {
    if (in.has_held) {
        in.has_held = false;
        return in.held;
    }
    int code = 0;
    // Without a timeout, false can only mean that the input has ended.
    if (key_input_wait(in, -1, &code, refuse)) return code;
    key_input_ended();
}

bool key_input_peekkey(KeyInput& in, int* code, void (*refuse)()) {
    if (!in.has_held) {
        // At the end of input a peek only reports no key; it is getkey that ends the process.
        if (!key_input_wait(in, 0, &in.held, refuse)) return false;
        in.has_held = true;
    }
    *code = in.held;
    return true;
}

void key_input_ended() {
    // Closed first, so that the message lands on the restored terminal.
    display_close();
    std::fflush(stdout);
    std::fputs("end of input while waiting for a key\n", stderr);
    std::exit(1);
}

} // namespace plat::detail
