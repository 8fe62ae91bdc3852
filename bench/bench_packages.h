// What the package benchmarks build their big packages from: pseudo-random
// points over the country's box, and the package file, removed when it goes.
#pragma once

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "package/builder/gps_data_writers.h"
#include "package/builder/kpx_writer.h"
#include "package/builder/point_encoder.h"
#include "package/section_table.h"

namespace benchpackages {

inline std::vector<PointSpec> makePoints(std::size_t count, std::uint32_t seed) {
  std::vector<PointSpec> pts(count);
  std::uint32_t x = seed;
  for (PointSpec& p : pts) {
    x = x * 1664525u + 1013904223u;
    p.coordinate1 = static_cast<std::int32_t>(7300000 + (x >> 8) % 6000000) / 10 * 10;
    x = x * 1664525u + 1013904223u;
    p.coordinate2 = static_cast<std::int32_t>(1800000 + (x >> 8) % 3500000) / 10 * 10;
    p.type = 1 + (x >> 3) % 20;
    p.speed = static_cast<std::int32_t>((x >> 5) % 13) * 10;
    p.direction = (x >> 9) % 180 * 2;
  }
  return pts;
}

struct PackageFile {
  std::filesystem::path path;
  std::uint64_t bytes = 0;
  ~PackageFile() {
    std::error_code ec;
    std::filesystem::remove(path, ec);
  }
};

// One region of the region gps sections: its name and its points.
struct GpsRegion {
  std::string_view name;
  std::span<const PointSpec> points;
};

// The four gps sections the benchmarks load: every point in gpsData (format 1,
// scrambled) and gpsData2 (format 2 with its index), one entry a region in
// regionGps (format 1) and regionGps2 (format 2, each entry enciphered); each
// section padded to whole TEA blocks.
inline void addGpsSections(KpxContent& c, std::span<const PointSpec> all,
                           std::span<const GpsRegion> regions, std::uint32_t stamp,
                           std::string* error) {
  using zef::package::Section;
  GpsSectionSpec format1;
  format1.layout = GpsSectionLayout::stampCount;
  format1.stamp = stamp;
  format1.rollScramble = true;
  c.sections[Section::gpsData] = ZEF_PointEncoder_section(all, format1);
  GpsSectionSpec format2;
  format2.stamp = stamp;
  format2.index = true;
  c.sections[Section::gpsData2] = ZEF_PointEncoder_section(all, format2);

  RegionGpsSpec r1, r2;
  r1.stamp = r2.stamp = stamp;
  r2.format = 2;
  r2.recordSize = 9;
  r2.encipherEntries = true;
  for (const GpsRegion& region : regions) {
    RegionEntrySpec e1, e2;
    const std::size_t length = std::min(region.name.size(), e1.name.size());
    std::copy_n(region.name.begin(), length, e1.name.begin());
    std::copy_n(region.name.begin(), length, e2.name.begin());
    e1.recordCount = e2.recordCount = static_cast<std::uint32_t>(region.points.size());
    e1.records = ZEF_PointEncoder_records(region.points, PointStoredForm::raw9, 12);
    e2.records = ZEF_PointEncoder_records(region.points, PointStoredForm::block9, 9);
    r1.entries.push_back(std::move(e1));
    r2.entries.push_back(std::move(e2));
  }
  c.sections[Section::regionGps] = ZEF_Builder_regionGps(r1, error);
  c.sections[Section::regionGps2] = ZEF_Builder_regionGps(r2, error);
  for (Section s : {Section::gpsData, Section::regionGps, Section::gpsData2, Section::regionGps2})
    c.sections[s].resize((c.sections[s].size() + 7) / 8 * 8);
}

}  // namespace benchpackages
