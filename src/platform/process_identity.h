#pragma once

#include <cstdint>

namespace tavro_platform {

// Every function here is async-signal-safe: the crash handler names its dump file with them.

std::uint32_t CurrentProcessId();
std::uint32_t CurrentThreadId();

struct UtcTime {
    unsigned year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
};
UtcTime CurrentUtcTime();

// Civil UTC date and time of a count of seconds since 1970-01-01 00:00:00 UTC.
UtcTime UtcTimeFromUnixSeconds(std::int64_t seconds);

}  // namespace tavro_platform
