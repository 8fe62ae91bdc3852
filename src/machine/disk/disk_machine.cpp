#include "machine/disk/disk_machine.h"

#include <algorithm>
#include <chrono>
#include <thread>
#include <vector>

#include "machine/disk/disk_detect.h"
#include "machine/disk/disk_layout.h"
#include "machine/disk/drive_file.h"
#include "machine/machine_manager.h"
#include "package/point_format.h"
#include "zef_common/bytes.h"
#include "zef_common/file_ops.h"
#include "zef_common/mem.h"
#include "zef_common/path.h"

namespace {

using zef::disk::readHead;

// The information fields a file-mode device's files fill in.
struct FileStamp {
  std::string_view file;
  std::size_t stampAt;
  std::size_t sizeAt;
  bool gps;  // gps data: the stamp follows a version word
};
constexpr FileStamp kFileStamps[] = {
    {kZEF_DiskDisplayFile, ZEF_DeviceInfo::kDisplayStampAt, ZEF_DeviceInfo::kDisplaySizeAt, false},
    {kZEF_DiskVoiceFile, ZEF_DeviceInfo::kVoiceStampAt, ZEF_DeviceInfo::kVoiceSizeAt, false},
    {kZEF_DiskRadarMuteFile, ZEF_DeviceInfo::kRadarMuteStampAt, ZEF_DeviceInfo::kRadarMuteSizeAt,
     false},
    {kZEF_DiskGpsFile, ZEF_DeviceInfo::kGpsStampAt, ZEF_DeviceInfo::kGpsSizeAt, true},
};

// Settings page offsets of the file-mode fields the information takes.
constexpr std::size_t kPageModelAt = ZEF_SettingsBlock::kDataAt + 0;
constexpr std::size_t kPageWord0At = ZEF_SettingsBlock::kDataAt + 4;
constexpr std::size_t kPageGpsFormatAt = ZEF_SettingsBlock::kDataAt + 60;
constexpr std::uint8_t kFileModeVersion = 5;
constexpr std::uint8_t kFileModeNoSettings = 0xFF;

std::uint32_t pageSum(const ZEF_SettingsBlock& page) {
  return ZEF_Mem_byteSum(page.bytes.data() + ZEF_SettingsBlock::kDataAt, kZEF_DiskSettingsSummed);
}
std::uint32_t storedSum(const ZEF_SettingsBlock& page) {
  return zef::bytes::loadLe32(page.bytes.data() + ZEF_SettingsBlock::kChecksumAt);
}
bool pageMarked(const ZEF_SettingsBlock& page) {
  return zef::bytes::loadLe32(page.bytes.data() + kZEF_DiskSettingsMarkerAt) == kZEF_RecordMarker;
}

ZEF_SettingsBlock readSettingsPage(const std::filesystem::path& file) {
  ZEF_SettingsBlock page;
  if (auto bytes = readHead(file, ZEF_SettingsBlock::kSize)) {
    std::copy(bytes->begin(), bytes->end(), page.bytes.begin());
  }
  return page;
}

}  // namespace

ZEF_MachineDisk::ZEF_MachineDisk(ZEF_Progress* progressSink, ZEF_DiskMachineDeps deps)
    : progress(progressSink), deps_(std::move(deps)) {}

ZEF_DeviceInfo ZEF_MachineDisk::info() const {
  std::lock_guard<std::mutex> guard(lock_);
  return info_;
}
ZEF_ApnRecord ZEF_MachineDisk::apn() const {
  std::lock_guard<std::mutex> guard(lock_);
  return apn_;
}
ZEF_SettingsBlock ZEF_MachineDisk::settings() const {
  std::lock_guard<std::mutex> guard(lock_);
  return settingsPage_;
}
ZEF_ClientBlock ZEF_MachineDisk::client() const {
  std::lock_guard<std::mutex> guard(lock_);
  ZEF_ClientBlock block;
  std::copy(client_.begin(), client_.end(), block.bytes.begin());
  std::copy(clientTail_.begin(), clientTail_.end(), block.bytes.begin() + ZEF_ClientBlock::kKeptAt);
  return block;
}
std::filesystem::path ZEF_MachineDisk::root() const {
  std::lock_guard<std::mutex> guard(lock_);
  return root_;
}
bool ZEF_MachineDisk::commandMode() const {
  std::lock_guard<std::mutex> guard(lock_);
  return commandMode_;
}
std::array<std::uint8_t, 256> ZEF_MachineDisk::clientTail() const {
  std::lock_guard<std::mutex> guard(lock_);
  return clientTail_;
}
ZEF_MainTail ZEF_MachineDisk::mainTail() const {
  std::lock_guard<std::mutex> guard(lock_);
  return mainTail_;
}
std::filesystem::path ZEF_MachineDisk::stagingFolder() const {
  return deps_.stagingFolder.empty() ? ZEF_Path_temp() : deps_.stagingFolder;
}

int ZEF_MachineDisk::writePackage(const ZEF_UpdatePlan& plan, const Package& /*package*/) {
  return ZEF_MachineDisk_writeKpx(this, plan);
}
bool ZEF_MachineDisk::open(const std::filesystem::path& root, std::uint32_t diskCode) {
  return ZEF_MachineDisk_open(this, root, diskCode) == 1;
}
bool ZEF_MachineDisk::writeClientId() { return ZEF_MachineDisk_writeClientId(this) == 1; }
bool ZEF_MachineDisk::writeApn(const ZEF_ApnRecord& apn) {
  return ZEF_MachineDisk_writeMain(nullptr, this, &apn) == 1;
}

bool ZEF_MachineDisk::stillPresent() {
  if (deps_.recheckDelayMs > 0) {
    std::this_thread::sleep_for(std::chrono::milliseconds(deps_.recheckDelayMs));
  }
  const std::filesystem::path drive = root();
  return ZEF_Disk_identify(deps_.backend.get(), drive) == ZEF_DISK_DEVICE &&
         ZEF_File_exists(drive / kZEF_DiskSettingsFile) == 1;
}

int ZEF_MachineDisk_open(ZEF_MachineDisk* machine, const std::filesystem::path& root,
                         std::uint32_t diskCode) {
  if (machine == nullptr) return 0;
  {
    std::lock_guard<std::mutex> guard(machine->lock_);
    machine->root_ = root;
  }
  machine->setConnected(1);
  ZEF_MachineDisk_query(machine, diskCode);
  return 1;
}

int ZEF_MachineDisk_query(ZEF_MachineDisk* machine, std::uint32_t diskCode) {
  if (machine == nullptr || machine->connected() == 0) return 0;
  const std::filesystem::path root = machine->root();

  // Built aside and stored at once, so a reader never sees half a query.
  ZEF_DeviceInfo info;
  ZEF_ApnRecord apn;
  ZEF_SettingsBlock page;
  ZEF_MainTail mainTail = machine->mainTail();
  std::array<std::uint8_t, kZEF_DiskClientSize> client{};
  std::array<std::uint8_t, kZEF_DiskClientSize> clientTail{};
  {
    const ZEF_ClientBlock kept = machine->client();
    std::copy_n(kept.bytes.begin(), client.size(), client.begin());
    std::copy_n(kept.bytes.begin() + ZEF_ClientBlock::kKeptAt, clientTail.size(),
                clientTail.begin());
  }
  const bool commandMode = ZEF_File_exists(root / kZEF_DiskUpbufFile) == 0;

  if (commandMode) {
    if (auto sector = readHead(root / kZEF_DiskMainFile, ZEF_MainSector::kSize)) {
      // A short file reads as the rest of the sector zeroed.
      std::vector<std::uint8_t> whole(ZEF_MainSector::kSize, 0);
      std::copy(sector->begin(), sector->end(), whole.begin());
      const ZEF_MainSectorContent content = ZEF_MainSector_parse(whole);
      if (content.info) info = *content.info;
      if (content.apn) apn = *content.apn;
      mainTail = content.tail;
    } else {
      info.setWord(ZEF_DeviceInfo::kModelCodeAt, diskCode);
    }
    if (auto sector = readHead(root / kZEF_DiskApnFile, kZEF_DiskSectorSize)) {
      sector->resize(2 * kZEF_DiskClientSize, 0);
      std::copy_n(sector->begin(), client.size(), client.begin());
      std::copy_n(sector->begin() + kZEF_DiskClientSize, clientTail.size(), clientTail.begin());
    }
    page = readSettingsPage(root / kZEF_DiskSettingsFile);
    if (storedSum(page) != pageSum(page) && !pageMarked(page)) {
      std::fill_n(page.bytes.begin() + ZEF_SettingsBlock::kDataAt, kZEF_DiskSettingsSummed, 0);
    }
  } else {
    apn = machine->apn();  // a file-mode device keeps no APN record to re-read
    info.setByte(ZEF_DeviceInfo::kByte12At, kFileModeNoSettings);
    page = readSettingsPage(root / kZEF_DiskSettingsFile);
    if (storedSum(page) == pageSum(page) && pageMarked(page)) {
      const std::span<const std::uint8_t> p(page.bytes);
      info.setByte(ZEF_DeviceInfo::kByte12At, kFileModeVersion);
      info.setWord(ZEF_DeviceInfo::kModelCodeAt, zef::bytes::le32(p, kPageModelAt));
      info.setWord(ZEF_DeviceInfo::kWord0At, zef::bytes::le32(p, kPageWord0At));
      info.setByte(ZEF_DeviceInfo::kGpsFormat2At, p[kPageGpsFormatAt] & 1);
    }
    if (diskCode != 0) info.setWord(ZEF_DeviceInfo::kModelCodeAt, diskCode);
    for (const FileStamp& stamp : kFileStamps) {
      const std::filesystem::path file = root / stamp.file;
      auto head = readHead(file, 8);
      if (!head) continue;
      info.setWord(stamp.stampAt,
                   stamp.gps ? ZEF_PointFormat_stamp(*head) : zef::bytes::le32(*head, 0));
      info.setWord(stamp.sizeAt, ZEF_File_size(file));
    }
  }
  info.setByte(ZEF_DeviceInfo::kPlatformAt, kZEF_DiskPlatform);
  if (info.capacity() == 0) info.setWord(ZEF_DeviceInfo::kCapacityAt, kZEF_DiskDefaultCapacity);

  std::lock_guard<std::mutex> guard(machine->lock_);
  machine->commandMode_ = commandMode;
  machine->info_ = info;
  machine->apn_ = apn;
  machine->settingsPage_ = page;
  machine->mainTail_ = mainTail;
  machine->client_ = client;
  machine->clientTail_ = clientTail;
  return 1;
}

void ZEF_MachineDisk_register(ZEF_MachineManager& manager, ZEF_DiskMachineDeps deps) {
  manager.factories.disk = [deps = std::move(deps)](ZEF_Progress* progress) {
    return std::make_shared<ZEF_MachineDisk>(progress, deps);
  };
  ZEF_MachineDisk_addLayout(manager.checkOps);
}
