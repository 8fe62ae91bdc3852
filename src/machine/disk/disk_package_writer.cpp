// Writing a whole package to a disk machine: in command mode as blocks at
// the addresses the layout gave, in file mode as fresh files on an emptied
// drive; firmware goes to the flash driver in both.

#include <optional>
#include <system_error>
#include <vector>

#include "machine/disk/disk_detect.h"
#include "machine/disk/disk_machine.h"
#include "machine/disk/disk_writer.h"
#include "machine/disk/jieli_driver.h"
#include "package/roll.h"
#include "zef_common/dir.h"
#include "zef_common/log.h"

namespace {

struct Section {
  bool ZEF_UpdatePlan::*flag;
  ZEF_PlanData ZEF_UpdatePlan::*data;
  const char* step;       // its name in a failure
  std::size_t addrAt;     // command mode: where the layout put it
  int blockFailure;       // command mode
  std::string_view file;  // file mode
  int fileFailure;        // file mode
};

// In the order they are written.
constexpr Section kSections[] = {
    {&ZEF_UpdatePlan::writeTarnloCopy, &ZEF_UpdatePlan::tarnloCopy, "Tarnlo copy",
     ZEF_DeviceInfo::kTarnloCopyAddrAt, ZEF_DISK_WRITE_COPY_OR_DISPLAY_BLOCK,
     kZEF_DiskTarnloCopyFile, ZEF_DISK_WRITE_COPY_OR_DISPLAY_FILE},
    {&ZEF_UpdatePlan::writeDisplay, &ZEF_UpdatePlan::display, "display data",
     ZEF_DeviceInfo::kDisplayAddrAt, ZEF_DISK_WRITE_COPY_OR_DISPLAY_BLOCK, kZEF_DiskDisplayFile,
     ZEF_DISK_WRITE_COPY_OR_DISPLAY_FILE},
    {&ZEF_UpdatePlan::writeVoice, &ZEF_UpdatePlan::voice, "voice data",
     ZEF_DeviceInfo::kVoiceAddrAt, ZEF_DISK_WRITE_VOICE_BLOCK, kZEF_DiskVoiceFile,
     ZEF_DISK_WRITE_DATA_FILE},
    {&ZEF_UpdatePlan::writeRadarMute, &ZEF_UpdatePlan::radarMute, "radar mute data",
     ZEF_DeviceInfo::kRadarMuteAddrAt, ZEF_DISK_WRITE_RADAR_MUTE_BLOCK, kZEF_DiskRadarMuteFile,
     ZEF_DISK_WRITE_DATA_FILE},
    {&ZEF_UpdatePlan::writeGps, &ZEF_UpdatePlan::gps, "gps data", ZEF_DeviceInfo::kGpsAddrAt,
     ZEF_DISK_WRITE_GPS_BLOCK, kZEF_DiskGpsFile, ZEF_DISK_WRITE_DATA_FILE},
};

// A file read back counts as much again.
std::uint32_t progressTotal(const ZEF_UpdatePlan& plan, bool readBack) {
  std::uint64_t total = ZEF_MainSector::kSize;
  if (plan.writeBoot) total += plan.boot.size();
  if (plan.writeProgram) total += plan.program.size();
  for (const Section& s : kSections) {
    if (plan.*s.flag) total += (plan.*s.data).size() * (readBack ? 2 : 1);
  }
  // File mode reads back the update marker and the settings page as well.
  if (readBack) total += kZEF_DiskUpbufIdle.size() + ZEF_SettingsBlock::kSize;
  total += plan.deviceInfo.word(ZEF_DeviceInfo::kServerSizeAt);
  if (plan.resetSettings) total += kZEF_DiskSectorSize;
  if (plan.writeClientBlock) total += kZEF_DiskSectorSize;
  return total > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<std::uint32_t>(total);
}

bool wanted(const ZEF_UpdatePlan& plan, const Section& s) {
  return plan.*s.flag && !(plan.*s.data).empty();
}

ZEF_SettingsBlock blankPage() {
  ZEF_SettingsBlock page;
  page.bytes.fill(0xFF);
  return page;
}

// Names the block that failed; what the writer found of why (a full drive) stays.
void failAt(const ZEF_WriteOptions& options, const char* step, std::uint32_t address) {
  if (options.failure == nullptr) return;
  options.failure->step = step;
  options.failure->address = address;
}

int writeCommandMode(ZEF_MachineDisk& machine, const ZEF_UpdatePlan& plan,
                     const ZEF_WriteOptions& options) {
  const ZEF_DeviceInfo& info = plan.deviceInfo;
  if (options.failure != nullptr) *options.failure = ZEF_WriteFailure{};
  if (!machine.writeMain(&info, plan.apn.hasMarker() ? &plan.apn : nullptr, &options)) {
    failAt(options, "main settings", info.word(ZEF_DeviceInfo::kMainSettingsAddrAt));
    return ZEF_DISK_WRITE_MAIN_FAILED;
  }
  zef::disk::Writer writer(machine, &options);
  if (const std::uint32_t serverSize = info.word(ZEF_DeviceInfo::kServerSizeAt); serverSize != 0) {
    // The server area is only cleared; the data after it is what matters.
    (void)writer.fill(info.word(ZEF_DeviceInfo::kServerAddrAt), serverSize, 0xFF);
  }
  for (const Section& s : kSections) {
    if (!wanted(plan, s)) continue;
    const ZEF_PlanData& data = plan.*s.data;
    // Only this region's failure is told (the server area's fill may have failed before).
    if (options.failure != nullptr) *options.failure = ZEF_WriteFailure{};
    // A stop asked for during the write ends it here, between whole regions.
    if (ZEF_Progress_stopRequested(machine.progress)) {
      failAt(options, s.step, info.word(s.addrAt));
      return s.blockFailure;
    }
    // A region the layout did not place (a cleared field) would go to address 0.
    // The bytes go as stored: the device descrambles scrambled data itself.
    if (!zef::disk::namesSector(info, s.addrAt) ||
        !writer.block(info.word(s.addrAt), data.bytes())) {
      failAt(options, s.step, info.word(s.addrAt));
      return s.blockFailure;
    }
  }
  if (plan.resetSettings) {
    // A page that does not go out leaves the device's settings as they were.
    (void)machine.writeSettings(blankPage());
  }
  if (plan.writeClientBlock && zef::disk::namesSector(info, ZEF_DeviceInfo::kClientIdAddrAt)) {
    // A blank client area makes the device check write the brand's block at
    // the next connection; one that stays as it was is checked as before.
    (void)writer.fill(info.word(ZEF_DeviceInfo::kClientIdAddrAt),
                      static_cast<std::uint32_t>(kZEF_DiskSectorSize), 0xFF);
  }
  return ZEF_DISK_WRITE_OK;
}

int writeFileMode(ZEF_MachineDisk& machine, const ZEF_UpdatePlan& plan,
                  const ZEF_WriteOptions& options) {
  // Taken before the drive is emptied: the page goes back afterwards.
  const ZEF_SettingsBlock kept = plan.resetSettings ? blankPage() : machine.settings();
  if (ZEF_MachineDisk_wipeDrive(&machine) != 1) {
    failAt(options, "the drive", 0);
    return ZEF_DISK_WRITE_NOT_A_DEVICE_DRIVE;
  }
  zef::disk::Writer writer(machine, &options);
  // Neither decides an unverified write: without them the device finds no
  // pending update and its default settings, and still takes the data
  // files. A verified write reads them back like the data files.
  const bool upbuf = writer.stageAndCopy(kZEF_DiskUpbufFile, kZEF_DiskUpbufIdle);
  if (!upbuf && options.verify) return ZEF_DISK_WRITE_SETTINGS_FILE;
  const bool settings = machine.writeSettings(kept, &options);
  if (!settings && options.verify) return ZEF_DISK_WRITE_SETTINGS_FILE;
  const std::filesystem::path root = machine.root();
  for (const Section& s : kSections) {
    if (!wanted(plan, s)) continue;
    const ZEF_PlanData& data = plan.*s.data;
    if (ZEF_Progress_stopRequested(machine.progress)) return s.fileFailure;
    if (!writer.file(root / s.file, data.bytes(), data.scrambled())) return s.fileFailure;
  }
  return ZEF_DISK_WRITE_OK;
}

int writeProgramOrRequery(ZEF_MachineDisk& machine, const ZEF_UpdatePlan& plan) {
  if (!plan.writeProgram || plan.program.empty()) {
    // The write is done; the records follow the device as far as it can be read.
    (void)machine.query(0);
    return ZEF_DISK_WRITE_OK;
  }
  std::optional<std::vector<std::uint8_t>> plain;
  std::span<const std::uint8_t> bundle = plan.program.bytes();
  if (plan.program.scrambled()) {
    plain = ZEF_Roll_descrambledCopy(bundle);
    if (!plain) return ZEF_DISK_WRITE_NO_MEMORY;
    bundle = *plain;
  }
  std::filesystem::path logPath;
  const ZEF_DiskFlashDriver& flash = machine.deps().flash;
  if (!flash) return ZEF_Jieli_flash(&machine, bundle, &plan, &logPath);
  return flash(&machine, bundle, plan, &logPath);
}

}  // namespace

int ZEF_MachineDisk_wipeDrive(ZEF_MachineDisk* machine) {
  if (machine == nullptr) return 0;
  const std::filesystem::path root = machine->root();
  // Only a drive that detection finds as a disk device is emptied, and only
  // below its root: a wrong or stale root must never cost the user files.
  if (ZEF_Disk_identify(machine->deps().backend.get(), root) != ZEF_DISK_DEVICE) {
    ZEF_LOG("refused to empty %s: not a detected disk device drive", root.string().c_str());
    return 0;
  }
  std::error_code ec;
  const std::filesystem::file_status rootStatus = std::filesystem::symlink_status(root, ec);
  if (ec || !std::filesystem::is_directory(rootStatus)) {
    ZEF_LOG("refused to empty %s: not a folder", root.string().c_str());
    return 0;
  }
  std::vector<std::filesystem::path> entries;
  for (std::filesystem::directory_iterator it(root, ec), end; !ec && it != end; it.increment(ec)) {
    entries.push_back(it->path());
  }
  if (ec) return 0;
  bool clean = true;
  for (const std::filesystem::path& entry : entries) {
    std::error_code entryError;
    const auto status = std::filesystem::symlink_status(entry, entryError);
    if (std::filesystem::is_directory(status)) {
      clean = ZEF_Dir_deleteTree(entry) && clean;  // removes links inside, never follows them
    } else {
      std::filesystem::remove(entry, entryError);  // a link goes, not what it points at
      clean = !entryError && clean;
    }
  }
  // What could not be deleted stays; the files written next replace what matters.
  if (!clean) ZEF_LOG("some files on %s could not be deleted", root.string().c_str());
  return 1;
}

int ZEF_MachineDisk_writeKpx(ZEF_MachineDisk* machine, const ZEF_UpdatePlan& plan,
                             const ZEF_WriteOptions& options) {
  if (machine == nullptr) return ZEF_DISK_WRITE_MAIN_FAILED;
  ZEF_Progress* sink = machine->progress;
  if (sink != nullptr) {
    sink->mode = ZEF_PROGRESS_PER_PACKAGE;
    ZEF_Progress_setStepText(sink, u"");
  }
  const bool readBack = options.verify && !machine->commandMode();
  ZEF_Progress_start(sink, progressTotal(plan, readBack));
  int result = machine->commandMode() ? writeCommandMode(*machine, plan, options)
                                      : writeFileMode(*machine, plan, options);
  if (result == ZEF_DISK_WRITE_OK) result = writeProgramOrRequery(*machine, plan);
  ZEF_Progress_finish(sink);
  return result;
}
