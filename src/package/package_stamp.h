// A section's version stamp: the count of seconds since 1970 that the
// section's data carries, and the same as a calendar date.
#pragma once

#include <cstdint>

#include "zef_common/date.h"

struct PackageStamp {
  bool present = false;  // false for sections without a stamp and for empty ones
  std::uint32_t seconds = 0;
  ZEF_DateTime date{};
};

inline PackageStamp ZEF_Package_stamp(std::uint32_t seconds) {
  PackageStamp s;
  s.present = true;
  s.seconds = seconds;
  ZEF_Date_fromSeconds(seconds, &s.date);
  return s;
}
