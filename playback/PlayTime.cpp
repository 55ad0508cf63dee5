/*
 * Splits a millisecond count into clock fields by integer division: 3723004 gives 01:02:03:004,
 * and negative counts become zero.
 */
#include "playback/PlayTime.h"

#include <cinttypes>
#include <cstdio>

namespace korvel {

std::string FormatPlayTime(int64_t t) {
    if (t < 0) t = 0;
    char text[64];
    std::snprintf(text, sizeof text, "%02" PRId64 ":%02" PRId64 ":%02" PRId64 ":%03" PRId64,
                  t / 3600000, (t / 60000) % 60, (t / 1000) % 60, t % 1000);
    return text;
}

} // namespace korvel
