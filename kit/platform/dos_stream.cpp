// Buffered file streams with DOS error numbers. Binary and text mode are the same on
// this host.
//
// A stream buffers four windows of its file, which never overlap, so that a file's header, its
// directory and its data can stay buffered together. Reads and writes inside a window touch
// memory only, and a position query makes no host call. Written bytes are handed to the host
// when their window is given to another part of the file, and on a flush, a sync or the close;
// reads always see what was written through the same stream. A seek hands written bytes over
// and drops the windows, so that reads after it see what other handles wrote, unless the
// stream is exclusive (dos_set_exclusive): then a seek only moves the position.
#include "kit/platform/dos_internal.h"
#include "kit/platform/files.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <new>
#include <sys/stat.h>
#include <unistd.h>

namespace plat {

namespace {

constexpr int kWindows = 4;
constexpr std::size_t kWindowSize = 16 * 1024;
constexpr std::int64_t kBlock = 4096; // a window read from the file starts on a block boundary

// Part of the file held in memory: bytes[0, held) are the file's bytes from `start` on.
struct Window {
    char* bytes = nullptr;
    std::int64_t start = 0;
    std::size_t held = 0; // 0: the window is unused
    // Written bytes not handed to the host yet: bytes[dirty_from, dirty_to).
    std::size_t dirty_from = 0, dirty_to = 0;
    std::uint64_t used = 0; // when the window was used last (the stream's use count)

    std::int64_t end() const { return start + static_cast<std::int64_t>(held); }
};

} // namespace

struct DosFile {
    int fd = -1;
    std::string path; // host path
    int drive = 2;
    int error = 0;
    bool can_read = false;
    bool can_write = false;
    bool append = false;            // every write goes to the end of the file
    bool seekable = true;           // false for pipes and terminals: bytes in order, no positioning
    bool exclusive = false;         // no other handle changes the file: a seek keeps the windows
    std::unique_ptr<char[]> buffer; // the windows' bytes
    Window win[kWindows];
    int last = 0;                 // the window used last
    std::int64_t last_limit = -1; // where the last window may grow to (-1: to be found)
    std::uint64_t uses = 0;       // use count for the windows' `used`
    std::int64_t pos = 0;         // the stream position
    std::int64_t append_at = -1;  // where the last write of an append stream ended
};

namespace {

using detail::AREA_DATA;
using detail::AREA_DIRECTORY;
using detail::last_errno;
using detail::RETRY;

int fail(DosFile* f, int dos_err) {
    f->error = dos_err;
    return dos_err;
}

int settle_stream(DosFile* f, int host_errno, bool writing) {
    return detail::settle(host_errno, writing, f->drive, AREA_DATA, nullptr);
}

int open_flags(OpenMode mode) {
    switch (mode) {
    case OpenMode::read:
        return O_RDONLY;
    case OpenMode::write:
        return O_WRONLY | O_CREAT | O_TRUNC;
    case OpenMode::update:
        return O_RDWR;
    case OpenMode::append:
        return O_WRONLY | O_CREAT | O_APPEND;
    case OpenMode::create_new:
        return O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW;
    }
    return -1;
}

// The window that holds the byte at the stream position, or null.
Window* holding(DosFile* f) {
    for (int i = 0; i < kWindows; ++i) {
        Window& w = f->win[i];
        if (w.held && f->pos >= w.start && f->pos < w.end()) {
            if (f->last != i) f->last_limit = -1;
            f->last = i;
            w.used = ++f->uses;
            return &w;
        }
    }
    return nullptr;
}

// Where window `w` may grow to: its size, and never into another window.
std::int64_t limit_of(const DosFile* f, const Window& w) {
    std::int64_t limit = w.start + static_cast<std::int64_t>(kWindowSize);
    for (const Window& o : f->win)
        if (&o != &w && o.held && o.start > w.start) limit = std::min(limit, o.start);
    return limit;
}

// The window that takes a write at the stream position (inside it or right after its held
// bytes), or null.
Window* taking(DosFile* f) {
    for (int i = 0; i < kWindows; ++i) {
        Window& w = f->win[i];
        if (!w.held || f->pos < w.start || f->pos > w.end()) continue;
        const std::int64_t limit = limit_of(f, w);
        if (f->pos < limit) {
            f->last = i;
            f->last_limit = limit;
            w.used = ++f->uses;
            return &w;
        }
    }
    return nullptr;
}

// Hands the written bytes of a window to the host: 0 or a host errno. What was handed over
// leaves the dirty range, so a retry goes on where a failure stopped.
int write_back(DosFile* f, Window& w) {
    while (w.dirty_from < w.dirty_to) {
        const char* p = w.bytes + w.dirty_from;
        const std::size_t n = w.dirty_to - w.dirty_from;
        errno = 0;
        const ssize_t k =
            f->seekable ? pwrite(f->fd, p, n, w.start + w.dirty_from) : write(f->fd, p, n);
        if (k < 0 && errno == EINTR) continue;
        if (k < 0) return last_errno();
        if (k == 0) return ENOSPC; // nothing taken: the disk is full
        w.dirty_from += static_cast<std::size_t>(k);
    }
    w.dirty_from = w.dirty_to = 0;
    return 0;
}

int write_back_all(DosFile* f) {
    for (Window& w : f->win)
        if (int e = write_back(f, w)) return e;
    return 0;
}

// A window handed over and emptied for another part of the file: when the stream runs on
// past the window it used last, that one (it moves along, and a pipe gets its bytes in
// order); else an unused one; else the one used longest ago. Null with *err when its written
// bytes cannot be handed over.
Window* free_window(DosFile* f, int* err) {
    const Window& l = f->win[f->last];
    const bool runs_on = l.held && f->pos >= l.start &&
                         f->pos - l.start < 2 * static_cast<std::int64_t>(kWindowSize);
    int i = f->last;
    if (!runs_on)
        for (int j = 0; j < kWindows; ++j) {
            const Window& a = f->win[j];
            if (!a.held) {
                i = j;
                break;
            }
            if (j == 0 || a.used < f->win[i].used) i = j;
        }
    Window& w = f->win[i];
    if ((*err = write_back(f, w)) != 0) return nullptr;
    w.held = 0;
    f->last = i;
    f->last_limit = -1;
    w.used = ++f->uses;
    return &w;
}

// Reads the part of the file at the stream position into a free window; no window holds the
// position yet. The window starts on a block boundary, one block before the position's, but
// never inside another window, and ends before the next one. Where the file on disk ends
// before buffered bytes further on, the gap reads as zeros (a hole once they are handed
// over). *writing tells that handing over written bytes failed. Returns 0 (the window holds
// nothing at the end of the file) or a host errno.
int fill(DosFile* f, bool* writing) {
    int err = 0;
    Window* w = free_window(f, &err);
    if (!w) {
        *writing = true;
        return err;
    }
    // A block more before the position serves a reader that looks a record ahead and back.
    std::int64_t start =
        f->seekable ? std::max<std::int64_t>(f->pos - f->pos % kBlock - kBlock, 0) : f->pos;
    std::int64_t end = start + static_cast<std::int64_t>(kWindowSize);
    bool bytes_after = false;
    for (const Window& o : f->win) {
        if (&o == w || !o.held) continue;
        if (o.start <= f->pos) {
            start = std::max(start, o.end());
        } else {
            end = std::min(end, o.start);
            bytes_after = true;
        }
    }
    w->start = start;
    const auto room = static_cast<std::size_t>(end - start);
    // Reads until the position is covered, the window is full or the file ends.
    while (w->held < room && w->end() <= f->pos) {
        char* p = w->bytes + w->held;
        const std::size_t n = room - w->held;
        errno = 0;
        const ssize_t k = f->seekable ? pread(f->fd, p, n, w->end()) : read(f->fd, p, n);
        if (k < 0 && errno == EINTR) continue;
        if (k < 0) {
            w->held = 0;
            return last_errno();
        }
        if (k == 0) break;
        w->held += static_cast<std::size_t>(k);
    }
    if (bytes_after && f->seekable && w->held < room) {
        std::memset(w->bytes + w->held, 0, room - w->held);
        w->held = room;
    }
    return 0;
}

// Start of the first window after the stream position, or -1 when there is none.
std::int64_t next_window(const DosFile* f) {
    std::int64_t next = -1;
    for (const Window& o : f->win)
        if (o.held && o.start > f->pos && (next < 0 || o.start < next)) next = o.start;
    return next;
}

// Bytes [pos, pos + n) that no window holds go straight between the caller and the host, for a
// transfer of at least a window's size: as many of n as lie before the next window.
std::size_t direct_span(const DosFile* f, std::size_t n) {
    if (n < kWindowSize) return 0;
    const std::int64_t next = next_window(f);
    if (next >= 0) n = std::min(n, static_cast<std::size_t>(next - f->pos));
    return n < kWindowSize ? 0 : n;
}

// Logical end of the file: its size on disk, or further where written bytes are buffered.
int end_of(DosFile* f, std::int64_t* end) {
    struct stat st {};
    if (fstat(f->fd, &st) != 0) return last_errno();
    *end = st.st_size;
    for (const Window& w : f->win)
        if (w.held) *end = std::max(*end, w.end());
    return 0;
}

// Reads on from *got towards n bytes; stops early at the end of the file.
int read_more(DosFile* f, char* p, std::size_t n, std::size_t* got, bool* writing) {
    while (*got < n) {
        Window* w = holding(f);
        if (!w && f->seekable) {
            if (const std::size_t span = direct_span(f, n - *got)) {
                errno = 0;
                const ssize_t k = pread(f->fd, p + *got, span, f->pos);
                if (k < 0 && errno == EINTR) continue;
                if (k < 0) return last_errno();
                std::size_t moved = static_cast<std::size_t>(k);
                if (moved < span && next_window(f) >= 0) { // a hole before buffered bytes
                    std::memset(p + *got + moved, 0, span - moved);
                    moved = span;
                }
                *got += moved;
                f->pos += static_cast<std::int64_t>(moved);
                if (moved < span) return 0; // end of file
                continue;
            }
        }
        if (!w) {
            if (int e = fill(f, writing)) return e;
            if (!(w = holding(f))) return 0; // end of file
        }
        const auto at = static_cast<std::size_t>(f->pos - w->start);
        const std::size_t k = std::min(n - *got, w->held - at);
        std::memcpy(p + *got, w->bytes + at, k);
        *got += k;
        f->pos += static_cast<std::int64_t>(k);
    }
    return 0;
}

// Puts k bytes into window `w` at the stream position, which it holds or borders, and
// advances the position.
void store(DosFile* f, Window& w, const char* p, std::size_t k) {
    const auto at = static_cast<std::size_t>(f->pos - w.start);
    std::memcpy(w.bytes + at, p, k);
    if (w.dirty_from == w.dirty_to) {
        w.dirty_from = at;
        w.dirty_to = at + k;
    } else { // held bytes between two written runs are the file's own: rewriting is harmless
        w.dirty_from = std::min(w.dirty_from, at);
        w.dirty_to = std::max(w.dirty_to, at + k);
    }
    w.held = std::max(w.held, at + k);
    f->pos += static_cast<std::int64_t>(k);
}

// Writes on from *done towards n bytes into the windows, moving one where needed.
int write_more(DosFile* f, const char* p, std::size_t n, std::size_t* done) {
    if (f->append && f->pos != f->append_at)
        if (int e = end_of(f, &f->pos)) return e;
    while (*done < n) {
        Window* w = taking(f);
        if (!w) {
            if (const std::size_t span = direct_span(f, n - *done)) {
                // Where the host places bytes in sequence, buffered ones go first.
                if (!f->seekable || f->append)
                    if (int e = write_back_all(f)) return e;
                errno = 0;
                const ssize_t k = f->seekable ? pwrite(f->fd, p + *done, span, f->pos)
                                              : write(f->fd, p + *done, span);
                if (k < 0 && errno == EINTR) continue;
                if (k < 0) return last_errno();
                if (k == 0) return ENOSPC;
                *done += static_cast<std::size_t>(k);
                f->pos += k;
                continue;
            }
        }
        if (!w) { // no window holds or borders the position: one starts there
            int err = 0;
            if (!(w = free_window(f, &err))) return err;
            w->start = f->pos;
        }
        const std::size_t k =
            std::min(n - *done, static_cast<std::size_t>(limit_of(f, *w) - f->pos));
        store(f, *w, p + *done, k);
        *done += k;
    }
    if (f->append) f->append_at = f->pos;
    return 0;
}

} // namespace

int dos_open(const char* path, OpenMode mode, DosFile** out, NameMatch match) {
    int host_errno = 0;
    return detail::open_file(path, mode, out, &host_errno, match);
}

int detail::open_file(const char* path, OpenMode mode, DosFile** out, int* host_errno,
                      NameMatch match) {
    *out = nullptr;
    *host_errno = 0;
    int flags = open_flags(mode);
    if (flags < 0) return DOS_EINVALID;
    detail::Resolved r;
    if (int err = detail::resolve(path, &r, match)) return err;
    bool writing = mode != OpenMode::read;
    int fd = -1;
    bool regular = false;
    int err = detail::run(
        FileOp::open, writing, r.drive, AREA_DIRECTORY, &r.host,
        [&] {
            fd = open(r.host.c_str(), flags | O_CLOEXEC, 0666);
            if (fd < 0) return last_errno();
            struct stat st {};
            if (fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) { // DOS opens no directories
                close(fd);
                fd = -1;
                return EISDIR;
            }
            regular = S_ISREG(st.st_mode);
            return 0;
        },
        host_errno);
    if (err != DOS_OK) return err;
    auto f = std::unique_ptr<DosFile>(new (std::nothrow) DosFile);
    if (f) f->buffer.reset(new (std::nothrow) char[kWindows * kWindowSize]);
    if (!f || !f->buffer) {
        close(fd);
        if (mode == OpenMode::create_new) unlink(r.host.c_str()); // made here, left empty
        return DOS_ENOMEM;
    }
    f->fd = fd;
    for (int i = 0; i < kWindows; ++i)
        f->win[i].bytes = f->buffer.get() + i * kWindowSize;
    f->seekable = regular || lseek(fd, 0, SEEK_CUR) >= 0;
    f->append = mode == OpenMode::append;
    f->path = r.host;
    f->drive = r.drive;
    f->can_read =
        mode == OpenMode::read || mode == OpenMode::update || mode == OpenMode::create_new;
    f->can_write = mode != OpenMode::read;
    *out = f.release();
    return DOS_OK;
}

int dos_read(DosFile* f, void* buf, std::size_t n, std::size_t* got) {
    *got = 0;
    if (!f->can_read) return fail(f, DOS_EACCESS);
    char* p = static_cast<char*>(buf);
    for (;;) {
        bool writing = false;
        int host_errno = fault_check(FileOp::read);
        if (host_errno == 0) host_errno = read_more(f, p, n, got, &writing);
        if (host_errno == 0) return DOS_OK; // complete, or end of file
        int r = settle_stream(f, host_errno, writing);
        if (r != RETRY) return fail(f, r);
    }
}

int dos_getc(DosFile* f) {
    if (!f->can_read) {
        f->error = DOS_EACCESS;
        return -2;
    }
    for (;;) {
        bool writing = false;
        int host_errno = fault_check(FileOp::read);
        if (host_errno == 0) {
            Window& l = f->win[f->last];
            if (l.held && f->pos >= l.start && f->pos < l.end())
                return static_cast<unsigned char>(l.bytes[f->pos++ - l.start]);
            Window* w = holding(f);
            if (!w && (host_errno = fill(f, &writing)) == 0) w = holding(f);
            if (host_errno == 0) {
                if (!w) return -1;
                return static_cast<unsigned char>(w->bytes[f->pos++ - w->start]);
            }
        }
        int r = settle_stream(f, host_errno, writing);
        if (r != RETRY) {
            f->error = r;
            return -2;
        }
    }
}

int dos_write(DosFile* f, const void* buf, std::size_t n) {
    if (!f->can_write) return fail(f, DOS_EACCESS);
    const char* p = static_cast<const char*>(buf);
    std::size_t done = 0;
    for (;;) {
        int host_errno = fault_check(FileOp::write);
        if (host_errno == 0) host_errno = write_more(f, p, n, &done);
        if (host_errno == 0) return DOS_OK;
        int r = settle_stream(f, host_errno, true);
        if (r != RETRY) return fail(f, r);
    }
}

int dos_putc(DosFile* f, int byte) {
    // The byte after the last window's bytes, or among them, goes straight in.
    Window& w = f->win[f->last];
    if (f->can_write && !f->append && w.held && f->pos >= w.start && f->pos <= w.end() &&
        f->pos < f->last_limit && fault_detail::armed == 0) {
        fault_check(FileOp::write); // counted as every write is
        const char c = static_cast<char>(byte);
        store(f, w, &c, 1);
        return DOS_OK;
    }
    const char c = static_cast<char>(byte);
    return dos_write(f, &c, 1);
}

int dos_seek(DosFile* f, std::int64_t offset, int whence) {
    int err = detail::run(FileOp::seek, false, f->drive, AREA_DATA, nullptr, [&] {
        if (!f->seekable) return ESPIPE;
        std::int64_t base = 0;
        if (whence == SEEK_CUR)
            base = f->pos;
        else if (whence == SEEK_END) {
            if (int e = end_of(f, &base)) return e;
        } else if (whence != SEEK_SET)
            return EINVAL;
        if (offset < -base) return EINVAL; // before the start of the file
        if (!f->exclusive) {
            if (int e = write_back_all(f)) return e;
            for (Window& w : f->win)
                w.held = 0;
            f->last_limit = -1;
        }
        f->pos = base + offset;
        return 0;
    });
    return err ? fail(f, err) : DOS_OK;
}

void dos_set_exclusive(DosFile* f) {
    f->exclusive = true;
}

int dos_tell(DosFile* f, std::int64_t* pos) {
    int err = detail::run(FileOp::tell, false, f->drive, AREA_DATA, nullptr, [&] {
        if (!f->seekable) return ESPIPE;
        *pos = f->pos;
        return 0;
    });
    return err ? fail(f, err) : DOS_OK;
}

int dos_size(DosFile* f, std::int64_t* size) {
    int err = detail::run(FileOp::tell, false, f->drive, AREA_DATA, nullptr,
                          [&] { return end_of(f, size); });
    return err ? fail(f, err) : DOS_OK;
}

int dos_flush(DosFile* f) {
    int err = detail::run(FileOp::flush, true, f->drive, AREA_DATA, nullptr,
                          [&] { return write_back_all(f); });
    return err ? fail(f, err) : DOS_OK;
}

int dos_sync(DosFile* f) {
    int err = detail::run(FileOp::flush, true, f->drive, AREA_DATA, nullptr, [&] {
        if (int e = write_back_all(f)) return e;
        errno = 0;
        if (fsync(f->fd) != 0 && errno != EINVAL) return last_errno();
        return 0;
    });
    return err ? fail(f, err) : DOS_OK;
}

int dos_close(DosFile* f) {
    if (!f) return DOS_OK;
    std::unique_ptr<DosFile> owned(f);
    // Buffered bytes are handed over first, where a retry is still possible.
    int err = detail::run(FileOp::close, f->can_write, f->drive, AREA_DATA, nullptr,
                          [&] { return write_back_all(f); });
    errno = 0;
    if (close(f->fd) != 0 && err == DOS_OK)
        err = detail::settle(last_errno(), f->can_write, f->drive, AREA_DATA, nullptr, false);
    f->fd = -1;
    return err;
}

int dos_file_error(const DosFile* f) {
    return f->error;
}
const std::string& dos_file_path(const DosFile* f) {
    return f->path;
}

} // namespace plat
