// The dashcam stack for tests: a package built by the package builder for
// the dashcam model CAM1 (display data and gps data kept scrambled, as
// packages keep them), a drive folder with the dashcam's "info.bin", and a
// tool bundle (as a folder or a zip archive) around a given program.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "package/builder/kpx_writer.h"
#include "package/builder/manifest.h"
#include "support/package_data.h"
#include "support/temp_dir.h"
#include "support/zip_writer.h"
#include "zef_common/bytes.h"

namespace dashcamstack {

using Json = nlohmann::json;
using Bytes = std::vector<std::uint8_t>;
using testsupport::pattern;
using testsupport::TempDir;

inline constexpr char kModel[] = "CAM1";

// Boot, program, radar mute, voice, display and gps data for CAM1; its
// profile names `bundleUrl` as its tool bundle.
inline Json manifest(const std::string& bundleUrl) {
  using testsupport::hex;
  Json sections = testsupport::stackSections(kModel, 3, pattern(6000, 0x21));
  sections["program"]["entrySize"] = 756;  // room for the bundle URL
  Json& entry = sections["program"]["entries"][0];
  entry["gpsFormat2"] = 0;
  entry["displayKind"] = 1;
  entry["serverSize"] = 0;
  entry["trackSize"] = 0x2000;
  entry["toolBundleUrl"] = bundleUrl;
  sections["display1"] = {{"hex", hex(pattern(3000, 0x44))}};
  sections["gpsData"] = {{"kind", "gps"},
                         {"stamp", "2021-06-15"},
                         {"points", testsupport::points(60, 116000000, 39000000)}};
  return {{"trailerVersion", 3},
          {"formatVersion", 5},
          {"enciphered", true},
          {"client", "TOLV"},
          {"sections", sections}};
}

inline std::filesystem::path buildPackage(const TempDir& dir, const std::string& bundleUrl) {
  const auto content = ZEF_Manifest_read(manifest(bundleUrl), dir.path());
  EXPECT_TRUE(content) << content.error();
  const std::filesystem::path path = dir / "dashcam.kpx";
  std::string error;
  EXPECT_TRUE(content && ZEF_Builder_writeKpxFile(*content, path, &error)) << error;
  return path;
}

// The dashcam's "info.bin": model CAM1 and an old gps data stamp.
inline void makeDrive(const std::filesystem::path& drive) {
  Bytes info(44, 0);
  zef::bytes::storeLe32(info.data(), 0x12345678);
  std::copy_n(kModel, 4, info.begin() + 4);
  zef::bytes::storeLe32(info.data() + 36, 1500000000);
  std::filesystem::create_directories(drive);
  testsupport::writeBytes(drive / "info.bin", info);
}

// What a tool bundle holds besides its program: the card's size (8 MiB)
// and one resource file the tool brings.
struct BundleFile {
  std::string name;
  Bytes bytes;
};
inline std::vector<BundleFile> bundleFiles(const Bytes& program) {
  const std::string ini = "[Part_0]\r\nSize=0x4000\r\n";
  return {{"DownloadTool.exe", program},
          {"DiskInfo.ini", Bytes(ini.begin(), ini.end())},
          {"CodeRes/Logo.dat", pattern(777, 0x61)}};
}

inline void writeBundleFolder(const std::filesystem::path& folder, const Bytes& program) {
  for (const BundleFile& f : bundleFiles(program)) {
    std::filesystem::create_directories((folder / f.name).parent_path());
    testsupport::writeBytes(folder / f.name, f.bytes);
  }
}

// The files as a zip archive, deflated.
inline void writeZipOf(const std::filesystem::path& archive, const std::vector<BundleFile>& files) {
  std::vector<testsupport::ZipItem> items;
  for (const BundleFile& f : files)
    items.push_back({f.name, std::string(f.bytes.begin(), f.bytes.end())});
  ASSERT_TRUE(testsupport::writeZip(archive, items));
}

inline void writeBundleZip(const std::filesystem::path& archive, const Bytes& program) {
  writeZipOf(archive, bundleFiles(program));
}

}  // namespace dashcamstack
