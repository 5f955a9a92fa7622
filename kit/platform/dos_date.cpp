// Date and time of day from the host's local clock.
#include "kit/platform/files.h"

#include <ctime>

namespace plat {

namespace {
std::tm local_now(long* nanoseconds) {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    std::tm t{};
    time_t secs = now.tv_sec;
    localtime_r(&secs, &t);
    if (nanoseconds) *nanoseconds = now.tv_nsec;
    return t;
}
} // namespace

DosDate dos_getdate() {
    std::tm t = local_now(nullptr);
    return DosDate{t.tm_year + 1900, t.tm_mon + 1, t.tm_mday, t.tm_wday};
}

DosTime dos_gettime() {
    long ns = 0;
    std::tm t = local_now(&ns);
    return DosTime{t.tm_hour, t.tm_min, t.tm_sec, static_cast<int>(ns / 10000000)};
}

} // namespace plat
