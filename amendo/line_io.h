// Buffered line reading and writing over the kit's DOS-style streams. Lines are handed
// over whole, whatever their length, with their own line end (LF, CR LF or none).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace plat {
struct DosFile;
}

struct LineReader {
    plat::DosFile* file = nullptr;
    std::vector<char> buf;
    std::size_t pos = 0, end = 0;
    bool eof = false;
    int error = 0; // DOS error of a failed read
};

void line_reader_init(LineReader* r, plat::DosFile* file);
// Reads the next line into *content (without its line end) and *eol ("\n", "\r\n" or "" for a
// last line without one). False at the end of the file or on a read error (r->error).
bool read_line(LineReader* r, std::string* content, std::string* eol);

struct LineWriter {
    plat::DosFile* file = nullptr;
    std::string buf;
    int error = 0; // first DOS error of a failed write; later writes are dropped
};

void line_writer_init(LineWriter* w, plat::DosFile* file);
void write_text(LineWriter* w, std::string_view text);
// Hands the buffered bytes to the stream; returns the writer's error (0 = none).
int writer_flush(LineWriter* w);
