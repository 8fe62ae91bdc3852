/*
 * Turns locators into half-open byte ranges and compares them with the file size, the trailer
 * start and each other. Both checks take their ranges from readRanges, so they skip the same
 * locators: those of size 0 and those the trailer does not enable.
 */
#include "package/locator_check.h"

#include <algorithm>

#include "package/section_table.h"

namespace {

using zef::package::kSections;

struct Range {
  int n;
  std::uint64_t from;
  std::uint64_t to;  // one past the last byte; 64 bits, so it never wraps
};

std::vector<Range> readRanges(const PackageTrailer& t) {
  std::vector<Range> ranges;
  for (const auto& info : kSections) {
    const std::uint64_t size = t.locatorSize(info.index);
    if (size == 0 || !ZEF_Trailer_sectionEnabled(&t, info.index)) continue;
    const std::uint64_t offset = t.locatorOffset(info.index);
    ranges.push_back({info.index, offset, offset + size});
  }
  return ranges;
}

std::string bytesText(const Range& r) {
  // The text gives the last byte itself: offset 100 and size 1000 read as 100..1099. Ranges are
  // never empty, so the subtraction cannot wrap.
  return "its bytes " + std::to_string(r.from) + ".." + std::to_string(r.to - 1);
}

}  // namespace

std::uint64_t ZEF_Locators_trailerStart(const PackageTrailer& trailer, std::uint64_t fileSize) {
  const TrailerLayout* layout = ZEF_Trailer_layout(trailer.versionFound);
  // A version without a known layout counts as a trailer of full size.
  const std::uint64_t stored = layout ? layout->size : PackageTrailer::kSize;
  // With 0 for a file no longer than its trailer, any range is a fault.
  return fileSize > stored ? fileSize - stored : 0;
}

std::vector<ZEF_LocatorFault> ZEF_Locators_faults(const PackageTrailer& trailer,
                                                  std::uint64_t fileSize) {
  const std::uint64_t trailerStart = ZEF_Locators_trailerStart(trailer, fileSize);
  std::vector<ZEF_LocatorFault> faults;
  for (const Range& r : readRanges(trailer)) {
    // Tested first because such a range usually passes the trailer start as well; each locator
    // gets one fault at most.
    if (r.to > fileSize) {
      faults.push_back({r.n, bytesText(r) + " reach past the end of the file (" +
                                 std::to_string(fileSize) + " bytes)"});
    } else if (r.to > trailerStart) {
      faults.push_back({r.n, bytesText(r) + " reach into the trailer (from byte " +
                                 std::to_string(trailerStart) + ")"});
    }
  }
  return faults;
}

std::vector<ZEF_SectionOverlap> ZEF_Locators_overlaps(const PackageTrailer& trailer) {
  const std::vector<Range> ranges = readRanges(trailer);
  std::vector<ZEF_SectionOverlap> overlaps;
  for (std::size_t i = 0; i < ranges.size(); ++i) {
    for (std::size_t k = i + 1; k < ranges.size(); ++k) {
      const Range& a = ranges[i];
      const Range& b = ranges[k];
      if (a.from == b.from && a.to == b.to) continue;
      const std::uint64_t from = std::max(a.from, b.from);
      const std::uint64_t to = std::min(a.to, b.to);
      // [100, 300) and [200, 400) share [200, 300). Ranges that only touch give from == to and are
      // not listed.
      if (from < to) overlaps.push_back({a.n, b.n, from, to});
    }
  }
  return overlaps;
}

std::string ZEF_Locator_name(int n) {
  const auto* info = ZEF_Section_byIndex(n);
  return "locator " + std::to_string(n) + (info ? " (" + std::string(info->name) + ")" : "");
}
