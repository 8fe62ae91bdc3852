// Fuzzes the package loader from memory, then the point decoders over what
// it loaded: gps data sections through the parser and writers, region and
// country entries through the record readers, and the region estimates.
// A summary of the same bytes must tell what the full load tells: each
// section's verdict and stamp, every entry's count.
// The version 3 trailer's checksum is fixed up first, so that mutations of
// the trailer's fields and locators reach the section readers instead of
// stopping at the checksum.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "common/check.h"
#include "common/sealed_package.h"
#include "package/package.h"
#include "package/point_format.h"
#include "package/point_set.h"
#include "package/region_estimate.h"
#include "package/roll.h"
#include "package/section_reader.h"
#include "zef_common/mem.h"

using fuzz::check;

namespace {

void parseAndWrite(std::span<const std::uint8_t> data, bool format2) {
  PointSetPtr set(ZEF_PointSet_create());
  if (!set || !ZEF_PointSet_parse(data, set.get(), nullptr, format2)) return;
  std::uint32_t size = 0;
  std::uint8_t* out =
      format2 ? ZEF_PointSet_toFormat2(set.get(), &size) : ZEF_PointSet_toFormat1(set.get(), &size);
  ZEF_Mem_free(out);
}

template <typename Entries>
void readEntries(const Entries& entries, std::uint32_t recordSize, bool shortForm, bool block) {
  PointSetPtr set(ZEF_PointSet_create());
  if (!set) return;
  set->shortForm = shortForm ? 1 : 0;
  for (const auto& e : entries) {
    // The loader guarantees the records it keeps are whole.
    check(e.records.size() == std::uint64_t{e.recordCount} * recordSize || e.recordCount == 0);
    ZEF_PointSet_addRecords(e.records, recordSize, set.get(), e.recordCount, nullptr, block, true);
  }
}

void exercise(const Package& p) {
  std::vector<std::uint8_t> gps(p.gpsData.data.begin(), p.gpsData.data.end());
  ZEF_RollState roll = ZEF_Roll_beginDescramble();
  ZEF_Roll_descramble(&roll, gps);
  parseAndWrite(gps, false);
  parseAndWrite(p.gpsData2.data, true);
  readEntries(p.regionGps.entries, p.regionGps.recordSize, true, false);
  readEntries(p.regionGps2.entries, p.regionGps2.recordSize, true, true);
  readEntries(p.countryGps.entries, p.countryGps.recordSize, false, false);
  readEntries(p.countryGps2.entries, p.countryGps2.recordSize, false, true);
  ZEF_PointSet_estimateRegions(&p, true, nullptr);
  ZEF_PointSet_estimateRegions(&p, false, nullptr);
  for (const ProgramEntry& e : p.program.entries)
    check(e.image.empty() || (e.imageRead() && e.image.size() == e.imageSize()));
  for (const SoundItem& s : p.soundList.items) check(s.data.size() <= s.dataSize);
}

template <typename Entries>
void sameCounts(const Entries& full, const Entries& summary) {
  check(full.size() == summary.size());
  for (std::size_t i = 0; i < full.size() && i < summary.size(); ++i)
    check(full[i].recordCount == summary[i].recordCount && summary[i].records.empty());
}

void compareSummary(const Package& full, std::span<const std::uint8_t> bytes) {
  ZEF_StreamPtr stream(ZEF_Section_openSpanStream(bytes));
  auto read = ZEF_Package_read(stream.get(), bytes.size(), ZEF_PackageDepth::summary);
  check(static_cast<bool>(read));
  if (!read) return;
  const Package& summary = **read;
  for (int n = 1; n <= 26; ++n) {
    const PackageSectionState a = ZEF_Package_sectionState(&full, n);
    const PackageSectionState b = ZEF_Package_sectionState(&summary, n);
    check(a.loaded == b.loaded && a.storedScrambled == b.storedScrambled &&
          a.stamp.present == b.stamp.present && a.stamp.seconds == b.stamp.seconds);
  }
  sameCounts(full.regionGps.entries, summary.regionGps.entries);
  sameCounts(full.regionGps2.entries, summary.regionGps2.entries);
  sameCounts(full.countryGps.entries, summary.countryGps.entries);
  sameCounts(full.countryGps2.entries, summary.countryGps2.entries);
  check(full.pointList.count == summary.pointList.count);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::vector<std::uint8_t> bytes = fuzz::sealedPackage(data, size);
  const PackagePtr p = ZEF_Package_loadMemory(bytes);
  if (p) {
    exercise(*p);
    compareSummary(*p, bytes);
  }
  return 0;
}
