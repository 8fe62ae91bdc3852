// Calendar dates for the second counts that packages and devices stamp
// their data with: seconds since 1 January 1970, taken as they are, with no
// time zone or daylight saving in either direction. Unsigned 32-bit
// arithmetic throughout, so the range is 1970 to early 2106.
#pragma once

#include <ctime>

#include <cstdint>

struct ZEF_DateTime {
  std::uint8_t second = 0;  // 0..59
  std::uint8_t minute = 0;  // 0..59
  std::uint8_t hour = 0;    // 0..23
  std::uint8_t day = 0;     // 1..31
  std::uint8_t month = 0;   // 1..12
  std::uint16_t year = 0;   // from 1970
};

bool ZEF_Date_isLeapYear(std::uint32_t year);

// A null date is ignored.
void ZEF_Date_fromSeconds(std::uint32_t seconds, ZEF_DateTime* date);
// Years before 1970 count as 1970, month 0 as January and day 0 as the first.
std::uint32_t ZEF_Date_toSeconds(const ZEF_DateTime& date);

// The local date and time of `t` as the system's time zone gives it; false when it cannot
// tell (each thread gets its own: no buffer shared between callers).
bool ZEF_Date_localTime(std::time_t t, std::tm* local);
