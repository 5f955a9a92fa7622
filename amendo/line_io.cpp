/*
 * Moves text through 64 KiB buffers in both directions. A reader refills its buffer when it runs
 * dry and joins lines that span refills; a writer collects text until a chunk is full. Neither
 * closes its stream, and each keeps its first error, after which no more data is transferred.
 */
#include "amendo/line_io.h"

#include <cstring>

#include "kit/platform/files.h"

namespace {
constexpr std::size_t kReadChunk = 1 << 16;
constexpr std::size_t kWriteChunk = 1 << 16;
const std::string kLf = "\n";
const std::string kCrLf = "\r\n";
} // namespace

void line_reader_init(LineReader* r, plat::DosFile* file) {
    r->file = file;
    r->buf.resize(kReadChunk);
    r->pos = r->end = 0;
    r->eof = false;
    r->error = 0;
}

bool read_line(LineReader* r, std::string* content, std::string* eol) {
    content->clear();
    eol->clear();
    bool any = false;
    for (;;) {
        if (r->pos < r->end) {
            any = true;
            const char* start = r->buf.data() + r->pos;
            const void* nl = std::memchr(start, '\n', r->end - r->pos);
            if (nl) {
                std::size_t n = std::size_t(static_cast<const char*>(nl) - start);
                content->append(start, n);
                r->pos += n + 1;
                // Looks at the collected content, not the buffer, so a CR that ended the previous
                // chunk still pairs with an LF that starts this one.
                if (!content->empty() && content->back() == '\r') {
                    content->pop_back();
                    *eol = kCrLf;
                } else {
                    *eol = kLf;
                }
                return true;
            }
            content->append(start, r->end - r->pos);
            r->pos = r->end;
        }
        // A last line without a line end is still returned, while an empty file gives false at
        // once.
        if (r->eof || r->error) return any && !r->error;
        std::size_t got = 0;
        int err = plat::dos_read(r->file, r->buf.data(), r->buf.size(), &got);
        if (err) {
            r->error = err;
            return false;
        }
        r->pos = 0;
        r->end = got;
        if (got == 0) r->eof = true;
    }
}

void line_writer_init(LineWriter* w, plat::DosFile* file) {
    w->file = file;
    w->buf.clear();
    w->buf.reserve(kWriteChunk + 4096);
    w->error = 0;
}

void write_text(LineWriter* w, std::string_view text) {
    if (w->error) return;
    w->buf.append(text);
    // Smaller amounts stay in the buffer, so the caller has to finish with writer_flush.
    if (w->buf.size() >= kWriteChunk) writer_flush(w);
}

int writer_flush(LineWriter* w) {
    if (!w->error && !w->buf.empty())
        w->error = plat::dos_write(w->file, w->buf.data(), w->buf.size());
    // Cleared after a failure too, as the error already marks the output as incomplete.
    w->buf.clear();
    return w->error;
}
