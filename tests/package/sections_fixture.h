// Shared helpers of the package section tests: a temporary folder, packages
// built by the builder, synthetic camera points and small byte helpers.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "package/builder/kpx_writer.h"
#include "package/builder/point_encoder.h"
#include "package/package.h"
#include "zef_common/bytes.h"

namespace sections_test {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

class TempDir {
 public:
  TempDir() {
    const auto* info = testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string("tarnlo-sections-") + info->name() + "-" +
                       std::to_string(std::random_device{}());
    for (char& c : name)
      if (c == '/') c = '_';
    path_ = fs::temp_directory_path() / name;
    fs::create_directories(path_);
  }
  ~TempDir() {
    std::error_code ec;
    fs::remove_all(path_, ec);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  fs::path put(const std::string& name, const Bytes& bytes) const {
    std::ofstream(path_ / name, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
    return path_ / name;
  }
  fs::path put(const std::string& name, const std::string& text) const {
    return put(name, Bytes(text.begin(), text.end()));
  }
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

// Deterministic filler bytes.
inline Bytes pattern(std::size_t size, std::uint8_t seed) {
  Bytes b(size);
  for (std::size_t i = 0; i < size; ++i) b[i] = static_cast<std::uint8_t>(seed + i * 7 + (i >> 8));
  return b;
}

inline Bytes words(std::initializer_list<std::uint32_t> values) {
  Bytes b(values.size() * 4);
  std::size_t at = 0;
  for (std::uint32_t v : values) {
    zef::bytes::storeLe32(b.data() + at, v);
    at += 4;
  }
  return b;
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
