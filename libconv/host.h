// Host services the platform layer does not offer: whether a file may be written, kept small
// and local to the converter. Paths are DOS-style, resolved by the platform.
#pragma once

namespace cv_host {

// False when the file is marked read-only (no write permission bit at all, or none for us).
bool writable(const char* path);

} // namespace cv_host
