// What the package benchmarks build their big packages from: pseudo-random
// points over the country's box, and the package file, removed when it goes;
// and the big enciphered package the load and inspect benchmarks share.
#pragma once

#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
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
  bool keep = false;  // a file the caller asked for by name stays
  ~PackageFile() {
    std::error_code ec;
    if (!keep) std::filesystem::remove(path, ec);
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

// The big package: a million points in each of gpsData, gpsData2, regionGps
// and regionGps2 (34 regions), enciphered, with a TEA radarMute beside them.
inline constexpr std::size_t kBigRegions = 34;
// Per region a multiple of 8, so that 9-byte records fill whole TEA blocks.
inline constexpr std::size_t kBigPerRegion = 29416;
inline constexpr std::size_t kBigPoints = kBigRegions * kBigPerRegion;  // 1,000,144
inline constexpr std::uint32_t kBigStamp = 1623715200;

// Built once, in the temporary folder and removed at exit; with
// TARNLO_BENCH_PACKAGE set, at that path and kept, so that command-line
// timings (tarnlo-cli inspect against cat) can use the same file.
inline const PackageFile& bigPackage(std::string_view name) {
  static const std::unique_ptr<PackageFile> big = [name] {
    auto b = std::make_unique<PackageFile>();
    if (const char* kept = std::getenv("TARNLO_BENCH_PACKAGE"); kept && *kept) {
      b->path = kept;
      b->keep = true;
    } else {
      b->path = std::filesystem::temp_directory_path() /
                ("tarnlo-bench-" + std::string(name) + "-" + std::to_string(::getpid()) + ".kpx");
    }
    KpxContent c;
    c.enciphered = true;
    const std::vector<PointSpec> all = makePoints(kBigPoints, 12345u);
    std::vector<std::string> names;
    std::vector<GpsRegion> regions;
    for (std::size_t r = 0; r < kBigRegions; ++r) names.emplace_back(1, static_cast<char>('A' + r));
    for (std::size_t r = 0; r < kBigRegions; ++r)
      regions.push_back({names[r], std::span(all.data() + r * kBigPerRegion, kBigPerRegion)});
    std::string error;
    addGpsSections(c, all, regions, kBigStamp, &error);
    c.sections[zef::package::Section::radarMute] = std::vector<std::uint8_t>(65536, 0x11);
    if (!ZEF_Builder_writeKpxFile(c, b->path, &error)) {
      std::fprintf(stderr, "cannot build the package: %s\n", error.c_str());
      std::abort();
    }
    b->bytes = std::filesystem::file_size(b->path);
    return b;
  }();
  return *big;
}

}  // namespace benchpackages
