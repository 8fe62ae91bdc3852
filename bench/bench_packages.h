// What the package benchmarks build their big packages from: pseudo-random
// points over the country's box, and the package file, removed when it goes.
#pragma once

#include <cstdint>
#include <filesystem>
#include <system_error>
#include <vector>

#include "package/builder/point_encoder.h"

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

}  // namespace benchpackages
