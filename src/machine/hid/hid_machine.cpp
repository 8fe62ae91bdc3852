/*
 * Keeps one set of device records in step with a HID device and carries the reads and writes
 * behind it. open() links the device and runs query(), which fills a local copy of the records and
 * stores it only when the device answered to the end. Transfers go through readRegion() and
 * writeRegion() without lock_, while the getters hand out copies made under it. The write methods
 * take layout, kept tail and settings version from the records, so a successful query has to come
 * first.
 */
#include "machine/hid/hid_machine.h"

#include <algorithm>
#include <array>
#include <new>
#include <span>
#include <utility>
#include <vector>

#include "machine/hid/hid_commands.h"
#include "machine/hid/hid_layout.h"
#include "machine/hid/hid_region.h"
#include "machine/machine_manager.h"
#include "package/point_format.h"
#include "tarnlo_settings.h"
#include "zef_common/bytes.h"
#include "zef_common/log.h"
#include "zef_common/path_text.h"

namespace {

using Info = ZEF_DeviceInfo;
using Page = std::array<std::uint8_t, kZEF_HidPage>;

// The device's hook is a plain function with an untyped context. The constructor puts the progress
// sink into hookContext, which is what makes this cast back valid.
void forwardTransfer(void* context, int event, std::uint32_t bytes, std::uint32_t size) {
  ZEF_Progress_onTransfer(static_cast<ZEF_Progress*>(context), event, bytes, size);
}

// On failure the page keeps its earlier content, since readRegion() copies only after a successful
// read. Callers must not look at it then.
bool readPage(ZEF_MachineHid* machine, std::uint32_t address, Page& page, std::uint8_t option) {
  return machine->readRegion(address, page.data(), kZEF_HidPage, option);
}

struct StampRegion {
  std::uint32_t address;
  std::uint32_t size;
};

// Reads the stamp at the start of a region into info, unless info has one.
template <class Pick>
void readStamp(ZEF_MachineHid* machine, Info& info, std::size_t stampAt, StampRegion region,
               std::uint8_t option, Pick pick) {
  // A stamp of 0 counts as missing, and a region of size 0 has nothing to read. A failed read
  // below leaves the stamp at 0.
  if (info.word(stampAt) != 0 || region.size == 0) return;
  Page page;
  if (!readPage(machine, region.address, page, option)) return;
  info.setWord(stampAt, pick(page));
}

std::uint32_t pageWord(const Page& page, std::size_t at) { return zef::bytes::le32(page, at); }

}  // namespace

// A null device is accepted, and the operations then fail one by one. deps_ is declared before
// device_, so the device is destroyed first, while the backend it was made from is still alive.
ZEF_MachineHid::ZEF_MachineHid(ZEF_Progress* progressSink, ZEF_HidMachineDeps deps,
                               std::unique_ptr<ZEF_HidDevice> device)
    : progress(progressSink), deps_(std::move(deps)), device_(std::move(device)) {
  if (device_) {
    device_->transferHook = &forwardTransfer;
    device_->hookContext = progress;
    device_->timeoutMs = deps_.timeoutMs;
  }
}

// Returns a copy, as the other getters do: a reference would be read after the lock is released,
// while query() may be replacing the records.
ZEF_DeviceInfo ZEF_MachineHid::info() const {
  std::lock_guard<std::mutex> guard(lock_);
  return records_.info;
}

ZEF_ApnRecord ZEF_MachineHid::apn() const {
  std::lock_guard<std::mutex> guard(lock_);
  return records_.apn;
}

bool ZEF_MachineHid::connected() const { return ZEF_HidDevice_isOpen(device_.get()) == 1; }

void ZEF_MachineHid::close() { ZEF_HidDevice_close(device_.get()); }

bool ZEF_MachineHid::recheck(const ZEF_ExchangeHold& hold) {
  if (!connected()) return false;
  // A ping in the middle of another Tarnlo's write would spoil it; the
  // device it is writing is there.
  bool busy = false;
  // held is not used again but must live until the ping has returned, because it keeps the other
  // writers out. Without a hold function the ping goes out unguarded.
  const std::shared_ptr<const void> held = hold ? hold(&busy) : nullptr;
  // No hold and busy set means another one is writing, so the device counts as present. No hold
  // and not busy counts as a failed check.
  if (hold && !held) return busy;
  return ping();
}

bool ZEF_MachineHid::ping() { return ZEF_HidDevice_ping(device_.get()) == 1; }

bool ZEF_MachineHid::complete() { return ZEF_HidDevice_complete(device_.get()) == 1; }

bool ZEF_MachineHid::reject() { return ZEF_HidDevice_reject(device_.get()) == 1; }

bool ZEF_MachineHid::upperLayout() const {
  std::lock_guard<std::mutex> guard(lock_);
  return records_.upperLayout;
}

// Lower is also the answer when no information was found at all; noStoredInfo() tells the two
// apart.
ZEF_Platform ZEF_MachineHid::platform() const {
  return upperLayout() ? ZEF_Platform::hidUpper : ZEF_Platform::hidLower;
}

bool ZEF_MachineHid::noStoredInfo() const {
  std::lock_guard<std::mutex> guard(lock_);
  return records_.noStoredInfo;
}

ZEF_SettingsBlock ZEF_MachineHid::settings() const {
  std::lock_guard<std::mutex> guard(lock_);
  return records_.settings;
}

int ZEF_MachineHid::settingsVersion() const {
  std::lock_guard<std::mutex> guard(lock_);
  return records_.settingsVersion;
}

// Block, version and APN are taken under one lock. Three separate getter calls could straddle a
// setRecords() and mix two queries.
std::optional<ZEF_MachineSettings> ZEF_MachineHid::readSettings() const {
  std::lock_guard<std::mutex> guard(lock_);
  return ZEF_MachineSettings{records_.settings, records_.settingsVersion, records_.apn};
}

std::optional<ZEF_ClientBlock> ZEF_MachineHid::client() const {
  std::lock_guard<std::mutex> guard(lock_);
  return records_.client;
}

ZEF_DeviceLockTarget ZEF_MachineHid::lockTargetFor(const ZEF_MachinePlace& place) const {
  ZEF_DeviceLockTarget target;
  if (deps_.backend) target.node = ZEF_Path_fromUtf8(deps_.backend->lockPath(place.devicePath));
  return target;
}

// The null information makes writeMain() use the machine's own. The APN in the records stays the
// old one until the next query() reads it back.
bool ZEF_MachineHid::writeApn(const ZEF_ApnRecord& apn) {
  return writeMain(nullptr, upperLayout(), &apn);
}

bool ZEF_MachineHid::finishSettings() {
  // The completion command goes out even when the query could not read
  // everything: the device waits for it.
  const bool queried = query();
  // Has a variable of its own because query() && complete() would skip the command after a failed
  // query.
  const bool completed = complete();
  return queried && completed;
}

std::vector<ZEF_MachineFact> ZEF_MachineHid::ownFacts() const {
  const ZEF_HidRecords r = records();
  return {{"upperLayout", r.upperLayout}, {"noStoredInfo", r.noStoredInfo}};
}

ZEF_HidRecords ZEF_MachineHid::records() const {
  std::lock_guard<std::mutex> guard(lock_);
  return records_;
}

void ZEF_MachineHid::setRecords(const ZEF_HidRecords& records) {
  std::lock_guard<std::mutex> guard(lock_);
  records_ = records;
}

void ZEF_MachineHid::setSettings(const ZEF_SettingsBlock& settings) {
  std::lock_guard<std::mutex> guard(lock_);
  records_.settings = settings;
}

std::optional<std::uint32_t> ZEF_MachineHid::firmwareVersion() const {
  std::lock_guard<std::mutex> guard(lock_);
  return records_.firmwareVersion;
}

std::string ZEF_MachineHid::devicePath() const {
  std::lock_guard<std::mutex> guard(lock_);
  return devicePath_;
}

void ZEF_MachineHid::setDevicePath(std::string path) {
  std::lock_guard<std::mutex> guard(lock_);
  devicePath_ = std::move(path);
}

std::shared_ptr<ZEF_MachineHid> ZEF_MachineHid_create(ZEF_Progress* progress,
                                                      ZEF_HidMachineDeps deps) {
  // Taken before deps is moved into the machine, which leaves deps.backend empty. The device may
  // come back null, and the machine is still made.
  HidBackend* backend = deps.backend.get();
  std::unique_ptr<ZEF_HidDevice> device = ZEF_HidDevice_create(backend);
  std::shared_ptr<ZEF_MachineHid> machine(
      new (std::nothrow) ZEF_MachineHid(progress, std::move(deps), std::move(device)));
  return machine;
}

// The old link is closed before the new path is tried, so a failed open leaves the machine
// unconnected. The stored path changes only on success.
bool ZEF_MachineHid::open(const std::string& path) {
  if (device_ == nullptr) return false;
  ZEF_HidDevice_close(device_.get());
  if (ZEF_HidDevice_open(device_.get(), path) != 1) return false;
  if (!query()) {
    // A device that left or fell silent while it was read is not there: its
    // records are not the device's, and nothing is planned from them.
    ZEF_HidDevice_close(device_.get());
    return false;
  }
  // Only the remembered path is cut: one of 1500 characters is opened in full and kept as its
  // first 1023.
  setDevicePath(path.substr(0, 1023));
  return true;
}

// The order matters: the firmware version comes first, then the main settings sector, which fixes
// the layout and so the addresses of the settings block, the client area and the stamp regions.
// The work is done on r, and an early return leaves records_ untouched.
bool ZEF_MachineHid::query() {
  if (device_ == nullptr) return false;
  ZEF_HidDevice* device = device_.get();
  ZEF_MachineHid* machine = this;
  // Start from what the machine knew: a read that the device refuses leaves
  // its target. A read it does not answer at all ends the query: the device
  // is gone or silent, and what it would have said cannot be guessed (a
  // client area that only looks blank would get a client id written over it).
  ZEF_HidRecords r = machine->records();
  // Each check compares with the count from the start of the query, so one check after several
  // reads covers them all.
  const std::uint64_t faultsBefore = device->faults.load();
  const auto lost = [&] {
    if (device->faults.load() == faultsBefore) return false;
    machine->setLostWhileRead(true);
    return true;
  };

  // The version decides from now on whether acknowledgements carry a status.
  r.upperLayout = false;
  r.firmwareVersion = ZEF_HidDevice_version(device);
  device->firmwareVersion = r.firmwareVersion;
  if (lost()) return false;

  // Cleared records, and the factory regions for the stamps of a device
  // without stored information.
  r.info = Info{};
  r.info.setWord(Info::kMarkerAt, kZEF_RecordMarker);
  r.apn = ZEF_ApnRecord{};
  // Zero stands for no sector found. The boot area starts there, so it cannot be the address of an
  // APN record.
  std::uint32_t apnAt = 0;
  std::uint32_t clientAt = kZEF_HidClientLower;
  StampRegion voice{kZEF_HidDefaultVoiceAddr, kZEF_HidDefaultVoiceSize};
  StampRegion radarMute{kZEF_HidDefaultRadarMuteAddr, kZEF_HidDefaultRadarMuteSize};
  StampRegion gps{kZEF_HidDefaultGpsAddr, kZEF_HidDefaultGpsSize};

  // The upper main settings sector; its tail is kept to be written back.
  Page page;
  if (readPage(machine, kZEF_HidMainUpper, page, kZEF_HidOption0)) {
    if (auto info = ZEF_MainSector_infoFromPage(page)) {
      r.info = *info;
      // A tail that cannot be read stays as the machine knew it.
      (void)readRegion(kZEF_HidMainUpper + ZEF_MainSector::kTailAt, r.mainTail.data(),
                       ZEF_MainSector::kTailSize, kZEF_HidOption0);
      apnAt = kZEF_HidMainUpper + ZEF_MainSector::kApnSumAt;
      clientAt = kZEF_HidClientUpper;
      r.upperLayout = true;
    }
  }
  // The lower one, when the upper holds no information.
  if (r.info.modelCode() == 0 && readPage(machine, kZEF_HidMainLower, page, kZEF_HidOption0)) {
    if (auto info = ZEF_MainSector_infoFromPage(page)) {
      r.info = *info;
      (void)readRegion(kZEF_HidMainLower + ZEF_MainSector::kTailAt, r.mainTail.data(), kZEF_HidPage,
                       kZEF_HidOption0);
      apnAt = kZEF_HidMainLower + ZEF_MainSector::kApnSumAt;
      clientAt = kZEF_HidClientLower;
    }
  }
  if (lost()) return false;
  // The regions whose stamps are read: the stored ones, when there are.
  r.noStoredInfo = r.info.modelCode() == 0;
  if (!r.noStoredInfo) {
    // Stored information replaces the factory regions even where its size is 0; readStamp() then
    // skips that region instead of trying the factory address.
    voice = {r.info.word(Info::kVoiceAddrAt), r.info.word(Info::kVoiceSizeAt)};
    radarMute = {r.info.word(Info::kRadarMuteAddrAt), r.info.word(Info::kRadarMuteSizeAt)};
    gps = {r.info.word(Info::kGpsAddrAt), r.info.word(Info::kGpsSizeAt)};
  }
  // Older firmware cannot tell its capacity.
  r.info.setWord(Info::kCapacityAt, r.firmwareVersion < kZEF_HidCapacityFirmware
                                        ? kZEF_HidFixedCapacity
                                        : ZEF_HidDevice_capacity(device));
  if (lost()) return false;
  // The APN record beside the information.
  if (apnAt != 0 && readPage(machine, apnAt, page, kZEF_HidOption0)) {
    if (auto apn = ZEF_MainSector_apnFromPage(page)) r.apn = *apn;
  }
  // The settings block, and the pages the device expects to be read.
  const std::uint32_t settingsAt = r.upperLayout ? kZEF_HidSettingsUpper : kZEF_HidSettingsLower;
  // Stays -1 when the block is refused, while r.settings keeps the bytes the machine knew before.
  r.settingsVersion = -1;
  readPage(machine, settingsAt + kZEF_HidSettingsSideOffset, page, kZEF_HidOption0);
  if (readRegion(settingsAt, r.settings.bytes.data(), kZEF_HidPage, kZEF_HidOption0)) {
    r.settingsVersion = ZEF_SettingsBlock_version(r.settings);
  }
  if (!r.upperLayout) readPage(machine, kZEF_HidLowerExtraRead, page, kZEF_HidOption0);
  if (lost()) return false;
  // The client-id area; what the device refuses to give looks blank.
  for (std::uint32_t half = 0; half < 2; ++half) {
    std::uint8_t* into = r.client.bytes.data() + half * kZEF_HidPage;
    if (!readRegion(clientAt + half * kZEF_HidPage, into, kZEF_HidPage, kZEF_HidOption0)) {
      std::fill(into, into + kZEF_HidPage, 0xFF);
    }
  }
  // A silent device fails those reads too and leaves 0xFF in r.client. Returning here keeps that
  // false blank out of the records.
  if (lost()) return false;
  // Stamps the information does not carry, from the regions themselves.
  const std::uint8_t option =
      r.info.byte(Info::kWriteOptionAt) == 0 ? kZEF_HidOption1 : kZEF_HidOption0;
  // A nonzero bank byte takes the stamp from bytes 0 to 3 of the voice region, a zero one from
  // bytes 4 to 7.
  const bool voiceFirst = r.info.byte(Info::kVoiceBankAt) != 0;
  readStamp(machine, r.info, Info::kVoiceStampAt, voice, option,
            [voiceFirst](const Page& p) { return pageWord(p, voiceFirst ? 0 : 4); });
  readStamp(machine, r.info, Info::kRadarMuteStampAt, radarMute, option,
            [](const Page& p) { return pageWord(p, 0); });
  readStamp(machine, r.info, Info::kGpsStampAt, gps, option,
            [](const Page& p) { return ZEF_PointFormat_stamp(p); });
  // The display has no factory region to fall back on; its place comes from the information alone.
  const StampRegion display{r.info.word(Info::kDisplayAddrAt), r.info.word(Info::kDisplaySizeAt)};
  readStamp(machine, r.info, Info::kDisplayStampAt, display, option,
            [](const Page& p) { return pageWord(p, 0); });
  if (lost()) return false;
  // The layout found is the platform the package check goes by.
  r.info.setPlatform(r.upperLayout ? ZEF_Platform::hidUpper : ZEF_Platform::hidLower);
  // The records are replaced before the lost mark is cleared, so whoever sees the mark gone finds
  // the new ones.
  machine->setRecords(r);
  machine->setLostWhileRead(false);
  return true;
}

// The device is read in whole pages into a buffer, and only length bytes are copied out. The
// destination therefore needs no room for the rounding and is untouched on failure.
bool ZEF_MachineHid::readRegion(std::uint32_t address, std::uint8_t* destination,
                                std::uint32_t length, std::uint8_t option) {
  if (!connected()) return false;
  if (destination == nullptr && length > 0) return false;
  // A length of 300 gives 555 / 256 = 2 pages, so 512 bytes. The sum needs 64 bits: 0xFFFFFF80 +
  // 255 would wrap to 0x7F in 32 bits and round to 0 pages, where here it gives 0x100000000 and is
  // refused.
  const std::uint64_t rounded =
      (static_cast<std::uint64_t>(length) + kZEF_HidPage - 1) / kZEF_HidPage * kZEF_HidPage;
  if (rounded > 0xFFFFFFFFu) return false;
  std::vector<std::uint8_t> buffer;
  try {
    buffer.resize(rounded);
  } catch (const std::bad_alloc&) {
    return false;
  }
  if (ZEF_HidDevice_readMemory(device_.get(), address, buffer.data(),
                               static_cast<std::uint32_t>(rounded), option) != ZEF_HID_OK) {
    return false;
  }
  std::copy_n(buffer.begin(), length, destination);
  return true;
}

bool ZEF_MachineHid::writeRegion(std::uint32_t address, const std::uint8_t* source,
                                 std::uint32_t length, bool scrambled, std::uint8_t option) {
  if (source == nullptr || length == 0 || !connected()) return false;
  // Only the start must be aligned: 0x16100 passes, 0x16080 is refused. The length may be anything
  // above 0, as the region is padded.
  if (address % kZEF_HidPage != 0) return false;
  std::optional<ZEF_HidRegion> region =
      ZEF_HidRegion_prepare(std::span<const std::uint8_t>(source, length), scrambled);
  if (!region) return false;
  return ZEF_HidDevice_writeMemory(device_.get(), address, region->bytes.data(),
                                   static_cast<std::uint32_t>(region->bytes.size()),
                                   region->plainLength, option, region->checksum) == ZEF_HID_OK;
}

// The sector is written as a whole, so the tail kept by query() goes back with it and would be
// lost otherwise. upper comes from the caller and may differ from the layout in the records, which
// are not changed here.
bool ZEF_MachineHid::writeMain(const ZEF_DeviceInfo* info, bool upper, const ZEF_ApnRecord* apn) {
  const ZEF_HidRecords r = records();
  const auto sector = ZEF_MainSector_build(info ? *info : r.info, apn, r.mainTail);
  return writeRegion(upper ? kZEF_HidMainUpper : kZEF_HidMainLower, sector.data(),
                     static_cast<std::uint32_t>(sector.size()), false, kZEF_HidOption0);
}

bool ZEF_MachineHid::writeSettings(const ZEF_SettingsBlock& block) {
  setSettings(block);
  ZEF_HidRecords r = records();
  ZEF_SettingsBlock_seal(r.settings, r.settingsVersion);
  // The sealed block is stored before the write, so verifySettings() compares with exactly the
  // bytes sent. A failed write leaves the new block in the records.
  setSettings(r.settings);
  return writeRegion(r.upperLayout ? kZEF_HidSettingsUpper : kZEF_HidSettingsLower,
                     r.settings.bytes.data(), static_cast<std::uint32_t>(r.settings.bytes.size()),
                     false, kZEF_HidOption0);
}

// Belongs after writeSettings() and before the next query(), which would replace the machine's
// block with the device's and leave nothing to compare.
bool ZEF_MachineHid::verifySettings(ZEF_WriteFailure* failure) {
  const ZEF_HidRecords r = records();
  const std::uint32_t at = r.upperLayout ? kZEF_HidSettingsUpper : kZEF_HidSettingsLower;
  ZEF_SettingsBlock held;
  const auto length = static_cast<std::uint32_t>(held.bytes.size());
  if (!readRegion(at, held.bytes.data(), length, kZEF_HidOption0)) {
    // The fourth value separates the two failures: true for a block that could not be read, false
    // below for one that differs.
    if (failure != nullptr) *failure = ZEF_WriteFailure{"settings block", at, true, true};
    return false;
  }
  const auto [want, got] =
      std::mismatch(r.settings.bytes.begin(), r.settings.bytes.end(), held.bytes.begin());
  if (want == r.settings.bytes.end()) return true;
  // In the lower layout a first difference at index 0x24 is reported as 0x11000 + 0x24 = 0x11024.
  const auto differsAt = at + static_cast<std::uint32_t>(want - r.settings.bytes.begin());
  ZEF_LOG("verify settings block[0x%X]: differs at 0x%X", at, differsAt);
  if (failure != nullptr) *failure = ZEF_WriteFailure{"settings block", at, true, false, differsAt};
  return false;
}

bool ZEF_MachineHid::writeClientId() {
  const std::uint32_t at = upperLayout() ? kZEF_HidClientUpper : kZEF_HidClientLower;
  ZEF_ClientBlock block = ZEF_ClientBlock_blank();
  // The whole block is read first because only the id and brand bytes change and the rest must go
  // back as it was. If the read fails nothing is written, since the blank block would wipe the
  // other bytes.
  if (!readRegion(at, block.bytes.data(), static_cast<std::uint32_t>(block.bytes.size()),
                  kZEF_HidOption0)) {
    return false;
  }
  std::fill_n(block.bytes.begin(), ZEF_ClientBlock::kClientIdSize, 0xFF);
  const std::string_view brand = zef_settings::kBrandCode;
  // A brand code longer than kBrandSize is cut, so it cannot run into the bytes behind the field.
  std::copy_n(brand.begin(), std::min(brand.size(), ZEF_ClientBlock::kBrandSize),
              block.bytes.begin() + ZEF_ClientBlock::kBrandAt);
  if (!writeRegion(at, block.bytes.data(), static_cast<std::uint32_t>(block.bytes.size()), false,
                   kZEF_HidOption0)) {
    return false;
  }
  // The block is written; the records follow the device as far as it can be read.
  (void)query();
  return true;
}

void ZEF_MachineHid_register(ZEF_MachineManager& manager, ZEF_HidMachineDeps deps) {
  // The lambda keeps its own deps and copies them for each machine, so the machines share one
  // backend and the factory can be called again.
  manager.factories[ZEF_MACHINE_HID] =
      [deps = std::move(deps)](ZEF_Progress* progress) -> std::shared_ptr<zef::machine::Machine> {
    return ZEF_MachineHid_create(progress, deps);
  };
  ZEF_MachineHid_addLayout(manager.checkOps);
}
