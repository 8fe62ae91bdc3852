#include "machine/disk/disk_machine.h"

#include <algorithm>
#include <limits>
#include <vector>

#include "machine/disk/disk_detect.h"
#include "machine/disk/disk_layout.h"
#include "machine/disk/drive_file.h"
#include "machine/machine_manager.h"
#include "package/point_format.h"
#include "zef_common/bytes.h"
#include "zef_common/clock.h"
#include "zef_common/file_ops.h"
#include "zef_common/log.h"
#include "zef_common/mem.h"
#include "zef_common/nolink_file.h"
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
// Both values go into the information byte at kByte12At: 5 when the settings page passes its sum
// and marker tests, 0xFF when it does not.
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

// A file that cannot be read gives a page of zeros, and a short one keeps zeros after its last
// byte. No error is returned, so the query tests sum and marker to judge the page.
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
  return records_.info;
}
ZEF_ApnRecord ZEF_MachineDisk::apn() const {
  std::lock_guard<std::mutex> guard(lock_);
  return records_.apn;
}
ZEF_SettingsBlock ZEF_MachineDisk::settings() const {
  std::lock_guard<std::mutex> guard(lock_);
  return records_.settingsPage;
}
std::optional<ZEF_MachineSettings> ZEF_MachineDisk::readSettings() const {
  std::lock_guard<std::mutex> guard(lock_);
  ZEF_MachineSettings settings;
  settings.block = records_.settingsPage;
  settings.version = 5;
  // Only a device that keeps an APN record shows one.
  if (records_.info.byte(ZEF_DeviceInfo::kKeepsApnAt) != 0) settings.apn = records_.apn;
  return settings;
}
std::optional<ZEF_ClientBlock> ZEF_MachineDisk::client() const {
  std::lock_guard<std::mutex> guard(lock_);
  ZEF_ClientBlock block;
  std::copy(records_.client.begin(), records_.client.end(), block.bytes.begin());
  std::copy(records_.clientTail.begin(), records_.clientTail.end(),
            block.bytes.begin() + ZEF_ClientBlock::kKeptAt);
  return block;
}
std::filesystem::path ZEF_MachineDisk::root() const {
  std::lock_guard<std::mutex> guard(lock_);
  return root_;
}
void ZEF_MachineDisk::setRoot(std::filesystem::path root) {
  std::lock_guard<std::mutex> guard(lock_);
  root_ = std::move(root);
}
ZEF_DiskRecords ZEF_MachineDisk::records() const {
  std::lock_guard<std::mutex> guard(lock_);
  return records_;
}
void ZEF_MachineDisk::setRecords(const ZEF_DiskRecords& records) {
  std::lock_guard<std::mutex> guard(lock_);
  records_ = records;
}
void ZEF_MachineDisk::setSettingsPage(const ZEF_SettingsBlock& page) {
  std::lock_guard<std::mutex> guard(lock_);
  records_.settingsPage = page;
}
bool ZEF_MachineDisk::commandMode() const {
  std::lock_guard<std::mutex> guard(lock_);
  return records_.commandMode;
}
std::array<std::uint8_t, kZEF_DiskClientSize> ZEF_MachineDisk::clientTail() const {
  std::lock_guard<std::mutex> guard(lock_);
  return records_.clientTail;
}
ZEF_MainTail ZEF_MachineDisk::mainTail() const {
  std::lock_guard<std::mutex> guard(lock_);
  return records_.mainTail;
}
std::filesystem::path ZEF_MachineDisk::stagingFolder() const {
  return deps_.stagingFolder.empty() ? ZEF_Path_run() : deps_.stagingFolder;
}

int ZEF_MachineDisk::writePackage(const ZEF_UpdatePlan& plan, const Package& /*package*/,
                                  const ZEF_WriteOptions& options) {
  return ZEF_MachineDisk_writeKpx(this, plan, options);
}
ZEF_DeviceLockTarget ZEF_MachineDisk::lockTargetFor(const ZEF_MachinePlace& place) const {
  ZEF_DeviceLockTarget target;
  target.drive = place.drive;
  return target;
}
bool ZEF_MachineDisk::writeApn(const ZEF_ApnRecord& apn) { return writeMain(nullptr, &apn); }

std::vector<ZEF_MachineFact> ZEF_MachineDisk::ownFacts() const {
  return {{"root", root().string()}, {"commandMode", commandMode()}};
}

bool ZEF_MachineDisk::recheck(const ZEF_ExchangeHold& /*hold*/) {
  // The Jieli tool has the drive; looking at it now would disturb the flash.
  if (toolRunning()) {
    setConnected(-1);
    return true;
  }
  return stillPresent();
}

// The wait comes before the root is read, so a root set meanwhile is the one tested. The vendor
// text must still name a disk machine: a mode-switch device or a dashcam at the same root counts
// as gone, and so does a drive without its settings file.
bool ZEF_MachineDisk::stillPresent() {
  if (deps_.recheckDelayMs > 0) {
    ZEF_Clock_sleep(deps_.clock != nullptr ? *deps_.clock : ZEF_Clock_steady(),
                    static_cast<std::uint64_t>(deps_.recheckDelayMs));
  }
  const std::filesystem::path drive = root();
  return ZEF_Disk_identify(deps_.backend.get(), drive) == ZEF_DISK_DEVICE &&
         zef::disk::isFile(drive / kZEF_DiskSettingsFile) == 1;
}

bool ZEF_MachineDisk::open(const std::filesystem::path& root, std::uint32_t diskCode) {
  setRoot(root);
  setConnected(1);
  openedCode_.store(diskCode);
  // Connected a moment ago, so the query runs; a device it cannot read
  // leaves the records cleared, which the device check then judges.
  (void)query(diskCode);
  return true;
}

bool ZEF_MachineDisk::query(std::uint32_t diskCode) {
  ZEF_MachineDisk* machine = this;
  if (!connected()) return false;
  const std::filesystem::path root = machine->root();

  // Built aside and stored at once, so a reader never sees half a query.
  // What the files do not say stays as the machine knew it: the client
  // field and the main sector's tail, and a file-mode device's APN record.
  const ZEF_DiskRecords kept = machine->records();
  ZEF_DiskRecords records;
  records.mainTail = kept.mainTail;
  records.client = kept.client;
  records.clientTail = kept.clientTail;
  // A link at the name is refused like any other file of the drive.
  records.commandMode = zef::disk::isFile(root / kZEF_DiskUpbufFile) == 0;
  ZEF_DeviceInfo& info = records.info;
  ZEF_SettingsBlock& page = records.settingsPage;

  if (records.commandMode) {
    if (auto sector = readHead(root / kZEF_DiskMainFile, ZEF_MainSector::kSize)) {
      // A short file reads as the rest of the sector zeroed.
      std::vector<std::uint8_t> whole(ZEF_MainSector::kSize, 0);
      std::copy(sector->begin(), sector->end(), whole.begin());
      const ZEF_MainSectorContent content = ZEF_MainSector_parse(whole);
      if (content.info) info = *content.info;
      if (content.apn) records.apn = *content.apn;
      records.mainTail = content.tail;
    } else {
      info.setWord(ZEF_DeviceInfo::kModelCodeAt, diskCode);
    }
    if (auto sector = readHead(root / kZEF_DiskApnFile, kZEF_DiskSectorSize)) {
      sector->resize(2 * kZEF_DiskClientSize, 0);
      std::copy_n(sector->begin(), records.client.size(), records.client.begin());
      std::copy_n(sector->begin() + kZEF_DiskClientSize, records.clientTail.size(),
                  records.clientTail.begin());
    }
    page = readSettingsPage(root / kZEF_DiskSettingsFile);
    if (storedSum(page) != pageSum(page) && !pageMarked(page)) {
      std::fill_n(page.bytes.begin() + ZEF_SettingsBlock::kDataAt, kZEF_DiskSettingsSummed, 0);
    }
  } else {
    records.apn = kept.apn;  // a file-mode device keeps no APN record to re-read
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
      ZEF_NoLinkError why = ZEF_NoLinkError::none;
      ZEF_NoLinkFile file = ZEF_NoLinkFile::openRead(root / stamp.file, &why);
      if (why == ZEF_NoLinkError::link || why == ZEF_NoLinkError::notRegular) {
        ZEF_LOG("%s", ZEF_NoLink_describe(why, root / stamp.file).c_str());
      }
      std::optional<std::vector<std::uint8_t>> head = file.read(8);
      const std::optional<std::uint64_t> size = file.size();
      if (!head || !size) continue;
      info.setWord(stamp.stampAt,
                   stamp.gps ? ZEF_PointFormat_stamp(*head) : zef::bytes::le32(*head, 0));
      info.setWord(stamp.sizeAt, static_cast<std::uint32_t>(std::min<std::uint64_t>(
                                     *size, std::numeric_limits<std::uint32_t>::max())));
    }
  }
  info.setPlatform(ZEF_Platform::disk);
  if (info.capacity() == 0) info.setWord(ZEF_DeviceInfo::kCapacityAt, kZEF_DiskDefaultCapacity);

  machine->setRecords(records);
  return true;
}

void ZEF_MachineDisk_register(ZEF_MachineManager& manager, ZEF_DiskMachineDeps deps) {
  manager.factories[ZEF_MACHINE_DISK] =
      [deps = std::move(deps)](ZEF_Progress* progress) -> std::shared_ptr<zef::machine::Machine> {
    return std::make_shared<ZEF_MachineDisk>(progress, deps);
  };
  ZEF_MachineDisk_addLayout(manager.checkOps);
}
