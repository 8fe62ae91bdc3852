#include "machine/hid/hid_writer.h"

#include <algorithm>
#include <array>
#include <optional>
#include <vector>

#include "machine/device_records.h"
#include "machine/hid/hid_commands.h"
#include "package/package.h"
#include "package/program_entry.h"
#include "package/roll.h"
#include "zef_common/bytes.h"
#include "zef_common/log.h"
#include "zef_common/mem.h"

namespace {

using Info = ZEF_DeviceInfo;

struct Section {
  ZEF_PlanData ZEF_UpdatePlan::*data;
  const char* step;  // its name in a failure
  const char* logText;
  std::size_t addrAt;
  bool dataOption;  // else option 0
  int failure;
};

// In the order they are written.
constexpr Section kSections[] = {
    {&ZEF_UpdatePlan::gps, "gps data", "write gps data[0x%X][0x%X]", Info::kGpsAddrAt, true,
     ZEF_HID_WRITE_GPS_FAILED},
    {&ZEF_UpdatePlan::voice, "voice data", "write voice data[0x%X][0x%X]", Info::kVoiceAddrAt, true,
     ZEF_HID_WRITE_VOICE_FAILED},
    {&ZEF_UpdatePlan::radarMute, "radar mute data", "write radar mute data[0x%X][0x%X]",
     Info::kRadarMuteAddrAt, true, ZEF_HID_WRITE_RADAR_MUTE_FAILED},
    {&ZEF_UpdatePlan::tarnloCopy, "Tarnlo copy", "write tarnlo data[0x%X][0x%X]",
     Info::kTarnloCopyAddrAt, false, ZEF_HID_WRITE_COPY_OR_DISPLAY_FAILED},
    {&ZEF_UpdatePlan::display, "display data", "write display data data[0x%X][0x%X]",
     Info::kDisplayAddrAt, true, ZEF_HID_WRITE_COPY_OR_DISPLAY_FAILED},
};

std::uint64_t roundedPages(std::uint32_t length) {
  return (static_cast<std::uint64_t>(length) + kZEF_HidPage - 1) / kZEF_HidPage * kZEF_HidPage;
}

// A verified write reads every byte back: twice the transfers.
std::uint32_t progressTotal(const ZEF_UpdatePlan& plan, bool verify) {
  std::uint64_t total = roundedPages(plan.boot.size()) + roundedPages(plan.program.size());
  for (const Section& s : kSections) total += roundedPages((plan.*s.data).size());
  if (verify) total *= 2;
  return total > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<std::uint32_t>(total);
}

// Below the first settings sector lie the boot, the program flag and the
// program: no data region may start there. (A device without stored
// information whose data regions are not placed anew reports them at 0.)
constexpr std::uint32_t kDataFloor = kZEF_HidSettingsLower;

// Erases a region when it starts on a sector; the result does not matter.
void eraseAligned(ZEF_MachineHid* machine, std::uint32_t address, std::uint32_t size) {
  if (address % kZEF_HidSector == 0) (void)ZEF_HidDevice_erase(machine->device(), address, size);
}

// The region writes that decide a package write: each one written, read
// back when asked, and on failure named with its address.
class RegionWriter {
 public:
  RegionWriter(ZEF_MachineHid* machine, const ZEF_WriteOptions& options)
      : machine_(machine), options_(options) {}

  [[nodiscard]] bool write(const char* step, std::uint32_t address,
                           std::span<const std::uint8_t> source, bool scrambled,
                           std::uint8_t option) {
    if (!machine_->writeRegion(address, source.data(), static_cast<std::uint32_t>(source.size()),
                               scrambled, option)) {
      return fail(ZEF_WriteFailure{step, address});
    }
    if (!options_.verify) return true;
    std::uint32_t differsAt = 0;
    bool readFailed = false;
    if (ZEF_MachineHid_verifyRegion(machine_, address, source, scrambled, option, &differsAt,
                                    &readFailed)) {
      return true;
    }
    ZEF_LOG("verify %s[0x%X]: %s 0x%X", step, address,
            readFailed ? "could not be read back at" : "differs at",
            readFailed ? address : differsAt);
    return fail(ZEF_WriteFailure{step, address, true, readFailed, readFailed ? 0 : differsAt});
  }
  // A step that fails before anything is sent.
  [[nodiscard]] bool fail(ZEF_WriteFailure failure) {
    if (options_.failure != nullptr) *options_.failure = std::move(failure);
    return false;
  }

 private:
  ZEF_MachineHid* machine_;
  const ZEF_WriteOptions& options_;
};

int writeProgram(ZEF_MachineHid* machine, const Package* package, RegionWriter& writer);
int writeBoot(ZEF_MachineHid* machine, const Package* package, RegionWriter& writer);

}  // namespace

std::optional<std::vector<std::uint8_t>> ZEF_MachineHid_expectedRegion(
    std::span<const std::uint8_t> source, bool scrambled) {
  std::optional<std::vector<std::uint8_t>> bytes;
  if (scrambled) {
    bytes = ZEF_Roll_descrambledCopy(source);
    if (!bytes) return std::nullopt;
  } else {
    bytes.emplace(source.begin(), source.end());
  }
  bytes->resize(roundedPages(static_cast<std::uint32_t>(source.size())), 0xFF);
  return bytes;
}

bool ZEF_MachineHid_verifyRegion(ZEF_MachineHid* machine, std::uint32_t address,
                                 std::span<const std::uint8_t> source, bool scrambled,
                                 std::uint8_t option, std::uint32_t* differsAt, bool* readFailed) {
  if (readFailed) *readFailed = false;
  if (differsAt) *differsAt = address;
  if (source.empty() || source.size() > 0xFFFFFFFFu) return false;
  const std::optional<std::vector<std::uint8_t>> expected =
      ZEF_MachineHid_expectedRegion(source, scrambled);
  if (!expected) return false;
  std::vector<std::uint8_t> held(expected->size());
  if (machine == nullptr ||
      !machine->readRegion(address, held.data(), static_cast<std::uint32_t>(held.size()), option)) {
    if (readFailed) *readFailed = true;
    return false;
  }
  const auto [want, got] = std::mismatch(expected->begin(), expected->end(), held.begin());
  if (want == expected->end()) return true;
  if (differsAt) *differsAt = address + static_cast<std::uint32_t>(want - expected->begin());
  return false;
}

int ZEF_MachineHid_writeKpx(ZEF_MachineHid* machine, const ZEF_UpdatePlan* planPtr,
                            const Package* package, const ZEF_WriteOptions& options) {
  if (planPtr == nullptr || machine == nullptr || package == nullptr) return ZEF_HID_WRITE_NOTHING;
  const ZEF_UpdatePlan& plan = *planPtr;
  const Info& info = plan.deviceInfo;
  const bool upper = info.platform() == ZEF_Platform::hidUpper;
  const std::uint8_t dataOption =
      info.byte(Info::kWriteOptionAt) == 0 ? kZEF_HidOption1 : kZEF_HidOption0;
  ZEF_HidDevice* device = machine->device();
  RegionWriter writer(machine, options);

  // A region with no place in the layout (a device without stored
  // information, written without placing its regions anew) fails before
  // anything is written: the main sector would otherwise take the empty
  // layout and the device would claim data it does not hold.
  for (const Section& s : kSections) {
    if ((plan.*s.data).size() != 0 && info.word(s.addrAt) < kDataFloor) {
      (void)writer.fail(ZEF_WriteFailure{s.step, info.word(s.addrAt)});
      return s.failure;
    }
  }

  // The progress counts the whole package.
  if (ZEF_Progress* sink = machine->progress) {
    sink->mode = ZEF_PROGRESS_PER_PACKAGE;
    ZEF_Progress_setStepText(sink, u"");
  }
  ZEF_Progress_start(machine->progress, progressTotal(plan, options.verify));

  if (plan.eraseInfo) {
    // The factory layout: both main settings sectors go blank. A sector
    // that stays as it was is written over by the device's own defaults.
    (void)ZEF_HidDevice_erase(device, kZEF_HidMainLower, kZEF_HidSector);
    (void)ZEF_HidDevice_erase(device, kZEF_HidMainUpper, kZEF_HidSector);
  } else {
    // The main settings sector in the plan's layout, after clearing the
    // settings block, the server data and the track data.
    ZEF_LOG("write main setting[0x%X]", upper ? kZEF_HidMainUpper : kZEF_HidMainLower);
    eraseAligned(machine, info.word(Info::kSettingsBlockAddrAt),
                 info.word(Info::kSettingsBlockSizeAt));
    const ZEF_ApnRecord* apn = plan.apn.hasMarker() ? &plan.apn : nullptr;
    const auto sector = ZEF_MainSector_build(info, apn, machine->records().mainTail);
    if (!writer.write("main settings", upper ? kZEF_HidMainUpper : kZEF_HidMainLower, sector, false,
                      kZEF_HidOption0)) {
      return ZEF_HID_WRITE_MAIN_FAILED;
    }
    if (const std::uint32_t size = info.word(Info::kServerSizeAt); size != 0) {
      const std::uint32_t at = info.word(Info::kServerAddrAt);
      ZEF_LOG("reset server data[0x%X][0x%X]", at, size);
      eraseAligned(machine, at, size);
    }
    if (const std::uint32_t size = info.word(Info::kTrackSizeAt); size != 0) {
      const std::uint32_t at = info.word(Info::kTrackAddrAt);
      ZEF_LOG("reset track data[0x%X][0x%X]", at, size);
      eraseAligned(machine, at, size);
    }
  }

  // The data regions.
  for (const Section& s : kSections) {
    const ZEF_PlanData& data = plan.*s.data;
    if (data.size() == 0) continue;
    const std::uint32_t at = info.word(s.addrAt);
    if (ZEF_Progress_stopRequested(machine->progress)) return s.failure;
    ZEF_LOG(s.logText, at, data.size());
    if (!writer.write(s.step, at, data.bytes(), data.scrambled(),
                      s.dataOption ? dataOption : kZEF_HidOption0)) {
      return s.failure;
    }
  }

  // The program, then the boot: once the program is begun, both are
  // written, so that the device never holds a new program beside an old boot.
  if ((plan.writeProgram || (plan.writeBoot && plan.boot.size() != 0)) &&
      ZEF_Progress_stopRequested(machine->progress)) {
    return plan.writeProgram ? ZEF_HID_WRITE_PROGRAM_FAILED : ZEF_HID_WRITE_BOOT_FAILED;
  }
  if (plan.writeProgram && writeProgram(machine, package, writer) != ZEF_HID_PROGRAM_OK) {
    return ZEF_HID_WRITE_PROGRAM_FAILED;
  }
  if (plan.writeBoot && plan.boot.size() != 0 && writeBoot(machine, package, writer) != 0) {
    return ZEF_HID_WRITE_BOOT_FAILED;
  }

  // The settings and the client block are cleared or written fire and
  // forget: the device check and the device's defaults cope with either.
  if (plan.resetSettings) {
    const std::uint32_t at = upper ? kZEF_HidSettingsUpper : kZEF_HidSettingsLower;
    ZEF_LOG("reset setting data[0x%X][0x%X]", at, kZEF_HidSector);
    (void)ZEF_HidDevice_erase(device, at, kZEF_HidSector);
  }
  if (plan.writeClientBlock) {
    const std::uint32_t at = upper ? kZEF_HidClientUpper : kZEF_HidClientLower;
    ZEF_LOG("write client id data[0x%X][0x%X]", at, kZEF_HidSector);
    (void)ZEF_HidDevice_erase(device, at, kZEF_HidSector);
    (void)machine->writeRegion(at, package->clientBlock.data(),
                               static_cast<std::uint32_t>(package->clientBlock.size()), false,
                               kZEF_HidOption0);
  }

  // Done: the records follow what the device now holds as far as it can be
  // read, and the device hears that the update is complete; neither changes
  // what was written.
  ZEF_Progress_finish(machine->progress);
  (void)machine->query();
  if (machine->connected()) (void)ZEF_HidDevice_complete(device);
  return ZEF_HID_WRITE_OK;
}

int ZEF_MachineHid_writeProgram(ZEF_MachineHid* machine, const Package* package) {
  const ZEF_WriteOptions options;
  RegionWriter writer(machine, options);
  return writeProgram(machine, package, writer);
}

int ZEF_MachineHid_writeBoot(ZEF_MachineHid* machine, const Package* package) {
  const ZEF_WriteOptions options;
  RegionWriter writer(machine, options);
  return writeBoot(machine, package, writer);
}

namespace {

int writeProgram(ZEF_MachineHid* machine, const Package* package, RegionWriter& writer) {
  if (machine == nullptr || package == nullptr) return ZEF_HID_PROGRAM_WRITE_FAILED;
  const ZEF_DeviceInfo info = machine->info();
  const ProgramEntry* entry =
      ZEF_Package_findProgram(package, machine->platform(), info.modelCode());
  if (entry == nullptr || entry->image.empty()) {
    (void)writer.fail(ZEF_WriteFailure{"program", kZEF_HidProgramAddr});
    return ZEF_HID_PROGRAM_NO_ENTRY;
  }
  const std::vector<std::uint8_t>& image = entry->image;
  const auto length = static_cast<std::uint32_t>(image.size());

  // Program images are always kept scrambled: the flag carries the plain sum.
  const std::optional<std::vector<std::uint8_t>> plain = ZEF_Roll_descrambledCopy(image);
  if (!plain) return ZEF_HID_PROGRAM_NO_MEMORY;
  std::array<std::uint8_t, ZEF_ProgramFlag::kSize> flag{};
  zef::bytes::setLe32(flag, ZEF_ProgramFlag::kMarkerAt, kZEF_RecordMarker);
  zef::bytes::setLe32(flag, ZEF_ProgramFlag::kLengthAt, length);
  zef::bytes::setLe32(flag, ZEF_ProgramFlag::kChecksumAt, ZEF_Mem_byteSum(*plain));

  ZEF_LOG("write app flag data[0x%X][0x%X]", kZEF_HidProgramFlagAddr,
          static_cast<unsigned>(flag.size()));
  if (!writer.write("program flag", kZEF_HidProgramFlagAddr, flag, false, kZEF_HidOption1)) {
    return ZEF_HID_PROGRAM_WRITE_FAILED;
  }
  ZEF_LOG("write app data[0x%X][0x%X]", kZEF_HidProgramAddr, length);
  if (!writer.write("program", kZEF_HidProgramAddr, image, true, kZEF_HidOption1)) {
    return ZEF_HID_PROGRAM_WRITE_FAILED;
  }
  return ZEF_HID_PROGRAM_OK;
}

int writeBoot(ZEF_MachineHid* machine, const Package* package, RegionWriter& writer) {
  if (package == nullptr || machine == nullptr) return 1;
  const PackageBlob& boot = package->boot;
  if (boot.size() > kZEF_HidBootMax || boot.data.empty()) {
    (void)writer.fail(ZEF_WriteFailure{"boot", kZEF_HidBootAddr});
    return 1;
  }
  ZEF_LOG("write boot data[0x%X][0x%X]", kZEF_HidBootAddr, boot.size());
  // The package carries no transfer option for its boot: it goes with option 0.
  return writer.write("boot", kZEF_HidBootAddr,
                      std::span<const std::uint8_t>(boot.data.data(), boot.size()),
                      boot.storedScrambled, kZEF_HidOption0)
             ? 0
             : 1;
}

}  // namespace

int ZEF_MachineHid::writePackage(const ZEF_UpdatePlan& plan, const Package& package,
                                 const ZEF_WriteOptions& options) {
  return ZEF_MachineHid_writeKpx(this, &plan, &package, options);
}
