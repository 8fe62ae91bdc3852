/*
 * Checks the conversion between seconds since 1970 and calendar fields, using a table of stamps
 * run in both directions and separate tests for fields outside the normal calendar. The table sits
 * on boundaries such as year ends and leap days.
 */
#include "zef_common/date.h"

#include <gtest/gtest.h>

namespace {

struct DateCase {
  std::uint32_t seconds;
  std::uint16_t year;
  std::uint8_t month, day, hour, minute, second;
};

// GoogleTest finds this by argument-dependent lookup and shows a failing case by its seconds
// instead of raw bytes.
void PrintTo(const DateCase& c, std::ostream* os) { *os << c.seconds; }

class DateRoundTrip : public ::testing::TestWithParam<DateCase> {};

}  // namespace

TEST_P(DateRoundTrip, BothDirections) {
  const DateCase& c = GetParam();
  ZEF_DateTime d;
  ZEF_Date_fromSeconds(c.seconds, &d);
  EXPECT_EQ(d.year, c.year);
  EXPECT_EQ(d.month, c.month);
  EXPECT_EQ(d.day, c.day);
  EXPECT_EQ(d.hour, c.hour);
  EXPECT_EQ(d.minute, c.minute);
  EXPECT_EQ(d.second, c.second);
  EXPECT_EQ(ZEF_Date_toSeconds(d), c.seconds);
}

// For 29 February 1972, two years give 730 days and the date adds 31 + 28, so 789 * 86400 =
// 68169600. The last case is the largest 32-bit value.
INSTANTIATE_TEST_SUITE_P(
    Stamps, DateRoundTrip,
    ::testing::Values(
        DateCase{0, 1970, 1, 1, 0, 0, 0}, DateCase{59, 1970, 1, 1, 0, 0, 59},
        DateCase{31535999, 1970, 12, 31, 23, 59, 59}, DateCase{31536000, 1971, 1, 1, 0, 0, 0},
        DateCase{68169600, 1972, 2, 29, 0, 0, 0},   // first leap day
        DateCase{951782400, 2000, 2, 29, 0, 0, 0},  // divisible by 400
        DateCase{951868800, 2000, 3, 1, 0, 0, 0}, DateCase{4107456000, 2100, 2, 28, 0, 0, 0},
        DateCase{4107542400, 2100, 3, 1, 0, 0, 0},  // 2100 has no 29 February
        DateCase{1623715200, 2021, 6, 15, 0, 0, 0}, DateCase{1700000000, 2023, 11, 14, 22, 13, 20},
        DateCase{4294967295, 2106, 2, 7, 6, 28, 15}));

TEST(Date, DayZeroCountsAsFirst) {
  ZEF_DateTime d;
  d.year = 2021;
  d.month = 6;
  d.day = 0;
  EXPECT_EQ(ZEF_Date_toSeconds(d), 1622505600u);  // 2021-06-01
  d.day = 1;
  EXPECT_EQ(ZEF_Date_toSeconds(d), 1622505600u);
}

TEST(Date, EarlyYearAndMonthZero) {
  ZEF_DateTime d;
  d.year = 1960;
  d.month = 0;
  d.day = 2;
  d.hour = 1;
  // A year before 1970 and month 0 both add nothing, leaving one full day for day 2 plus one hour.
  EXPECT_EQ(ZEF_Date_toSeconds(d), 86400u + 3600u);
  d.year = 1971;
  d.month = 13;  // out of range: counts as the whole year, never past the month table
  d.day = 1;
  d.hour = 0;
  // One year comes from 1971 and another 365 days from month 13.
  EXPECT_EQ(ZEF_Date_toSeconds(d), 2u * 31536000u);
}

TEST(Date, LeapRule) {
  EXPECT_TRUE(ZEF_Date_isLeapYear(1972));
  EXPECT_TRUE(ZEF_Date_isLeapYear(2000));
  EXPECT_FALSE(ZEF_Date_isLeapYear(1900));
  EXPECT_FALSE(ZEF_Date_isLeapYear(2100));
  EXPECT_FALSE(ZEF_Date_isLeapYear(2023));
}

// Passes if the call returns without crashing.
TEST(Date, NullOutputIgnored) { ZEF_Date_fromSeconds(12345, nullptr); }
