/*
 * Converts between a count of seconds and calendar fields by walking whole years from 1970 and
 * then whole months. Both directions use the same year and month lengths, so they agree on leap
 * days.
 */
#include "zef_common/date.h"

namespace {

constexpr std::uint32_t kSecondsPerDay = 86400;
constexpr std::uint8_t kMonthDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};

std::uint32_t yearSeconds(std::uint32_t year) {
  return (ZEF_Date_isLeapYear(year) ? 366u : 365u) * kSecondsPerDay;
}

std::uint32_t monthSeconds(std::uint32_t year, std::uint32_t monthIndex) {
  std::uint32_t days = kMonthDays[monthIndex];
  if (monthIndex == 1 && ZEF_Date_isLeapYear(year)) ++days;
  return days * kSecondsPerDay;
}

}  // namespace

bool ZEF_Date_isLeapYear(std::uint32_t year) {
  // The century rule matters within the range: 2000 is a leap year, 2100 is not.
  return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0);
}

void ZEF_Date_fromSeconds(std::uint32_t seconds, ZEF_DateTime* date) {
  if (!date) return;
  std::uint32_t rest = seconds;
  std::uint32_t year = 1970;
  while (rest >= yearSeconds(year)) rest -= yearSeconds(year++);
  // What is left is less than a year. For 5097600 seconds, 59 days, January and February take 31
  // and 28, leaving 0: 1 March 1970. Stopping at index 11 keeps the lookup inside the table.
  std::uint32_t month = 0;
  while (month < 11 && rest >= monthSeconds(year, month)) rest -= monthSeconds(year, month++);
  date->year = static_cast<std::uint16_t>(year);
  date->month = static_cast<std::uint8_t>(month + 1);
  date->day = static_cast<std::uint8_t>(rest / kSecondsPerDay + 1);
  date->hour = static_cast<std::uint8_t>(rest % kSecondsPerDay / 3600);
  date->minute = static_cast<std::uint8_t>(rest % 3600 / 60);
  date->second = static_cast<std::uint8_t>(rest % 60);
}

std::uint32_t ZEF_Date_toSeconds(const ZEF_DateTime& date) {
  std::uint32_t total = 0;
  for (std::uint32_t year = 1970; year < date.year; ++year) total += yearSeconds(year);
  // A month past December would index beyond the table; count the whole year then.
  const std::uint32_t months = date.month > 13 ? 13u : date.month;
  // Adds only the months already over: month 3 adds indexes 0 and 1.
  for (std::uint32_t m = 1; m < months; ++m) total += monthSeconds(date.year, m - 1);
  // Day 0 is skipped because 0 - 1u would wrap to 4294967295.
  if (date.day != 0) total += (date.day - 1u) * kSecondsPerDay;
  total += date.hour * 3600u + date.minute * 60u + date.second;
  return total;
}
