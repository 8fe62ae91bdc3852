#include "package/region_estimate.h"

#include <algorithm>
#include <limits>
#include <string_view>

#include "package/package.h"
#include "package/point_format.h"
#include "package/region_table.h"

namespace {

constexpr std::uint64_t kU32Max = std::numeric_limits<std::uint32_t>::max();

std::uint32_t cut32(std::uint64_t v) { return static_cast<std::uint32_t>(std::min(v, kU32Max)); }

// How the selection sets up its point set for one kind of choice, and so how
// its entries' records are read and written.
struct ReadForm {
  std::uint32_t recordSize = 0;  // of the stored records
  bool blockForm = false;        // format 2 stores block records, format 1 raw ones
  bool shortForm = false;
  bool separateExtras = false;
  std::uint32_t extraLength = 0;  // before the first records are added
};

// Counts one entry's points the way the selection adds them; false when its
// records cannot be read.
bool countEntry(PointSet& set, const ReadForm& read, std::span<const std::uint8_t> records,
                std::uint32_t recordCount, const PointTypeFilter* filter, ZEF_GpsEntryCount* out,
                std::uint32_t* extraLength) {
  ZEF_PointSet_clear(&set);
  set.shortForm = read.shortForm ? 1 : 0;
  set.separateExtras = read.separateExtras ? 1 : 0;
  set.extraLength = read.extraLength;
  if (!ZEF_PointSet_addRecords(records, read.recordSize, &set, recordCount, filter, read.blockForm,
                               true)) {
    return false;
  }
  if (read.separateExtras && !ZEF_PointSet_collectExtras(&set)) return false;
  out->points = cut32(set.points.size());
  out->extras = read.separateExtras ? cut32(set.extras.size()) : 0;
  *extraLength = std::min(set.extraLength, kPointExtraMax);
  return true;
}

// The write form for a set the selection made with these settings.
ZEF_GpsWriteForm writeForm(bool format2, bool shortForm, bool separateExtras,
                           std::uint32_t extraLength) {
  ZEF_GpsWriteForm form;
  form.extraLength = extraLength;
  if (format2) {
    // A version header, block records (extras inline unless they go to
    // their own block), the index, the extras block with its zero word.
    form.headerBytes = GpsVersionedHeader::kSize;
    form.recordBytes = ZEF_Point_baseSize(shortForm) + (separateExtras ? 0 : extraLength);
    form.index = true;
    if (separateExtras) {
      form.extrasHeaderBytes = GpsExtrasBlock::kHeaderSize + GpsExtrasBlock::kZeroWordSize;
      form.extraEntryBytes = GpsExtrasBlock::kNumberSize + extraLength;
    }
  } else {
    // Stamp and count, 12-byte raw records, the extras block without a zero word.
    form.headerBytes = GpsStampCountHeader::kSize;
    form.recordBytes = kPointBaseLong;
    if (separateExtras) {
      form.extrasHeaderBytes = GpsExtrasBlock::kHeaderSize;
      form.extraEntryBytes = GpsExtrasBlock::kNumberSize + extraLength;
    }
  }
  return form;
}

// Points per index bucket, as the format 2 writer cuts them for a set with
// this many extras (its unsigned arithmetic, wrap-around included).
std::uint64_t bucketPoints(const ZEF_GpsWriteForm& form, std::uint64_t extras) {
  const auto e = static_cast<std::uint32_t>(extras);
  const std::uint32_t bucketBytes = (kPointIndexBudget - (form.extraLength + 4) * e) / 2;
  const std::uint32_t r = std::max<std::uint32_t>(form.recordBytes, 1);
  return std::max<std::uint32_t>(bucketBytes / r, 1);
}

}  // namespace

ZEF_GpsChoiceSizes ZEF_PointSet_regionSizes(const Package* package, bool format2,
                                            const PointTypeFilter* filter) {
  ZEF_GpsChoiceSizes sizes;
  if (package == nullptr) return sizes;
  const RegionGps& source = format2 ? package->regionGps2 : package->regionGps;
  ReadForm read;
  // Format 1 region records are 12-byte records read in the short raw form.
  read.recordSize = format2 ? source.recordSize : RegionGps::kFormat1RecordSize;
  read.blockForm = format2;
  read.shortForm = true;
  read.separateExtras = true;
  read.extraLength = format2 && read.recordSize >= kPointBaseShort
                         ? std::min(read.recordSize - kPointBaseShort, kPointExtraMax)
                         : 0;
  std::uint32_t extraLength = read.extraLength;

  PointSetPtr set(ZEF_PointSet_create());
  if (!set) return sizes;
  std::vector<ZEF_GpsEntryCount> entries(kZEF_RegionCount);
  for (std::size_t r = 0; r < kZEF_RegionCount; ++r) {
    const auto it =
        std::find_if(source.entries.begin(), source.entries.end(),
                     [r](const RegionEntry& e) { return ZEF_Region_nameMatches(e.name, r); });
    if (it == source.entries.end()) continue;
    std::uint32_t length = extraLength;
    if (!countEntry(*set, read, it->records, it->recordCount, filter, &entries[r], &length)) {
      // Records below the record base count nothing; memory running out spoils all.
      if (read.recordSize >= kPointBaseShort) return sizes;
      entries[r] = {};
      continue;
    }
    if (entries[r].points != 0) extraLength = length;
  }
  sizes.form = writeForm(format2, true, true, extraLength);
  sizes.entries = std::move(entries);
  return sizes;
}

ZEF_GpsChoiceSizes ZEF_PointSet_countrySizes(const Package* package, bool format2,
                                             const PointTypeFilter* filter) {
  ZEF_GpsChoiceSizes sizes;
  if (package == nullptr) return sizes;
  const CountryGps& source = format2 ? package->countryGps2 : package->countryGps;
  ReadForm read;
  read.recordSize = source.recordSize;
  read.blockForm = format2;
  read.shortForm = false;
  read.separateExtras = false;
  read.extraLength = source.recordSize >= kPointBaseLong
                         ? std::min(source.recordSize - kPointBaseLong, kPointExtraMax)
                         : 0;

  PointSetPtr set(ZEF_PointSet_create());
  if (!set) return sizes;
  std::vector<ZEF_GpsEntryCount> entries(source.entries.size());
  for (std::size_t i = 0; i < source.entries.size(); ++i) {
    const std::string_view name = source.entries[i].displayNameText();
    const auto first = std::find_if(
        source.entries.begin(), source.entries.begin() + static_cast<std::ptrdiff_t>(i),
        [name](const CountryEntry& e) { return e.displayNameText() == name; });
    if (first != source.entries.begin() + static_cast<std::ptrdiff_t>(i)) {
      entries[i] = entries[static_cast<std::size_t>(first - source.entries.begin())];
      continue;
    }
    // The selection takes nothing from a list whose records are below the base.
    if (source.recordSize < kPointBaseLong) continue;
    std::uint32_t length = read.extraLength;
    if (!countEntry(*set, read, source.entries[i].records, source.entries[i].recordCount, filter,
                    &entries[i], &length)) {
      return sizes;
    }
  }
  sizes.form = writeForm(format2, false, false, read.extraLength);
  sizes.entries = std::move(entries);
  return sizes;
}

std::uint32_t ZEF_GpsChoice_share(const ZEF_GpsWriteForm& form, const ZEF_GpsEntryCount& count) {
  return cut32(std::uint64_t{count.points} * form.recordBytes +
               std::uint64_t{count.extras} * form.extraEntryBytes);
}

std::vector<std::uint32_t> ZEF_GpsChoice_shares(const ZEF_GpsChoiceSizes& sizes) {
  std::vector<std::uint32_t> shares;
  shares.reserve(sizes.entries.size());
  for (const ZEF_GpsEntryCount& c : sizes.entries) {
    shares.push_back(ZEF_GpsChoice_share(sizes.form, c));
  }
  return shares;
}

std::uint64_t ZEF_GpsChoice_bytes(const ZEF_GpsWriteForm& form, std::uint64_t points,
                                  std::uint64_t extras) {
  std::uint64_t bytes = form.headerBytes + points * form.recordBytes;
  if (form.extraEntryBytes != 0 && extras != 0) {
    bytes += form.extrasHeaderBytes + extras * form.extraEntryBytes;
  }
  if (form.index && points != 0) {
    // The writer closes a bucket early only before a run of equal
    // coordinates that reaches past it, and the next bucket then takes that
    // whole run: any two buckets in a row (but the last) hold more than one
    // bucket's worth of points. So there are at most 2 * (points / (k + 1)) + 1.
    const std::uint64_t k = bucketPoints(form, extras);
    const std::uint64_t buckets = 2 * (points / (k + 1)) + 1;
    bytes += GpsIndexBlock::kHeaderSize + buckets * GpsIndexBlock::kEntrySize;
  }
  return bytes;
}

std::uint64_t ZEF_GpsChoice_bytes(const ZEF_GpsChoiceSizes& sizes,
                                  std::span<const std::int32_t> ticked) {
  std::uint64_t points = 0;
  std::uint64_t extras = 0;
  bool any = false;
  const std::size_t n = std::min(ticked.size(), sizes.entries.size());
  for (std::size_t i = 0; i < n; ++i) {
    if (ticked[i] == 0) continue;
    any = true;
    points += sizes.entries[i].points;
    extras += sizes.entries[i].extras;
  }
  return any ? ZEF_GpsChoice_bytes(sizes.form, points, extras) : 0;
}

std::uint32_t ZEF_Gps_usableRoom(std::uint32_t room) { return room & ~std::uint32_t{0xFFF}; }

std::array<std::uint32_t, kZEF_RegionCount> ZEF_PointSet_estimateRegions(
    const Package* package, bool format2, const PointTypeFilter* filter) {
  std::array<std::uint32_t, kZEF_RegionCount> shares{};
  const ZEF_GpsChoiceSizes sizes = ZEF_PointSet_regionSizes(package, format2, filter);
  const std::vector<std::uint32_t> all = ZEF_GpsChoice_shares(sizes);
  std::copy_n(all.begin(), std::min(all.size(), shares.size()), shares.begin());
  return shares;
}
