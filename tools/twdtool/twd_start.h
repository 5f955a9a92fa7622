// twdtool's start-up: the library layer fills its start-up slot (the byte order), then the kit
// starts. twdtool has no display: it writes to the standard streams itself.
#pragma once

#include "kit/core/hooks.h"
#include "kit/library/byteorder.h"

inline int twd_start() {
    lb_install();
    return kit_init();
}
