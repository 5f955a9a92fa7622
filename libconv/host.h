// Host services the platform layer does not offer yet (a hard link, file permission bits),
// kept small and local to the converter. Paths are DOS-style, resolved by the platform.
#pragma once

namespace cv_host {

// Test seam: behave as a file system without hard links.
extern bool no_links;

// Makes `to` a second name of `from`. Returns 0, a DOS error number, or -1 when the file
// system has no hard links. Counted and failed like a rename by the fault injection.
int link(const char* from, const char* to);
// The permission bits of a file, or -1.
int mode_of(const char* path);
// Sets permission bits; 0 or a DOS error number.
int set_mode(const char* path, int mode);
// False when the file is marked read-only (no write permission bit at all, or none for us).
bool writable(const char* path);

} // namespace cv_host
