/*
 * Chooses one source of camera points for the plan: chosen countries first, then chosen regions,
 * then a whole section in the device's format. Countries, regions and filtered sections are
 * gathered in a PointSet and end in writeSet; other sections are handed over as stored.
 * ZEF_Gps_select clears the plan's data before anything else, so each helper can give up with a
 * plain return and leave it empty.
 */
#include "package/gps_select.h"

#include <algorithm>
#include <new>
#include <vector>

#include "package/package.h"
#include "package/point_format.h"
#include "package/point_set.h"
#include "package/program_entry.h"
#include "package/region_table.h"
#include "package/roll.h"

namespace {

PointTypeFilter typeFilterOf(const ProgramEntry& profile) {
  PointTypeFilter filter{};
  const auto bytes = profile.typeFilter();
  std::copy(bytes.begin(), bytes.end(), filter.begin());
  return filter;
}

// Writes the set in the device's format into the plan's gps data, built
// where the plan keeps it.
void writeSet(ZEF_PlanData& gps, PointSet& set, bool format2) {
  std::vector<std::uint8_t> bytes;
  // If the writer fails, nothing is adopted and the plan's data stays empty.
  if (format2 ? ZEF_PointSet_writeFormat2(&set, &bytes) : ZEF_PointSet_writeFormat1(&set, &bytes))
    gps.adopt(std::move(bytes));
}

// Room for every record that may be added, so that adding entry after entry
// does not copy the points over and over.
bool reserveFor(PointSet& set, std::uint64_t records) {
  // reserve throws std::length_error for an impossible count and std::bad_alloc when memory runs
  // out; the handler takes both.
  try {
    set.points.reserve(static_cast<std::size_t>(records));
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

void selectCountries(ZEF_PlanData& gps, const Package& package, const ZEF_UpdatePlan& plan,
                     const PointTypeFilter& filter, bool format2) {
  const CountryGps& source = format2 ? package.countryGps2 : package.countryGps;
  // The record size test also keeps the unsigned subtraction for extraLength below from wrapping.
  if (source.entries.empty() || source.recordSize < kPointBaseLong) return;
  PointSetPtr set(ZEF_PointSet_create());
  if (!set) return;
  set->stamp = source.stamp.seconds;
  // What follows the 12-byte base counts as extra bytes: records of 20 bytes have 8, unless
  // kPointExtraMax is lower.
  set->extraLength = std::min(source.recordSize - kPointBaseLong, kPointExtraMax);
  set->shortForm = 0;
  set->separateExtras = 0;
  set->wantIndex = 1;
  set->version = format2 ? 1 : 0;
  set->recordSize = source.recordSize;

  std::vector<const CountryEntry*> chosen;
  std::uint64_t records = 0;
  // The output follows the order of the plan's names, not that of the package. A name without an
  // entry is skipped. The caller has checked that countries is set.
  for (const std::string& name : *plan.countries) {
    auto it = std::find_if(source.entries.begin(), source.entries.end(),
                           [&name](const CountryEntry& e) { return e.displayNameText() == name; });
    if (it == source.entries.end()) continue;
    chosen.push_back(&*it);
    // Counted from the bytes present, not from the entry's stated count, so the reservation is
    // bounded by what the section holds.
    records += it->records.size() / source.recordSize;
  }
  if (chosen.empty() || !reserveFor(*set, records)) return;
  for (const CountryEntry* entry : chosen) {
    // One entry that fails drops the whole selection, so the device never gets only some of the
    // chosen countries.
    if (!ZEF_PointSet_addRecords(entry->records, source.recordSize, set.get(), entry->recordCount,
                                 &filter, format2, true)) {
      return;
    }
  }
  writeSet(gps, *set, format2);
}

void selectRegions(ZEF_PlanData& gps, const Package& package, const ZEF_UpdatePlan& plan,
                   const PointTypeFilter& filter, bool format2) {
  const RegionGps& source = format2 ? package.regionGps2 : package.regionGps;
  // Format 1 region records are 12-byte records read in the short raw form.
  const std::uint32_t recordSize = format2 ? source.recordSize : RegionGps::kFormat1RecordSize;
  if (source.entries.empty() || recordSize < kPointBaseShort) return;
  PointSetPtr set(ZEF_PointSet_create());
  if (!set) return;
  set->stamp = source.stamp.seconds;
  set->shortForm = 1;
  set->separateExtras = 1;
  set->wantIndex = 1;
  set->version = format2 ? 1 : 0;
  set->extraLength = format2 ? std::min(recordSize - kPointBaseShort, kPointExtraMax) : 0;
  set->recordSize = recordSize;

  std::vector<const RegionEntry*> chosen;
  std::uint64_t records = 0;
  // r indexes both the user's marks and the region names, so the two must keep the same order. The
  // output follows it too.
  for (std::size_t r = 0; r < kZEF_RegionCount; ++r) {
    if (plan.regionMarks[r] == 0) continue;
    auto it = std::find_if(source.entries.begin(), source.entries.end(),
                           [r](const RegionEntry& e) { return ZEF_Region_nameMatches(e.name, r); });
    if (it == source.entries.end()) continue;
    chosen.push_back(&*it);
    records += it->records.size() / recordSize;
  }
  if (chosen.empty() || !reserveFor(*set, records)) return;
  for (const RegionEntry* entry : chosen) {
    if (!ZEF_PointSet_addRecords(entry->records, recordSize, set.get(), entry->recordCount, &filter,
                                 format2, true)) {
      return;
    }
  }
  writeSet(gps, *set, format2);
}

// A whole gps data section: as stored when the filter keeps every type,
// otherwise parsed, filtered and written again.
void selectWhole(ZEF_PlanData& gps, const PackageBlob& blob, const PointTypeFilter& filter,
                 bool format2) {
  if (blob.empty()) return;
  // Nothing would be removed, so parsing is skipped. The scrambled flag goes along because the
  // bytes are still in their stored form.
  if (ZEF_PointTypeFilter_keepsAll(filter)) {
    gps.borrow(blob.data, blob.storedScrambled);
    return;
  }
  std::vector<std::uint8_t> plain;
  std::span<const std::uint8_t> bytes = blob.data;
  // Descrambling works in place and the package is const, so it needs a copy. The state starts at
  // the section's first byte, so the copy must too.
  if (blob.storedScrambled) {
    try {
      plain.assign(blob.data.begin(), blob.data.end());
    } catch (const std::bad_alloc&) {
      return;
    }
    ZEF_RollState state = ZEF_Roll_beginDescramble();
    ZEF_Roll_descramble(&state, plain);
    bytes = plain;
  }
  PointSetPtr set(ZEF_PointSet_create());
  // The filter is applied while parsing, so the set holds only the kept types when it is written.
  if (!set || !ZEF_PointSet_parse(bytes, set.get(), &filter, format2)) return;
  writeSet(gps, *set, format2);
}

}  // namespace

void ZEF_Gps_select(ZEF_UpdatePlan& plan, const Package& package, const ProgramEntry& profile) {
  ZEF_PlanData& gps = plan.gps;
  gps.clear();
  const bool format2 = plan.deviceInfo.byte(ZEF_DeviceInfo::kGpsFormat2At) != 0;
  const PointTypeFilter filter = typeFilterOf(profile);
  // The first choice that applies is final: if the countries match nothing, the data stays empty
  // and neither the regions nor the whole section are tried.
  if (plan.countries) {
    selectCountries(gps, package, plan, filter, format2);
  } else if (plan.regionsChosen) {
    selectRegions(gps, package, plan, filter, format2);
  } else if (format2) {
    selectWhole(gps, package.gpsData2, filter, true);
  } else if (plan.deviceInfo.byte(ZEF_DeviceInfo::kFlatGpsAt) != 0) {
    // Flat data is handed over without applying the type filter.
    if (!package.gpsDataFlat.empty()) {
      gps.borrow(package.gpsDataFlat.data, package.gpsDataFlat.storedScrambled);
    }
  } else {
    selectWhole(gps, package.gpsData, filter, false);
  }
}
