// Line reading with tab expansion and string writing with blank packing.
#include "kit/memfile/memfile.h"

#include "kit/core/error.h"
#include "kit/memfile/memfile_int.h"
#include "kit/platform/files.h"

#include <cstdio>

namespace {

constexpr int CTRL_Z = 0x1A;

// After a CR or LF: consumes the other of the two if it comes next (CR LF and LF CR are one
// line end, CR CR and LF LF two), otherwise leaves the character for the next read.
void finish_line_end(plat::DosFile* stream, int c) {
    const int partner = c == '\n' ? '\r' : '\n';
    const int next = plat::dos_getc(stream);
    if (next >= 0 && next != partner) plat::dos_seek(stream, -1, SEEK_CUR);
}

// Drops the rest of a line that did not fit. Returns false when nothing was left to read
// (end of file or a Ctrl-Z right away).
bool drop_rest(plat::DosFile* stream, int end_char) {
    for (bool first = true;; first = false) {
        const int c = plat::dos_getc(stream);
        if (c < 0 || c == CTRL_Z) return !first;
        if (c == '\n' || c == '\r') {
            finish_line_end(stream, c);
            return true;
        }
        if (c == end_char) return true;
    }
}

} // namespace

int st_rd(plat::DosFile* stream, char* buffer, std::int16_t limit, int end_char,
          std::int16_t tab_width) {
    if (stream == nullptr || buffer == nullptr) return -1;
    const int lim = limit > 0 ? limit : 0;
    int n = 0;
    bool ended = false;
    while (n < lim) {
        const int c = plat::dos_getc(stream);
        if (c < 0 || c == CTRL_Z) { // end of file, read error or Ctrl-Z
            if (n == 0) {
                buffer[0] = '\0';
                return -1;
            }
            ended = true;
            break;
        }
        if (c == '\n' || c == '\r') {
            finish_line_end(stream, c);
            ended = true;
            break;
        }
        if (c == '\t' && tab_width > 0) {
            for (int blanks = tab_width - n % tab_width; blanks > 0 && n < lim; --blanks)
                buffer[n++] = ' ';
            continue;
        }
        if (c == end_char) {
            ended = true;
            break;
        }
        buffer[n++] = static_cast<char>(c);
    }
    if (!ended && !drop_rest(stream, end_char) && n == 0) {
        buffer[0] = '\0';
        return -1;
    }
    buffer[n] = '\0';
    return n;
}

namespace mfint {

int write_text(plat::DosFile* stream, const char* text) {
    if (stream == nullptr) {
        TW_ERR = TWE_WRITE;
        return 0;
    }
    if (text == nullptr) return 1;
    const int w = MF_TAB_WIDTH;
    int column = 0;
    for (int i = 0; text[i] != '\0';) {
        const char c = text[i];
        char out = c;
        int skip = 0;
        if (c == ' ' && w > 0) {
            const int k = w - column % w - 1;
            if (k > 0) {
                int j = 0;
                while (j < k && text[i + 1 + j] == ' ')
                    ++j;
                if (j == k) { // the run reaches the tab stop
                    out = '\t';
                    skip = k;
                    column += k;
                } else if (text[i + 1 + j] == '\t') { // blanks in front of a tab
                    out = '\t';
                    skip = j + 1;
                    column += k;
                }
            }
        } else if (c == '\t' && w > 0) {
            column += w - column % w - 1;
        }
        if (plat::dos_putc(stream, static_cast<unsigned char>(out)) != plat::DOS_OK) {
            TW_ERR = TWE_WRITE;
            return 0;
        }
        ++column;
        i += 1 + skip;
    }
    return 1;
}

} // namespace mfint

int st_wr(plat::DosFile* stream, const char* text) {
    const int result = mfint::write_text(stream, text);
    kit_report("st_wr");
    return result;
}
