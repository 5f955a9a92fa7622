// Buffered file streams with DOS error numbers. Binary and text mode are the same on
// this host.
#include "kit/platform/dos_internal.h"
#include "kit/platform/files.h"

#include <cstdio>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace plat {

namespace {

constexpr std::size_t kBufferSize = 64 * 1024;

enum class Direction { none, reading, writing };

} // namespace

struct DosFile {
    FILE* fp = nullptr;
    std::string path; // host path
    int drive = 2;
    int error = 0;
    bool can_read = false;
    bool can_write = false;
    Direction last = Direction::none;
    std::unique_ptr<char[]> buffer;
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

// C streams need a positioning call between reading and writing on an update stream.
void turn(DosFile* f, Direction to) {
    if (f->last != Direction::none && f->last != to) fseeko(f->fp, 0, SEEK_CUR);
    f->last = to;
}

// The errno of a stream operation that failed; stream error state cleared for a retry.
int stream_errno(DosFile* f) {
    int err = last_errno();
    clearerr(f->fp);
    return err;
}

int settle_stream(DosFile* f, int host_errno, bool writing) {
    return detail::settle(host_errno, writing, f->drive, AREA_DATA, nullptr);
}

int open_flags(OpenMode mode, const char** fmode) {
    switch (mode) {
    case OpenMode::read:
        *fmode = "rb";
        return O_RDONLY;
    case OpenMode::write:
        *fmode = "wb";
        return O_WRONLY | O_CREAT | O_TRUNC;
    case OpenMode::update:
        *fmode = "r+b";
        return O_RDWR;
    case OpenMode::append:
        *fmode = "ab";
        return O_WRONLY | O_CREAT | O_APPEND;
    case OpenMode::create_new:
        *fmode = "r+b";
        return O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW;
    }
    return -1;
}

int getc_slow(DosFile* f, int host_errno) {
    for (;;) {
        int r = settle_stream(f, host_errno, false);
        if (r != RETRY) {
            f->error = r;
            return -2;
        }
        host_errno = fault_check(FileOp::read);
        if (host_errno) continue;
        errno = 0;
        int c = getc_unlocked(f->fp);
        if (c != EOF) return c;
        if (!ferror(f->fp)) return -1;
        host_errno = stream_errno(f);
    }
}

int putc_slow(DosFile* f, int byte, int host_errno) {
    for (;;) {
        int r = settle_stream(f, host_errno, true);
        if (r != RETRY) return fail(f, r);
        host_errno = fault_check(FileOp::write);
        if (host_errno) continue;
        errno = 0;
        if (putc_unlocked(byte, f->fp) != EOF) return DOS_OK;
        host_errno = stream_errno(f);
    }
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
    const char* fmode = nullptr;
    int flags = open_flags(mode, &fmode);
    if (flags < 0) return DOS_EINVALID;
    detail::Resolved r;
    if (int err = detail::resolve(path, &r, match)) return err;
    bool writing = mode != OpenMode::read;
    int fd = -1;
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
            return 0;
        },
        host_errno);
    if (err != DOS_OK) return err;
    auto f = std::make_unique<DosFile>();
    f->fp = fdopen(fd, fmode);
    if (!f->fp) {
        int e = last_errno();
        close(fd);
        if (mode == OpenMode::create_new) unlink(r.host.c_str()); // made here, left empty
        return dos_error_from_errno(e);
    }
    f->buffer = std::make_unique<char[]>(kBufferSize);
    setvbuf(f->fp, f->buffer.get(), _IOFBF, kBufferSize);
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
    turn(f, Direction::reading);
    char* p = static_cast<char*>(buf);
    for (;;) {
        int host_errno = fault_check(FileOp::read);
        if (host_errno == 0) {
            errno = 0;
            std::size_t k = fread(p + *got, 1, n - *got, f->fp);
            *got += k;
            if (*got == n || !ferror(f->fp)) return DOS_OK; // complete, or end of file
            host_errno = stream_errno(f);
        }
        int r = settle_stream(f, host_errno, false);
        if (r != RETRY) return fail(f, r);
    }
}

int dos_getc(DosFile* f) {
    if (f->last != Direction::reading) {
        if (!f->can_read) {
            f->error = DOS_EACCESS;
            return -2;
        }
        turn(f, Direction::reading);
    }
    if (int e = fault_check(FileOp::read)) return getc_slow(f, e);
    int c = getc_unlocked(f->fp);
    if (c != EOF) return c;
    if (!ferror(f->fp)) return -1;
    return getc_slow(f, stream_errno(f));
}

int dos_write(DosFile* f, const void* buf, std::size_t n) {
    if (!f->can_write) return fail(f, DOS_EACCESS);
    turn(f, Direction::writing);
    const char* p = static_cast<const char*>(buf);
    std::size_t done = 0;
    for (;;) {
        int host_errno = fault_check(FileOp::write);
        if (host_errno == 0) {
            errno = 0;
            done += fwrite(p + done, 1, n - done, f->fp);
            if (done == n) return DOS_OK;
            host_errno = ferror(f->fp) ? stream_errno(f) : ENOSPC; // a short write: disk full
        }
        int r = settle_stream(f, host_errno, true);
        if (r != RETRY) return fail(f, r);
    }
}

int dos_putc(DosFile* f, int byte) {
    if (f->last != Direction::writing) {
        if (!f->can_write) return fail(f, DOS_EACCESS);
        turn(f, Direction::writing);
    }
    int host_errno = fault_check(FileOp::write);
    if (host_errno == 0) {
        if (putc_unlocked(byte, f->fp) != EOF) return DOS_OK;
        host_errno = stream_errno(f);
    }
    return putc_slow(f, byte, host_errno);
}

int dos_seek(DosFile* f, std::int64_t offset, int whence) {
    int err = detail::run(FileOp::seek, false, f->drive, AREA_DATA, nullptr, [&] {
        errno = 0;
        return fseeko(f->fp, static_cast<off_t>(offset), whence) == 0 ? 0 : last_errno();
    });
    f->last = Direction::none;
    return err ? fail(f, err) : DOS_OK;
}

int dos_tell(DosFile* f, std::int64_t* pos) {
    int err = detail::run(FileOp::tell, false, f->drive, AREA_DATA, nullptr, [&] {
        errno = 0;
        off_t p = ftello(f->fp);
        if (p < 0) return last_errno();
        *pos = p;
        return 0;
    });
    return err ? fail(f, err) : DOS_OK;
}

int dos_size(DosFile* f, std::int64_t* size) {
    int err = detail::run(FileOp::tell, false, f->drive, AREA_DATA, nullptr, [&] {
        struct stat st {};
        if (fstat(fileno(f->fp), &st) != 0) return last_errno();
        off_t size_on_disk = st.st_size;
        // Bytes still in the buffer may lie past the end on disk.
        off_t pos = f->last == Direction::writing ? ftello(f->fp) : 0;
        *size = pos > size_on_disk ? pos : size_on_disk;
        return 0;
    });
    return err ? fail(f, err) : DOS_OK;
}

int dos_flush(DosFile* f) {
    int err = detail::run(FileOp::flush, true, f->drive, AREA_DATA, nullptr, [&] {
        errno = 0;
        return fflush(f->fp) == 0 ? 0 : stream_errno(f);
    });
    return err ? fail(f, err) : DOS_OK;
}

int dos_sync(DosFile* f) {
    int err = detail::run(FileOp::flush, true, f->drive, AREA_DATA, nullptr, [&] {
        errno = 0;
        if (fflush(f->fp) != 0) return stream_errno(f);
        if (fsync(fileno(f->fp)) != 0 && errno != EINVAL) return last_errno();
        return 0;
    });
    return err ? fail(f, err) : DOS_OK;
}

int dos_close(DosFile* f) {
    if (!f) return DOS_OK;
    std::unique_ptr<DosFile> owned(f);
    // Buffered bytes are handed over first, where a retry is still possible.
    int err = detail::run(FileOp::close, f->can_write, f->drive, AREA_DATA, nullptr, [&] {
        errno = 0;
        return fflush(f->fp) == 0 ? 0 : stream_errno(f);
    });
    errno = 0;
    if (fclose(f->fp) != 0 && err == DOS_OK)
        err = detail::settle(last_errno(), f->can_write, f->drive, AREA_DATA, nullptr, false);
    f->fp = nullptr;
    return err;
}

int dos_file_error(const DosFile* f) {
    return f->error;
}
const std::string& dos_file_path(const DosFile* f) {
    return f->path;
}

} // namespace plat
