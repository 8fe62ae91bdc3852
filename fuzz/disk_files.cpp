// Fuzzes the files of a disk device's drive as the disk machine reads them:
// in command mode "main.dat" (device information, APN record and tail behind
// their sums), "apn.dat" (the client-id sector) and "set.dat"; in file mode
// "set.dat" and the stamps and sizes of "oled.dat", "voice.dat", "radar.dat"
// and "data.dat". The parts of the input are written as real files into a
// folder (in /dev/shm when there is one) and the machine's query reads them.
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <span>
#include <string>
#include <vector>

#include "common/check.h"
#include "common/named_parts.h"
#include "machine/device_records.h"
#include "machine/disk/disk_machine.h"
#include "machine/disk/disk_protocol.h"
#include "zef_common/bytes.h"
#include "zef_common/mem.h"

using fuzz::check;

namespace {

// Part names by index (the seeds use the same order).
constexpr std::array<std::string_view, 8> kFiles = {
    kZEF_DiskUpbufFile,   kZEF_DiskMainFile,  kZEF_DiskApnFile,       kZEF_DiskSettingsFile,
    kZEF_DiskDisplayFile, kZEF_DiskVoiceFile, kZEF_DiskRadarMuteFile, kZEF_DiskGpsFile,
};

const std::filesystem::path& drive() {
  static const std::filesystem::path root = [] {
    std::error_code ec;
    std::filesystem::path base = "/dev/shm";
    if (!std::filesystem::is_directory(base, ec) || ::access(base.c_str(), W_OK) != 0)
      base = std::filesystem::temp_directory_path();
    std::string pattern = (base / "tarnlo-fuzz-drive-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) __builtin_trap();
    std::atexit([] {
      std::error_code ignored;
      std::filesystem::remove_all(drive(), ignored);
    });
    return std::filesystem::path(pattern);
  }();
  return root;
}

void put(const std::filesystem::path& file, std::span<const std::uint8_t> bytes) {
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const fuzz::NamedParts input = fuzz::readParts({data, size});
  const std::filesystem::path& root = drive();
  std::array<std::optional<std::vector<std::uint8_t>>, kFiles.size()> files;
  for (const fuzz::NamedPart& part : input.parts) {
    if (part.name < kFiles.size()) files[part.name].emplace(part.bytes.begin(), part.bytes.end());
  }
  for (std::size_t i = 0; i < kFiles.size(); ++i) {
    std::error_code ec;
    std::filesystem::remove(root / kFiles[i], ec);
    if (files[i]) put(root / kFiles[i], *files[i]);
  }

  const std::uint32_t diskCode = input.word;
  ZEF_MachineDisk machine(nullptr, ZEF_DiskMachineDeps{});
  check(machine.open(root, diskCode) == 1);
  const ZEF_DiskRecords r = machine.records();
  check(r.info.platform() == ZEF_Platform::disk);
  check(r.info.capacity() != 0);
  check(r.commandMode == !files[0].has_value());
  if (r.commandMode) {
    if (files[1]) {
      std::vector<std::uint8_t> whole(ZEF_MainSector::kSize, 0);
      std::copy_n(files[1]->begin(), std::min(files[1]->size(), whole.size()), whole.begin());
      const ZEF_MainSectorContent content = ZEF_MainSector_parse(whole);
      check(r.info.modelCode() == (content.info ? content.info->modelCode() : 0));
      check(r.mainTail == content.tail);
    } else {
      check(r.info.modelCode() == diskCode);
    }
  } else if (diskCode != 0) {
    check(r.info.modelCode() == diskCode);
  }
  // What the query took, the machine gives out the same.
  check(machine.info() == r.info);
  check(machine.settings() == r.settingsPage);
  return 0;
}
