// Shared pieces of the disk tests: a temporary folder, a drive backend whose
// drives the test lists by hand (and which keeps what the machine left in
// each file it closed), and a valid device information for a seeded device.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "machine/disk/drive_backend.h"
#include "package/device_records.h"
#include "platform/sim/disk_sim_device.h"

namespace disktest {

class TempDir {
 public:
  TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "tarnlo-disk-XXXXXX").string();
    if (::mkdtemp(pattern.data())) path_ = pattern;
  }
  ~TempDir() {
    std::error_code ec;
    if (!path_.empty()) std::filesystem::remove_all(path_, ec);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  std::filesystem::path operator/(const std::string& name) const { return path_ / name; }
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

inline std::vector<std::uint8_t> readFile(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {});
}

inline void writeFile(const std::filesystem::path& file, const std::vector<std::uint8_t>& bytes) {
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
}

// Lists the drives it is given; records ejects and closed files.
class ListedBackend : public DriveBackend {
 public:
  std::vector<DriveBackendDrive> drives;
  std::vector<std::string> ejected;
  std::vector<std::pair<std::filesystem::path, std::vector<std::uint8_t>>> closed;

  std::vector<DriveBackendDrive> list() override { return drives; }
  bool eject(const DriveBackendDrive& drive) override {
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
