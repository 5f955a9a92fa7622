// Output files that the upgrade tools build a name for, made under exactly that name.
//
// The platform layer resolves a name that does not exist with its exact case against an
// existing one that differs only in case. That serves names a user types, but an output
// must never land on an unrelated file (a.h_u over A.h_u): every call here takes the file
// name exactly as built (plat::NameMatch::exact); only the directory part is resolved.
//
// The output is written to a temporary file beside it and renamed into place once it is
// complete and on disk, so a failure never leaves a partial output under the final name.
#pragma once

#include <string>

namespace plat {
struct DosFile;
}

struct OutputFile {
    std::string name;              // directory part as given plus the built name
    std::string temp;              // the temporary file beside it, as made
    plat::DosFile* file = nullptr; // open on `temp` until committed or abandoned
};

// Prepares the output `name` in `dir` (a DOS-style directory prefix as given, its separator
// included; "" for the current directory): checks that a file of exactly that name can be made
// there (not a directory, not a name too long for it) and creates the temporary file.
// Returns 0, or a DOS error when the output cannot be created.
int output_open(const std::string& dir, const std::string& name, OutputFile* out);
// Syncs and closes the temporary file and renames it to the output, replacing a file of
// exactly that name only, then makes the rename durable. Returns 0, or a DOS error (the
// temporary file is then removed).
int output_commit(OutputFile* out);
// Closes and removes the temporary file; the output is left as it was.
void output_abandon(OutputFile* out);
