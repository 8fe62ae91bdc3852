// Packages for the HID tests, built by the package builder from a manifest
// made in code: a profile of platform 1 with a program image, boot, voice,
// voice bank, radar-mute data, and gps data as a whole, by region and by
// country as a case asks. Shared by the whole-stack and the command tests.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "package/builder/kpx_writer.h"
#include "package/builder/manifest.h"
#include "support/package_data.h"
#include "support/temp_dir.h"

namespace hidstack {

using Json = nlohmann::json;
using Bytes = std::vector<std::uint8_t>;

using testsupport::TempDir;

using testsupport::hex;
using testsupport::pattern;
using testsupport::points;

struct PackageOptions {
  std::string client = "TOLV";
  std::string model = "RQ17";
  std::size_t bootSize = 4096;
  std::size_t imageSize = 8192;
  std::size_t gpsPoints = 40;
  bool gpsData = true;                                // the whole gps data section (format 2)
  bool regions = false;                               // region data (format 2), three regions
  bool countries = false;                             // country data (format 2), two countries
  std::vector<std::size_t> countryPoints = {30, 30};  // Japan's and Korea's
};

// The plain program image of a package made with these options.
inline Bytes programImage(const PackageOptions& o) { return pattern(o.imageSize, 0x31); }

inline Json manifest(const PackageOptions& o) {
  Json sections = testsupport::stackSections(o.model, 1, programImage(o), o.bootSize);
  if (o.gpsData) sections["gpsData2"] = testsupport::gpsDataSection(o.gpsPoints);
  if (o.regions) {
    Json entries = Json::array();
    // The names say which of the 34 regions an entry is.
    static const char* const kNames[] = {"北京", "上海", "天津"};
    for (int r = 0; r < 3; ++r) {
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
    sections["countryGps2"] = {
        {"kind", "countryGps"},
        {"format", 2},
        {"stamp", "2021-08-01"},
        {"entries",
         Json::array({{{"name", "JP"},
                       {"displayName", "Japan"},
                       {"code", 81},
                       {"points", points(o.countryPoints.at(0), 139000000, 35000000)}},
                      {{"name", "KR"},
                       {"displayName", "Korea"},
                       {"code", 82},
                       {"points", points(o.countryPoints.at(1), 127000000, 37000000)}}})}};
  }
  return {{"trailerVersion", 3},
          {"formatVersion", 5},
          {"enciphered", true},
          {"client", o.client},
          {"sections", sections}};
}

inline std::filesystem::path buildPackage(const TempDir& dir, const PackageOptions& o,
                                          const std::string& name = "test.kpx") {
  const auto content = ZEF_Manifest_read(manifest(o), dir.path());
  EXPECT_TRUE(content) << content.error();
  const std::filesystem::path path = dir / name;
  std::string error;
  EXPECT_TRUE(content && ZEF_Builder_writeKpxFile(*content, path, &error)) << error;
  return path;
}

}  // namespace hidstack
