// Keys as kit key codes, with the Ctrl-Break callback for the empty key.
#include "kit/display/video.h"
#include "kit/platform/display.h"

namespace {

// The empty key that Ctrl-Break leaves becomes -1 after the application's callback.
int convert(int code) {
    if (code == 0) {
        if (kb_break_callback) kb_break_callback();
        return -1;
    }
    return code;
}

} // namespace

int kb_getkey() {
    vid_flush();
    int code = convert(plat::display_getkey());
    kb_last_key = static_cast<std::int16_t>(code);
    return code;
}

int kb_peek() {
    vid_flush();
    int code = 0;
    if (!plat::display_peekkey(&code)) return 0;
    return convert(code);
}
