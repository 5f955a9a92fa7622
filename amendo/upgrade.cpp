/*
 * Turns one source file into a new output beside it, either upgraded or with the blocks of an
 * earlier run taken out. In upgrade mode upgrade_file has scan_line build each line and flush_line
 * write it; strip_blocks does the whole copy in the other mode. Explanations collect in `pending`
 * until a block can follow a line without altering the code. The output gets its final name only
 * through output_commit, after all lines are written.
 */
#include "amendo/upgrade.h"

#include <cctype>
#include <string_view>

#include "amendo/messages.h"
#include "amendo/output_file.h"
#include "kit/platform/files.h"

const char AMD_OPEN_DELIM[] =
    "/*-----------------------------------------------------------------------------";
const char AMD_CLOSE_DELIM[] =
    "-----------------------------------------------------------------------------*/";

// 2 + 77 characters and the NUL. strip_blocks compares whole lines with these, so changing one
// would leave blocks from earlier runs in place.
static_assert(sizeof(AMD_OPEN_DELIM) == 80 && sizeof(AMD_CLOSE_DELIM) == 80);

// `menu.cpp` becomes `menu.c_u`, and `makefile`, having no dot, becomes `makefile._u`.
std::string output_file_name(const std::string& name, bool strip, bool* collision) {
    const char* suffix = strip ? "_s" : "_u";
    *collision = false;
    std::size_t dot = name.rfind('.');
    if (dot == std::string::npos) return name + "." + suffix;
    // Tests for this mode's letter only, so strip mode accepts `menu.c_u` and makes `menu.c_s`.
    if (dot + 3 < name.size() && name[dot + 2] == '_' &&
        std::tolower(static_cast<unsigned char>(name[dot + 3])) == (strip ? 's' : 'u')) {
        *collision = true;
        return "";
    }
    return name.substr(0, dot + 2) + suffix;
}

std::string path_directory(const std::string& path) {
    std::size_t sep = path.find_last_of("/\\");
    if (sep != std::string::npos) return path.substr(0, sep + 1);
    // `C:a.c` has no separator but gives `C:`, which keeps the drive out of the file name.
    if (path.size() >= 2 && path[1] == ':' && std::isalpha(static_cast<unsigned char>(path[0])))
        return path.substr(0, 2);
    return "";
}

std::string comment_safe(std::string_view text) {
    std::string out;
    out.reserve(text.size() + 8);
    for (std::size_t i = 0; i < text.size(); ++i) {
        out.push_back(text[i]);
        if (i + 1 < text.size() &&
            ((text[i] == '*' && text[i + 1] == '/') || (text[i] == '/' && text[i + 1] == '*')))
            out.push_back(' ');
    }
    return out;
}

// Writes the deferred comment block, each of its lines ended with `eol`.
static void write_block(AmendoRun* run, const std::string& eol) {
    LineWriter* w = &run->writer;
    write_text(w, AMD_OPEN_DELIM);
    write_text(w, eol);
    // Owns the changed text while `safe` views it. Otherwise `safe` views `pending`, which is why
    // that is cleared last.
    std::string escaped;
    std::string_view safe = run->pending;
    if (safe.find("*/") != std::string_view::npos || safe.find("/*") != std::string_view::npos) {
        escaped = comment_safe(safe);
        safe = escaped;
    }
    std::size_t start = 0;
    // Only text closed by a newline is written; flush_line ends each piece it adds to `pending`
    // with one.
    for (std::size_t nl; (nl = safe.find('\n', start)) != std::string_view::npos; start = nl + 1) {
        write_text(w, safe.substr(start, nl - start));
        write_text(w, eol);
    }
    write_text(w, AMD_CLOSE_DELIM);
    write_text(w, eol);
    run->pending.clear();
}

static const std::string& file_eol(const AmendoRun* run) {
    static const std::string lf = "\n";
    return run->first_eol.empty() ? lf : run->first_eol;
}

int flush_line(AmendoRun* run) {
    ScanContext* ctx = &run->ctx;
    LineWriter* w = &run->writer;
    write_text(w, ctx->out_line);
    if (!ctx->comment.empty()) {
        if (ctx->out_line != ctx->line) ++run->totals.lines_changed;
        // The old line is shown only when a replacement went in; a match without one adds just its
        // explanation.
        if (ctx->state & SC_REPLACED) run->pending.append("* ").append(ctx->line).append("\n");
        run->pending.append(ctx->comment).append("\n");
    }
    // A block behind a continued line or inside an open block comment would change what the
    // compiler sees: it waits for the next line that ends cleanly.
    bool clean = !(ctx->state & SC_IN_COMMENT) && !line_continues(ctx->line);
    if (!run->pending.empty() && clean) {
        // A last line without a line end still needs one before the block.
        const std::string& eol = run->eol.empty() ? file_eol(run) : run->eol;
        write_text(w, eol);
        write_block(run, eol);
    } else {
        write_text(w, run->eol);
    }
    ctx->out_line.clear();
    ctx->comment.clear();
    // The other bits stay, as an open comment runs on into the next line.
    ctx->state &= ~SC_REPLACED;
    if (w->error) {
        amd_say("Error writing output file\naborting processing\n");
        return 0;
    }
    return 1;
}

int strip_blocks(AmendoRun* run) {
    LineWriter* w = &run->writer;
    std::string held; // lines of a block not yet known to be one of ours
    int held_lines = 0;
    bool inside = false;
    std::string line, eol;
    while (read_line(&run->reader, &line, &eol)) {
        if (inside) {
            if (line == AMD_CLOSE_DELIM) {
                // held_lines includes the opening line but not the closing one: a block with three
                // lines inside counts 4 + 1 = 5.
                run->totals.lines_changed += held_lines + 1;
                held.clear();
                held_lines = 0;
                inside = false;
                continue;
            }
            if (!line.empty() && line[0] == '*') {
                held.append(line).append(eol);
                ++held_lines;
                continue;
            }
            write_text(w, held); // not a block this tool wrote: keep it as it is
            held.clear();
            held_lines = 0;
            // The current line goes on to the test below, since it may itself open a block.
            inside = false;
        }
        if (line == AMD_OPEN_DELIM) {
            inside = true;
            held.append(line).append(eol);
            held_lines = 1;
        } else {
            write_text(w, line);
            write_text(w, eol);
        }
        if (w->error) return 0;
    }
    // Input that ended inside an unclosed block gets the held lines back unchanged; otherwise
    // `held` is empty.
    write_text(w, held);
    return w->error ? 0 : 1;
}

FileResult upgrade_file(AmendoRun* run, const char* path) {
    plat::DosFile* in = nullptr;
    if (plat::dos_open(path, plat::OpenMode::read, &in) != 0) {
        amd_say("Error opening input file %s\n", path);
        return FILE_SKIPPED;
    }
    std::string spath = path;
    std::string dir = path_directory(spath);
    bool collision = false;
    std::string out_name = output_file_name(spath.substr(dir.size()), run->strip, &collision);
    if (collision) {
        amd_say("Output file name collision: %s\n", path);
        plat::dos_close(in);
        return FILE_SKIPPED;
    }
    OutputFile out;
    if (output_open(dir, out_name, &out) != 0) {
        amd_say("Error opening output file %s\n", out.name.c_str());
        plat::dos_close(in);
        return FILE_SKIPPED;
    }
    amd_say("Processing file %s\n", path);
    line_reader_init(&run->reader, in);
    line_writer_init(&run->writer, out.file);
    run->ctx.in = in;
    run->ctx.out = out.file;
    FileResult result = FILE_PRODUCED;
    bool failed = false;
    if (run->strip) {
        if (!strip_blocks(run)) failed = true;
    } else {
        kw_reset_flags(&run->keywords);
        // The file before may have ended inside a comment or on a backslash.
        scan_reset(&run->ctx);
        run->pending.clear();
        run->first_eol.clear();
        std::string last_eol; // the end of the last line read (the reader clears run->eol at EOF)
        while (read_line(&run->reader, &run->ctx.line, &run->eol)) {
            if (run->first_eol.empty()) run->first_eol = run->eol;
            last_eol = run->eol;
            scan_line(&run->ctx, run->delimiters, run->keywords.table);
            if (!flush_line(run)) {
                failed = true;
                break;
            }
        }
        // Happens when the last line was continued or left a block comment open, so flush_line
        // never met a clean line for the block.
        if (!failed && !run->pending.empty()) {
            // Still deferred at the end: behind the last line, which gets a line end first
            // when it has none.
            const std::string& eol = last_eol.empty() ? file_eol(run) : last_eol;
            if (last_eol.empty()) write_text(&run->writer, eol);
            write_block(run, eol);
        }
    }
    // A read error ends the loops above just as the end of the file does, so it is told apart
    // here. It costs only this file, while a write failure ends the run.
    if (!failed && run->reader.error) {
        amd_say("Error reading input file %s\n", path);
        output_abandon(&out);
        result = FILE_SKIPPED;
    } else if (failed) {
        output_abandon(&out);
        // In upgrade mode flush_line has already reported the failure.
        if (run->strip) amd_say("Error writing to file %s\n", out.name.c_str());
        result = FILE_FATAL;
    } else if (writer_flush(&run->writer) != 0 || output_commit(&out) != 0) {
        // Still open when the flush failed, since output_commit then never ran; a failed commit
        // removes the temporary file itself.
        if (out.file) output_abandon(&out);
        if (run->strip)
            amd_say("Error writing to file %s\n", out.name.c_str());
        else
            amd_say("Error writing output file\naborting processing\n");
        result = FILE_FATAL;
    } else {
        amd_say("    Produced file %s\n", out.name.c_str());
    }
    plat::dos_close(in);
    // The context outlives this file, so it must not keep pointers to closed ones.
    run->ctx.in = run->ctx.out = nullptr;
    return result;
}
