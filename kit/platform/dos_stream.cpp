// Buffered file streams with DOS error numbers. Binary and text mode are the same on
// this host.
//
// A stream keeps one buffer over a window of its file. Reads and writes inside the window
// touch memory only and a position query makes no host call. Written bytes are handed to the
// host when the stream works outside the window, and on a flush, a sync or the close; reads
// always see what was written through the same stream. A seek hands written bytes over and
// drops the window, so that reads after it see what other handles wrote, unless the stream
// is exclusive (dos_set_exclusive): then a seek only moves the position.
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

constexpr std::size_t kBufferSize = 64 * 1024;
constexpr std::int64_t kBlock = 4096; // a window read from the file starts on a block boundary

} // namespace

struct DosFile {
    int fd = -1;
    std::string path; // host path
    int drive = 2;
    int error = 0;
    bool can_read = false;
    bool can_write = false;
    bool append = false;    // every write goes to the end of the file
    bool seekable = true;   // false for pipes and terminals: bytes in order, no positioning
    bool exclusive = false; // no other handle changes the file: a seek keeps the window
    std::unique_ptr<char[]> buffer;
    std::int64_t pos = 0;   // the stream position
    std::int64_t start = 0; // file offset of buffer[0]
    std::size_t held = 0;   // buffer[0, held) holds the file's bytes from `start` on
    // Written bytes not handed to the host yet: buffer[dirty_from, dirty_to).
    std::size_t dirty_from = 0, dirty_to = 0;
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

std::int64_t window_end(const DosFile* f) {
    return f->start + static_cast<std::int64_t>(f->held);
}

bool in_window(const DosFile* f) {
    return f->pos >= f->start && f->pos < window_end(f);
}

// Hands the written bytes of the window to the host: 0 or a host errno. What was handed
// over leaves the dirty range, so a retry goes on where a failure stopped.
int write_back(DosFile* f) {
    while (f->dirty_from < f->dirty_to) {
        const char* p = f->buffer.get() + f->dirty_from;
        const std::size_t n = f->dirty_to - f->dirty_from;
        errno = 0;
        const ssize_t k =
            f->seekable ? pwrite(f->fd, p, n, f->start + f->dirty_from) : write(f->fd, p, n);
        if (k < 0 && errno == EINTR) continue;
        if (k < 0) return last_errno();
        if (k == 0) return ENOSPC; // nothing taken: the disk is full
        f->dirty_from += static_cast<std::size_t>(k);
    }
    f->dirty_from = f->dirty_to = 0;
    return 0;
}

// Moves the window to the block that holds the stream position and reads it. *writing
// tells that handing over the old window's bytes failed. 0 or a host errno.
int fill(DosFile* f, bool* writing) {
    if (int e = write_back(f)) {
        *writing = true;
        return e;
    }
    f->held = 0;
    f->start = f->seekable ? f->pos - f->pos % kBlock : f->pos;
    // Reads until the position is covered, the buffer is full or the file ends.
    while (f->held < kBufferSize && window_end(f) <= f->pos) {
        char* p = f->buffer.get() + f->held;
        const std::size_t n = kBufferSize - f->held;
        errno = 0;
        const ssize_t k = f->seekable ? pread(f->fd, p, n, window_end(f)) : read(f->fd, p, n);
        if (k < 0 && errno == EINTR) continue;
        if (k < 0) return last_errno();
        if (k == 0) break;
        f->held += static_cast<std::size_t>(k);
    }
    return 0;
}

// Logical end of the file: its size on disk, or further where written bytes are buffered.
int end_of(DosFile* f, std::int64_t* end) {
    struct stat st {};
    if (fstat(f->fd, &st) != 0) return last_errno();
    *end = std::max<std::int64_t>(st.st_size, f->held ? window_end(f) : 0);
    return 0;
}

// Reads on from *got towards n bytes; stops early at the end of the file.
int read_more(DosFile* f, char* p, std::size_t n, std::size_t* got, bool* writing) {
    while (*got < n) {
        if (!in_window(f)) {
            if (int e = fill(f, writing)) return e;
            if (!in_window(f)) return 0; // end of file
        }
        const auto at = static_cast<std::size_t>(f->pos - f->start);
        const std::size_t k = std::min(n - *got, f->held - at);
        std::memcpy(p + *got, f->buffer.get() + at, k);
        *got += k;
        f->pos += static_cast<std::int64_t>(k);
    }
    return 0;
}

// Writes on from *done towards n bytes into the window, moving it where needed.
int write_more(DosFile* f, const char* p, std::size_t n, std::size_t* done) {
    if (f->append && f->pos != window_end(f))
        if (int e = end_of(f, &f->pos)) return e;
    while (*done < n) {
        // The window takes bytes at its held bytes or right after them, up to its size.
        if (f->pos < f->start || f->pos > window_end(f) ||
            f->pos - f->start >= static_cast<std::int64_t>(kBufferSize)) {
            if (int e = write_back(f)) return e;
            f->start = f->pos;
            f->held = 0;
        }
        const auto at = static_cast<std::size_t>(f->pos - f->start);
        const std::size_t k = std::min(n - *done, kBufferSize - at);
        std::memcpy(f->buffer.get() + at, p + *done, k);
        if (f->dirty_from == f->dirty_to) {
            f->dirty_from = at;
            f->dirty_to = at + k;
        } else { // held bytes between two written runs are the file's own: rewriting is harmless
            f->dirty_from = std::min(f->dirty_from, at);
            f->dirty_to = std::max(f->dirty_to, at + k);
        }
        f->held = std::max(f->held, at + k);
        f->pos += static_cast<std::int64_t>(k);
        *done += k;
    }
    return 0;
}

} // namespace

int dos_open(const char* path, OpenMode mode, DosFile** out) {
    int host_errno = 0;
    return detail::open_file(path, mode, out, &host_errno);
}

int detail::open_file(const char* path, OpenMode mode, DosFile** out, int* host_errno) {
    *out = nullptr;
    *host_errno = 0;
    int flags = open_flags(mode);
    if (flags < 0) return DOS_EINVALID;
    detail::Resolved r;
    if (int err = detail::resolve(path, &r)) return err;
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
    if (f) f->buffer.reset(new (std::nothrow) char[kBufferSize]);
    if (!f || !f->buffer) {
        close(fd);
        if (mode == OpenMode::create_new) unlink(r.host.c_str()); // made here, left empty
        return DOS_ENOMEM;
    }
    f->fd = fd;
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
        if (host_errno == 0 && !in_window(f)) host_errno = fill(f, &writing);
        if (host_errno == 0) {
            if (!in_window(f)) return -1;
            return static_cast<unsigned char>(
                f->buffer[static_cast<std::size_t>(f->pos++ - f->start)]);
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
            if (int e = write_back(f)) return e;
            f->held = 0;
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
                          [&] { return write_back(f); });
    return err ? fail(f, err) : DOS_OK;
}

int dos_sync(DosFile* f) {
    int err = detail::run(FileOp::flush, true, f->drive, AREA_DATA, nullptr, [&] {
        if (int e = write_back(f)) return e;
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
                          [&] { return write_back(f); });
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
