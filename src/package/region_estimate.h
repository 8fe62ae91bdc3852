// What gps data chosen by region or by country takes on the device, for the
// choice dialogs. The gps selection (gps_select.cpp) joins the points of the
// chosen entries into one set and writes it in the device's format
// (point_format.cpp): a header, one record per point, for region data an
// extras block, and in format 2 an index of buckets. Records and extras
// entries add up entry by entry: that is an entry's share, the size a dialog
// shows for it. The headers and the index do not (the index's bucket size
// depends on how many extras the whole choice has), so the bytes of a whole
// choice come from its point and extras totals (ZEF_GpsChoice_bytes): never
// less than what the selection then writes.
//
// Entries are matched the way the selection matches them: a region by name
// (the first entry whose stored name names region r), a country by display
// name (the first entry with that name), whatever order the package stores
// them in.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "package/point_set.h"
#include "package/update_plan.h"

struct Package;

// How the selection writes a choice in one gps format.
struct ZEF_GpsWriteForm {
  std::uint32_t headerBytes = 0;
  std::uint32_t recordBytes = 0;        // one point's record
  std::uint32_t extraEntryBytes = 0;    // one extras block entry; 0: no extras block
  std::uint32_t extrasHeaderBytes = 0;  // the extras block's header
  std::uint32_t extraLength = 0;        // extra bytes per point, as the bucket size counts them
  bool index = false;                   // format 2: the index of buckets

  friend bool operator==(const ZEF_GpsWriteForm&, const ZEF_GpsWriteForm&) = default;
};

// One entry's kept points and the points of them that go to the extras block.
struct ZEF_GpsEntryCount {
  std::uint32_t points = 0;
  std::uint32_t extras = 0;

  friend bool operator==(const ZEF_GpsEntryCount&, const ZEF_GpsEntryCount&) = default;
};

struct ZEF_GpsChoiceSizes {
  ZEF_GpsWriteForm form;
  // Regions: element r is region r (34). Countries: one per entry of the
  // country list, in list order; an entry whose display name an earlier one
  // has counts that one's points, which is what ticking it writes.
  std::vector<ZEF_GpsEntryCount> entries;
};

// Region counts from regionGps2 (format2) or regionGps, through the filter
// (null keeps every point). A region without an entry, or whose records
// cannot be read, counts nothing; no entries at all without a package or
// when memory runs out.
ZEF_GpsChoiceSizes ZEF_PointSet_regionSizes(const Package* package, bool format2,
                                            const PointTypeFilter* filter);
// Country counts from countryGps2 (format2) or countryGps.
ZEF_GpsChoiceSizes ZEF_PointSet_countrySizes(const Package* package, bool format2,
                                             const PointTypeFilter* filter);

// An entry's share: its records and extras entries (cut at 0xFFFFFFFF).
std::uint32_t ZEF_GpsChoice_share(const ZEF_GpsWriteForm& form, const ZEF_GpsEntryCount& count);
// The shares of every entry.
std::vector<std::uint32_t> ZEF_GpsChoice_shares(const ZEF_GpsChoiceSizes& sizes);
// At least the bytes the selection writes for a choice of entries that hold
// these points and extras together.
std::uint64_t ZEF_GpsChoice_bytes(const ZEF_GpsWriteForm& form, std::uint64_t points,
                                  std::uint64_t extras);
// The same for the ticked entries (ticked[i] non-zero for entry i); 0 when
// none is ticked.
std::uint64_t ZEF_GpsChoice_bytes(const ZEF_GpsChoiceSizes& sizes,
                                  std::span<const std::int32_t> ticked);

// The bytes of gps data that fit a layout's room: the layouts give gps data
// whole 4 KiB sectors.
std::uint32_t ZEF_Gps_usableRoom(std::uint32_t room);

// The region shares alone, element r for region r.
std::array<std::uint32_t, kZEF_RegionCount> ZEF_PointSet_estimateRegions(
    const Package* package, bool format2, const PointTypeFilter* filter);
