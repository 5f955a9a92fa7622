// One scratch file per fuzz process for targets whose readers work on real files: made
// once with mkstemp under /tmp, removed at exit.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

inline const std::string& fuzz_scratch_path() {
    static const std::string path = [] {
        char tmpl[] = "/tmp/twfuzzXXXXXX";
        const int fd = mkstemp(tmpl);
        if (fd >= 0) close(fd);
        return std::string(tmpl);
    }();
    static const bool removed_at_exit = std::atexit([] { std::remove(path.c_str()); }) == 0;
    (void)removed_at_exit;
    return path;
}
