// Time of day and date from the host clock, or fixed by SOURCE_DATE_EPOCH.
#include <sys/time.h>

#include <cstdlib>
#include <ctime>

#include "dos/host.h"

namespace ql::dos {

HostClock read_clock() {
    time_t secs;
    long micros = 0;
    struct tm tmv;
    const char* fixed = std::getenv("SOURCE_DATE_EPOCH");
    char* end = nullptr;
    long long v = fixed ? std::strtoll(fixed, &end, 10) : 0;
    // A fixed clock is read as universal time so that runs agree on every host; a value
    // that is not a plain number of seconds up to the year 9999 is not used.
    bool use_fixed = fixed && *fixed && end && *end == '\0' && v >= 0 && v <= 253402300799LL;
    if (use_fixed) {
        secs = static_cast<time_t>(v);
        use_fixed = gmtime_r(&secs, &tmv) != nullptr;
    }
    if (!use_fixed) {
        struct timeval tv;
        gettimeofday(&tv, nullptr);
        secs = tv.tv_sec;
        micros = tv.tv_usec;
        localtime_r(&secs, &tmv);
    }
    HostClock c;
    c.hour = static_cast<uint16_t>(tmv.tm_hour);
    c.minute = static_cast<uint16_t>(tmv.tm_min);
    c.second = static_cast<uint16_t>(tmv.tm_sec);
    c.hundredths = static_cast<uint16_t>(micros / 10000);
    c.year = static_cast<uint16_t>(tmv.tm_year + 1900);
    c.month = static_cast<uint16_t>(tmv.tm_mon + 1);
    c.day = static_cast<uint16_t>(tmv.tm_mday);
    return c;
}

}  // namespace ql::dos
