#include "package/region_estimate.h"

#include <algorithm>

#include "package/package.h"

std::array<std::uint32_t, kZEF_RegionCount> ZEF_PointSet_estimateRegions(
    const Package* package, bool format2, const PointTypeFilter* filter) {
  std::array<std::uint32_t, kZEF_RegionCount> estimates{};
  if (!package) return estimates;
  const RegionGps& source = format2 ? package->regionGps2 : package->regionGps;
  // Format 1 entries hold 12-byte raw records, read in the short form.
  const std::uint32_t recordSize = format2 ? source.recordSize : RegionGps::kFormat1RecordSize;
  PointSetPtr set(ZEF_PointSet_create());
  if (!set) return estimates;
  const std::size_t regions = std::min<std::size_t>(source.entries.size(), kZEF_RegionCount);
  for (std::size_t i = 0; i < regions; ++i) {
    const RegionEntry& entry = source.entries[i];
    ZEF_PointSet_clear(set.get());
    set->shortForm = 1;
    set->separateExtras = 1;
    if (!ZEF_PointSet_addRecords(entry.records, recordSize, set.get(), entry.recordCount, filter,
                                 format2, true) ||
        !ZEF_PointSet_collectExtras(set.get())) {
      // An entry whose records cannot be read counts nothing; memory does.
      if (recordSize >= kPointBaseShort) return {};
      continue;
    }
    const std::uint64_t bytes = 9ull * set->points.size() + 8ull * set->extras.size();
    estimates[i] = static_cast<std::uint32_t>(std::min<std::uint64_t>(bytes, UINT32_MAX));
  }
  return estimates;
}
