// Shared helpers of the package section tests: a temporary folder, packages
// built by the builder, synthetic camera points and small byte helpers.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "package/builder/kpx_writer.h"
#include "package/builder/point_encoder.h"
#include "package/package.h"
#include "support/package_data.h"
#include "support/temp_dir.h"
#include "zef_common/bytes.h"

namespace sections_test {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

using testsupport::TempDir;

// Deterministic filler bytes.
using testsupport::pattern;

inline Bytes words(std::initializer_list<std::uint32_t> values) {
  Bytes b(values.size() * 4);
  std::size_t at = 0;
  for (std::uint32_t v : values) {
    zef::bytes::storeLe32(b.data() + at, v);
    at += 4;
  }
  return b;
}

// Bytes that the package refers to, as a vector to compare.
inline Bytes bytesOf(std::span<const std::uint8_t> bytes) {
  return Bytes(bytes.begin(), bytes.end());
}

inline void append(Bytes& to, const Bytes& more) { to.insert(to.end(), more.begin(), more.end()); }

// Builds the package or fails the test.
inline Bytes buildKpx(const KpxContent& content) {
  std::string error;
  Bytes bytes = ZEF_Builder_buildKpx(content, &error);
  EXPECT_FALSE(bytes.empty()) << error;
  return bytes;
}

inline PackagePtr loadBytes(const Bytes& bytes) { return ZEF_Package_loadMemory(bytes); }

// `count` points with distinct, even coordinates (so that both encodings
// keep them) and a spread of types and speeds.
inline std::vector<PointSpec> points(std::size_t count, std::int32_t base = 1000000) {
  std::vector<PointSpec> out(count);
  for (std::size_t i = 0; i < count; ++i) {
    PointSpec& p = out[i];
    p.coordinate1 = base + static_cast<std::int32_t>(i) * 130;
    p.coordinate2 = base / 2 + static_cast<std::int32_t>(i % 97) * 1010;
    p.type = static_cast<std::uint32_t>(i % 40) + 1;
    p.speed = static_cast<std::int32_t>(i % 12) * 10;
    p.direction = static_cast<std::uint32_t>(i % 180) * 2;
    p.span = static_cast<std::uint32_t>(i % 50) * 2;
  }
  return out;
}

inline std::string stampText(const PackageStamp& s) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%04u-%02u-%02u %02u:%02u:%02u", s.date.year, s.date.month,
                s.date.day, s.date.hour, s.date.minute, s.date.second);
  return buf;
}

}  // namespace sections_test
