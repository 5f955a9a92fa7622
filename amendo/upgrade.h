// Output file production: one source file upgraded (or stripped) into a new file beside it.
#pragma once

#include <string>

#include "amendo/keyword_db.h"
#include "amendo/line_io.h"
#include "amendo/scanner.h"
#include "amendo/summary.h"

extern const char AMD_OPEN_DELIM[];  // "/*" and 77 '-'
extern const char AMD_CLOSE_DELIM[]; // 77 '-' and "*/"

// State of one run of the upgrade tool, shared by every file it processes.
struct AmendoRun {
    bool strip = false;
    bool summary = false; // print the summary after the run
    RunTotals totals;
    ScanContext ctx;
    KeywordData keywords{}; // normal mode only
    KeyTable* delimiters = nullptr;
    // Per file:
    LineReader reader;
    LineWriter writer;
    std::string eol;       // line end of the current line
    std::string first_eol; // first line end the file uses
    std::string pending;   // comment block content deferred to a later line
};

// The output name for file name `name` (no directory part): the extension cut to its first
// character and "_u" (normal) or "_s" (strip) appended. Sets *collision and returns "" when
// the name already has the form of this mode's output.
std::string output_file_name(const std::string& name, bool strip, bool* collision);
// The directory part of a path, its separator included ("" for a bare name).
std::string path_directory(const std::string& path);

// What became of one file.
enum FileResult {
    FILE_PRODUCED, // its output was written
    FILE_SKIPPED,  // reported and left without output; the run goes on
    FILE_FATAL,    // a write failed: the run ends
};

// Processes one file (the name as found on disk, with the template's directory part).
FileResult upgrade_file(AmendoRun* run, const char* path);
// Writes the current line and its comment block (or defers the block); 1 written, 0 failed.
int flush_line(AmendoRun* run);
// Copies the input to the output without the comment blocks of an earlier run; 1 done,
// 0 a write failed.
int strip_blocks(AmendoRun* run);
// Writes every "*/" in `text` as "* /" and every "/*" as "/ *", so that a comment block's
// text can neither end the block nor open a comment inside it.
std::string comment_safe(std::string_view text);
