// Source transformation engine: the scanner that isolates identifiers outside comments,
// strings and character constants, and the rules that replace them and gather their
// explanations.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "amendo/keyword_db.h"

struct MemFile;
namespace plat {
struct DosFile;
}

// Scanner state bits.
enum : std::uint8_t {
    SC_IN_COMMENT = 0x01,      // inside a block comment
    SC_IN_STRING = 0x02,       // inside a string literal
    SC_REPLACED = 0x04,        // the current line received a replacement text
    SC_IN_LINE_COMMENT = 0x08, // inside a // comment
    SC_IN_CHAR = 0x10,         // inside a character constant
    SC_ESCAPE = 0x20,          // the last character inside a string or constant was '\'
};

struct ScanContext {
    std::uint8_t state = 0;
    plat::DosFile* in = nullptr;
    plat::DosFile* out = nullptr;
    MemFile* explanations = nullptr;
    std::string line;                  // current input line as read, without its line end
    std::string out_line;              // upgraded line being built
    std::string token;                 // identifier found last (empty when none)
    std::string comment;               // explanation text gathered for the current line
    std::size_t copied = 0;            // first character of the line not yet copied
    std::size_t scan = 0;              // where the scanner goes on
    std::size_t token_start = 0;       // first character of the token in the line
    bool delimiter[256] = {};          // the delimiter set as a byte table
    std::uint8_t char_class[256] = {}; // 0 identifier, 1 delimiter, 2 may open a comment,
                                       // string or character constant
    // Per line: the '<' that opens the header name of an #include line, and the position
    // behind its '>' (npos: no such name on this line).
    std::size_t header_open = std::string::npos;
    std::size_t header_end = 0;
    bool directive = false; // the current line is (part of) a preprocessor directive
    bool continued = false; // the previous line ended with a continuation backslash
    // Look-back of the sign rule over comments and line ends: whether an operand ended
    // before the last comment or line end, and where in the line that comment ended (0:
    // the line start).
    bool gap_operand = false;
    std::size_t gap_end = 0;
    // Called with the section keyword when amendo.txt has no such section.
    void (*missing_section)(const char* keyword) = nullptr;
};

// Fills the context's byte table from the delimiter set (one lookup per byte value).
void scan_set_delimiters(ScanContext* ctx, const KeyTable* set);
// A new source file starts: outside any comment, string or character constant.
void scan_reset(ScanContext* ctx);

int next_token(ScanContext* ctx, const KeyTable* set);
void apply_rules(ScanContext* ctx, const KeyTable* table);

// Runs the scanner and the rules over ctx->line, leaving the result in ctx->out_line and
// ctx->comment. Ends a // comment, string or character constant with its line unless the
// line continues with a backslash.
void scan_line(ScanContext* ctx, const KeyTable* set, const KeyTable* table);
// True when the line ends with a backslash continuation (blanks after it allowed).
bool line_continues(const std::string& line);
