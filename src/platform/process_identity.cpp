/*
 * Reads ids and the clock from the system and turns seconds into a calendar date by integer
 * arithmetic alone. CurrentUtcTime drops the clock's nanoseconds and hands the rest to
 * UtcTimeFromUnixSeconds; no state is kept between calls.
 */
#include "platform/process_identity.h"

#include <time.h>
#include <unistd.h>

namespace tavro_platform {

std::uint32_t CurrentProcessId() { return static_cast<std::uint32_t>(getpid()); }

std::uint32_t CurrentThreadId() { return static_cast<std::uint32_t>(gettid()); }

UtcTime UtcTimeFromUnixSeconds(std::int64_t seconds) {
    // gmtime_r may take locks; this is the plain proleptic Gregorian conversion.
    std::int64_t days = seconds / 86400;
    std::int64_t rest = seconds % 86400;
    // Division truncates towards zero, so -1 gives day 0 and rest -1; this turns it into day -1
    // and rest 86399, which is 23:59:59.
    if (rest < 0) {
        rest += 86400;
        --days;
    }
    // Counts from 0000-03-01, so that a leap day ends its year. Day 0 becomes 719468: era 4,
    // year_of_era 369, day_of_year 306, mp 10, hence 1 January, and 1969 + 1 for the year.
    days += 719468;
    const std::int64_t era = (days >= 0 ? days : days - 146096) / 146097;
    const std::int64_t day_of_era = days - era * 146097;
    const std::int64_t year_of_era = (day_of_era - day_of_era / 1460 + day_of_era / 36524 - day_of_era / 146096) / 365;
    const std::int64_t day_of_year = day_of_era - (365 * year_of_era + year_of_era / 4 - year_of_era / 100);
    const std::int64_t mp = (5 * day_of_year + 2) / 153;
    const std::int64_t day = day_of_year - (153 * mp + 2) / 5 + 1;
    const std::int64_t month = mp < 10 ? mp + 3 : mp - 9;
    const std::int64_t year = year_of_era + era * 400 + (month <= 2 ? 1 : 0);
    UtcTime time;
    time.year = static_cast<unsigned>(year);
    time.month = static_cast<unsigned>(month);
    time.day = static_cast<unsigned>(day);
    time.hour = static_cast<unsigned>(rest / 3600);
    time.minute = static_cast<unsigned>(rest / 60 % 60);
    time.second = static_cast<unsigned>(rest % 60);
    return time;
}

UtcTime CurrentUtcTime() {
    timespec now {};
    clock_gettime(CLOCK_REALTIME, &now);
    return UtcTimeFromUnixSeconds(now.tv_sec);
}

}  // namespace tavro_platform
