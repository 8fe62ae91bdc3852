// Whether the trailer's locators describe sections that the file holds:
// every section the load reads must lie wholly before the trailer. A
// locator that reaches into the trailer or past the end of the file makes
// the package unusable; sections that partly share their bytes are allowed
// (a producer may rely on it) and only reported.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "package/trailer.h"

// One locator the load cannot take.
struct ZEF_LocatorFault {
  int n = 0;           // locator position, 1..26
  std::string reason;  // "its bytes 100..1099 reach past the end of the file (620 bytes)"
};

// Two sections whose bytes partly overlap (identical ranges are not listed:
// one section given twice is plain sharing).
struct ZEF_SectionOverlap {
  int first = 0;  // the lower locator position
  int second = 0;
  std::uint64_t from = 0;  // the shared bytes [from, to)
  std::uint64_t to = 0;
};

// Where the trailer found by the load starts in a file of `fileSize` bytes.
[[nodiscard]] std::uint64_t ZEF_Locators_trailerStart(const PackageTrailer& trailer,
                                                      std::uint64_t fileSize);

// Every locator of a section the load reads (size not 0, enabled by the
// format version) that does not lie before the trailer, in locator order.
[[nodiscard]] std::vector<ZEF_LocatorFault> ZEF_Locators_faults(const PackageTrailer& trailer,
                                                                std::uint64_t fileSize);

// Pairs of sections the load reads whose bytes partly overlap.
[[nodiscard]] std::vector<ZEF_SectionOverlap> ZEF_Locators_overlaps(const PackageTrailer& trailer);

// "locator 5 (gpsData)".
[[nodiscard]] std::string ZEF_Locator_name(int n);
