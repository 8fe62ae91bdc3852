// Packages for the HID tests, built by the package builder from a manifest
// made in code: a profile of platform 1 with a program image, boot, voice,
// voice bank, radar-mute data, and gps data as a whole, by region and by
// country as a case asks. Shared by the whole-stack and the command tests.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "package/builder/kpx_writer.h"
#include "package/builder/manifest.h"

namespace hidstack {

using Json = nlohmann::json;
using Bytes = std::vector<std::uint8_t>;

// Owns a fresh folder for as long as the object lives. Paths made from it are of no use
// afterwards, so it must outlive every package built in it.
class TempDir {
 public:
  TempDir() {
    // mkdtemp overwrites the six X in place, so it needs this writable string, and the name is
    // kept only if the call succeeds.
    std::string pattern = (std::filesystem::temp_directory_path() / "tarnlo-e2e-XXXXXX").string();
    if (::mkdtemp(pattern.data())) path_ = pattern;
  }
  ~TempDir() {
    // The error_code overload keeps a failed removal from throwing out of the destructor. An empty
    // path means no folder was made, so nothing is removed.
    std::error_code ec;
    if (!path_.empty()) std::filesystem::remove_all(path_, ec);
  }
  // A copy would delete the same folder a second time, possibly while the other object still uses
  // it.
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  std::filesystem::path operator/(const std::string& name) const { return path_ / name; }
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// Repeatable filler bytes. i * 7 alone repeats every 256 bytes, so i >> 8 is added to make
// neighbouring blocks differ: with seed 0x31, byte 0 is 0x31, byte 1 is 0x38 and byte 256 is 0x32.
inline Bytes pattern(std::size_t n, std::uint8_t seed) {
  Bytes b(n);
  for (std::size_t i = 0; i < n; ++i) b[i] = static_cast<std::uint8_t>(seed + i * 7 + (i >> 8));
  return b;
}

// Two lowercase digits a byte, high half first: 0x5A becomes "5a".
inline std::string hex(const Bytes& bytes) {
  static const char digits[] = "0123456789abcdef";
  std::string text;
  for (std::uint8_t b : bytes) {
    text.push_back(digits[b >> 4]);
    text.push_back(digits[b & 15]);
  }
  return text;
}

// Camera points around a centre, coordinates multiples of 10.
inline Json points(std::size_t count, std::int32_t c1, std::int32_t c2) {
  // Made as an array at once, so a count of 0 gives an empty list and not null.
  Json list = Json::array();
  for (std::size_t i = 0; i < count; ++i) {
    // Point 0 lies on the given centre and each later one moves 130 further along a diagonal;
    // point 3 is at c1 + 390, c2 - 390.
    const auto d = static_cast<std::int32_t>(i * 130);
    list.push_back(Json::array({c1 + d, c2 - d, 1 + static_cast<int>(i % 2), 60, 90}));
  }
  return list;
}

// The same options always give the same bytes, so a test can work out the expected image with
// programImage from the options it built the package with.
struct PackageOptions {
  std::string client = "TOLV";
  std::string model = "RQ17";
  std::size_t bootSize = 4096;
  std::size_t imageSize = 8192;
  std::size_t gpsPoints = 40;
  bool gpsData = true;     // the whole gps data section (format 2)
  bool regions = false;    // region data (format 2), three regions
  bool countries = false;  // country data (format 2), two countries
};

// The plain program image of a package made with these options.
inline Bytes programImage(const PackageOptions& o) { return pattern(o.imageSize, 0x31); }

inline Json manifest(const PackageOptions& o) {
  // The JSON library reads a brace list of pairs that start with a string as an object, so real
  // lists are wrapped in Json::array. Each pattern has its own seed, so two of these sections
  // differ at every shared offset and a mix-up shows.
  Json sections = {
      {"boot", {{"hex", hex(pattern(o.bootSize, 0x5A))}}},
      {"program",
       {{"kind", "programDirectory"},
        {"format", "new"},
        {"entries", Json::array({{{"model", o.model},
                                  {"platform", 1},
                                  {"image", {{"hex", hex(programImage(o))}}},
                                  {"gpsFormat2", 1},
                                  {"voiceBank", 1},
                                  {"displayKind", 0},
                                  {"serverSize", 65536},
                                  {"trackSize", 0}}})}}},
      {"radarMute", {{"hex", hex(pattern(1024, 0x77))}}},
      {"voice", {{"hex", hex(pattern(2370, 0x13))}}},
      {"voiceBank",
       {{"kind", "voiceBank"},
        {"stamp", "2021-06-15"},
        {"formatCode", 1},
        {"items", Json::array({{{"id", 1}, {"fill", 17}, {"size", 512}},
                               {{"id", 2}, {"fill", 34}, {"size", 512}}})}}},
  };
  // A section that is switched off is left out altogether, not written empty.
  if (o.gpsData) {
    sections["gpsData2"] = {{"kind", "gps"}, {"layout", "versioned"},
                            {"version", 1},  {"stamp", "2021-06-15"},
                            {"index", true}, {"points", points(o.gpsPoints, 116000000, 39000000)}};
  }
  if (o.regions) {
    Json entries = Json::array();
    // The names say which of the 34 regions an entry is.
    static const char* const kNames[] = {"北京", "上海", "天津"};
    for (int r = 0; r < 3; ++r) {
      // 24, 224 and 424 points, each region starting at another first coordinate, so the three can
      // be told apart by size and by content.
      entries.push_back({{"name", kNames[r]},
                         {"points", points(24 + 200 * r, 110000000 + r * 1000000, 30000000)}});
    }
    sections["regionGps2"] = {{"kind", "regionGps"},
                              {"format", 2},
                              {"stamp", "2021-07-01"},
                              {"recordSize", 9},
                              {"entries", entries}};
  }
  if (o.countries) {
    // Both countries hold 30 points, so only their names, codes and coordinates tell them apart.
    sections["countryGps2"] = {
        {"kind", "countryGps"},
        {"format", 2},
        {"stamp", "2021-08-01"},
        {"entries", Json::array({{{"name", "JP"},
                                  {"displayName", "Japan"},
                                  {"code", 81},
                                  {"points", points(30, 139000000, 35000000)}},
                                 {{"name", "KR"},
                                  {"displayName", "Korea"},
                                  {"code", 82},
                                  {"points", points(30, 127000000, 37000000)}}})}};
  }
  return {{"trailerVersion", 3},
          {"formatVersion", 5},
          {"enciphered", true},
          {"client", o.client},
          {"sections", sections}};
}

// Turns the options into a manifest, reads that into package content and writes the file. Two
// packages in one folder need different names, as the path depends on nothing else.
inline std::filesystem::path buildPackage(const TempDir& dir, const PackageOptions& o,
                                          const std::string& name = "test.kpx") {
  KpxContent content;
  std::string error;
  // EXPECT and not ASSERT, which cannot be used in a function that returns a value. After a
  // failure the path is still returned, so the caller may get one with no usable file behind it.
  EXPECT_TRUE(ZEF_Manifest_read(manifest(o), dir.path(), &content, &error)) << error;
  const std::filesystem::path path = dir / name;
  EXPECT_TRUE(ZEF_Builder_writeKpxFile(content, path, &error)) << error;
  return path;
}

}  // namespace hidstack
