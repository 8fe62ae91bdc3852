// Shared pieces of the disk tests: a temporary folder, a drive backend whose
// drives the test lists by hand (and which keeps what the machine left in
// each file it closed), and a valid device information for a seeded device.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "machine/disk/drive_backend.h"
#include "package/device_records.h"
#include "platform/sim/disk_sim_device.h"
#include "support/temp_dir.h"
#include "zef_common/bytes.h"

namespace disktest {

using testsupport::readFile;
using testsupport::TempDir;
using testsupport::writeFile;

// A Jieli firmware bundle: the marker, the count, a 58-byte entry per file
// (name, offset, size) and the files' contents.
inline std::vector<std::uint8_t> jieliBundle(
    const std::vector<std::pair<std::string, std::vector<std::uint8_t>>>& files) {
  std::vector<std::uint8_t> out(8 + files.size() * 58, 0);
  zef::bytes::storeLe32(&out[0], kZEF_RecordMarker);
  zef::bytes::storeLe32(&out[4], static_cast<std::uint32_t>(files.size()));
  for (std::size_t i = 0; i < files.size(); ++i) {
    std::uint8_t* entry = &out[8 + i * 58];
    std::copy(files[i].first.begin(), files[i].first.end(), entry);
    zef::bytes::storeLe32(entry + 50, static_cast<std::uint32_t>(out.size()));
    zef::bytes::storeLe32(entry + 54, static_cast<std::uint32_t>(files[i].second.size()));
    out.insert(out.end(), files[i].second.begin(), files[i].second.end());
  }
  return out;
}

// Lists the drives it is given; records ejects and closed files.
class ListedBackend : public DriveBackend {
 public:
  std::vector<DriveBackendDrive> drives;
  std::vector<std::string> ejected;
  std::vector<std::pair<std::filesystem::path, std::vector<std::uint8_t>>> closed;
  // What the system says when it refuses every eject; empty: it ejects.
  std::string refusal;

  std::vector<DriveBackendDrive> list() override { return drives; }
  bool eject(const DriveBackendDrive& drive, std::string* why) override {
    if (!refusal.empty()) {
      if (why) *why = refusal;
      return false;
    }
    ejected.push_back(drive.root.string());
    return true;
  }
  void fileClosed(const std::filesystem::path& file) override {
    closed.emplace_back(file, readFile(file));
  }
};

// What a seeded simulated device carries: its sectors where the simulated
// firmware presents them from, a 16 MiB memory.
inline ZEF_DeviceInfo seededInfo(std::string_view model = "JL01") {
  ZEF_DeviceInfo info;
  for (std::size_t i = 0; i < 4 && i < model.size(); ++i) {
    info.bytes[ZEF_DeviceInfo::kModelCodeAt + i] = static_cast<std::uint8_t>(model[i]);
  }
  info.setWord(ZEF_DeviceInfo::kCapacityAt, kSimDiskDefaultMemory);
  info.setWord(ZEF_DeviceInfo::kMainSettingsAddrAt, kSimDiskMainAt);
  info.setWord(ZEF_DeviceInfo::kMainSettingsSizeAt, 0x1000);
  info.setWord(ZEF_DeviceInfo::kClientIdAddrAt, kSimDiskClientAt);
  info.setWord(ZEF_DeviceInfo::kClientIdSizeAt, 0x1000);
  info.setWord(ZEF_DeviceInfo::kSettingsBlockAddrAt, kSimDiskSettingsAt);
  info.setWord(ZEF_DeviceInfo::kSettingsBlockSizeAt, 0x1000);
  info.setWord(ZEF_DeviceInfo::kMarkerAt, kZEF_RecordMarker);
  return info;
}

}  // namespace disktest
