// The HID machine: a device that keeps everything in one flat flash and is
// read, erased and written through the HID command layer. It knows where the
// device keeps its records (boot, program, settings block, main settings
// sector, client-id area, then the data area), reads them all when the
// device is opened (the information query), and writes single regions, the
// settings block, the main settings sector and the client id. Writing a
// whole package is in hid_writer.h.
//
// The records are read by the window thread (status line, device check)
// while a worker writes, so they sit behind a lock; transfers never hold it.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "machine/device_backup.h"
#include "machine/device_records.h"
#include "machine/hid/hid_backend.h"
#include "machine/hid/hid_device.h"
#include "machine/machine.h"
#include "machine/progress.h"
#include "package/device_records.h"

struct ZEF_MachineManager;

// Where the device keeps its records, in the lower and the upper layout.
inline constexpr std::uint32_t kZEF_HidBootAddr = 0x0;
inline constexpr std::uint32_t kZEF_HidBootMax = 0x8000;
inline constexpr std::uint32_t kZEF_HidProgramFlagAddr = 0x8000;
inline constexpr std::uint32_t kZEF_HidProgramAddr = 0x9000;
inline constexpr std::uint32_t kZEF_HidSettingsLower = 0x11000;
inline constexpr std::uint32_t kZEF_HidSettingsUpper = 0x19000;
inline constexpr std::uint32_t kZEF_HidSettingsSideOffset = 0x200;  // read, not used
inline constexpr std::uint32_t kZEF_HidMainLower = 0x16000;
inline constexpr std::uint32_t kZEF_HidMainUpper = 0x1E000;
inline constexpr std::uint32_t kZEF_HidLowerExtraRead = 0x17000;  // read, not used
inline constexpr std::uint32_t kZEF_HidClientLower = 0x18000;
inline constexpr std::uint32_t kZEF_HidClientUpper = 0x1F000;
inline constexpr std::uint32_t kZEF_HidPage = 256;
inline constexpr std::uint32_t kZEF_HidSector = 4096;

// Stamp regions of a device without stored information.
inline constexpr std::uint32_t kZEF_HidDefaultVoiceAddr = 0xDE000;
inline constexpr std::uint32_t kZEF_HidDefaultVoiceSize = 0x200000;
inline constexpr std::uint32_t kZEF_HidDefaultRadarMuteAddr = 0x16000;
inline constexpr std::uint32_t kZEF_HidDefaultRadarMuteSize = 0xC8000;
inline constexpr std::uint32_t kZEF_HidDefaultGpsAddr = 0x2DE000;
inline constexpr std::uint32_t kZEF_HidDefaultGpsSize = 0x522000;

// Below this firmware the device has no capacity command and 8 MiB.
inline constexpr std::uint32_t kZEF_HidCapacityFirmware = 1011;
inline constexpr std::uint32_t kZEF_HidFixedCapacity = 0x800000;

// Read and written with option 0, except where a caller says otherwise.
inline constexpr std::uint8_t kZEF_HidOption0 = 0;
inline constexpr std::uint8_t kZEF_HidOption1 = 1;

struct ZEF_HidMachineDeps {
  // Kept alive by the machine: its links come from it.
  std::shared_ptr<HidBackend> backend;
  // The limit of every single report (tests use short ones).
  int timeoutMs = kHidDefaultTimeoutMs;
};

// What one query found, all replaced together.
struct ZEF_HidRecords {
  bool upperLayout = false;
  std::uint32_t firmwareVersion = 0;
  bool noStoredInfo = false;
  ZEF_DeviceInfo info;
  ZEF_ApnRecord apn;
  ZEF_SettingsBlock settings;
  int settingsVersion = -1;
  ZEF_ClientBlock client;
  ZEF_MainTail mainTail{};
};

class ZEF_MachineHid final : public zef::machine::Machine, public zef::machine::DeviceBackup {
 public:
  ZEF_MachineHid(ZEF_Progress* progress, ZEF_HidMachineDeps deps,
                 std::unique_ptr<ZEF_HidDevice> device);

  // Machine
  ZEF_MachineKind kind() const override { return ZEF_MACHINE_HID; }
  bool open(const ZEF_MachinePlace& place) override { return open(place.devicePath); }
  // The device handle is open.
  bool connected() const override;
  void close() override;
  // The device is open and acknowledges a ping.
  bool recheck(const ZEF_ExchangeHold& hold) override;
  // The backend's lock for the interface (its hidraw node, a simulator's image).
  ZEF_DeviceLockTarget lockTargetFor(const ZEF_MachinePlace& place) const override;
  bool lostWhileRead() const override { return lostWhileRead_.load(); }
  // The information query again.
  bool reread() override { return query() && !lostWhileRead(); }
  std::string devicePath() const override;
  ZEF_DeviceInfo info() const override;
  ZEF_ApnRecord apn() const override;
  // The lower or the upper layout, as the query found the information.
  ZEF_Platform platform() const override;
  bool noStoredInfo() const override;
  std::optional<std::uint32_t> firmwareVersion() const override;
  std::optional<ZEF_ClientBlock> client() const override;
  bool reject() override;
  // Stamps the brand code into the client-id area, then queries again.
  bool writeClientId() override;
  std::optional<ZEF_MachineSettings> readSettings() const override;
  // The settings block (it replaces the machine's) with its checksum made
  // anew for the machine's settings version.
  bool writeSettings(const ZEF_SettingsBlock& block) override;
  // The settings sector's block read back and compared with the machine's.
  bool verifySettings(ZEF_WriteFailure* failure) override;
  // Rewrites the main settings sector with the machine's own information
  // and the given APN record, in the machine's layout.
  bool writeApn(const ZEF_ApnRecord& apn) override;
  // The query, then the completion command (sent even when the query could
  // not read everything: the device waits for it).
  bool finishSettings() override;
  bool complete() override;
  int writePackage(const ZEF_UpdatePlan& plan, const Package& package,
                   const ZEF_WriteOptions& options) override;
  std::vector<ZEF_MachineFact> ownFacts() const override;
  zef::machine::DeviceBackup* deviceBackup() override { return this; }

  // DeviceBackup (hid_backup.cpp): the memory by the parts of
  // hid_backup_plan.h; a part is put back in pieces of whole sectors.
  std::string backupRefusal() const override;
  ZEF_BackupHeader backupHeader() const override;
  std::vector<ZEF_BackupPart> backupParts(bool whole, const ZEF_DeviceInfo* planned) const override;
  ZEF_Result<void> fits(std::span<const ZEF_BackupPart> parts) const override;
  ZEF_Result<std::vector<std::uint8_t>> readPart(const ZEF_BackupPart& part) override;
  ZEF_Result<void> restorePart(const ZEF_BackupPart& part,
                               std::span<const std::uint8_t> bytes) override;
  // The query, then the completion command.
  ZEF_Result<void> finishRestore(std::span<const ZEF_BackupPart> restored) override;
  std::uint64_t restorePiece() const override;

  // Memory read in pieces; why not when a piece cannot be read.
  ZEF_Result<std::vector<std::uint8_t>> readMemory(std::uint32_t address, std::uint32_t length,
                                                   std::uint8_t option);
  // Whole 4 KiB sectors put back as the package writer writes a region:
  // erased, written (a sector that is all 0xFF is only erased), then read
  // back and compared.
  ZEF_Result<void> restoreMemory(std::uint32_t address, std::span<const std::uint8_t> bytes,
                                 std::uint8_t option);

  // Closes the link, opens the path and runs the query; true when both worked.
  bool open(const std::string& path);
  // Re-reads everything the machine knows about the device. False without
  // a device, and when the device stopped answering (gone or silent)
  // partway: the records then stay as they were and the machine is marked
  // lost while read. Reads the device refuses leave the defaults.
  bool query();
  // length bytes at address (read in whole 256-byte pages).
  bool readRegion(std::uint32_t address, std::uint8_t* destination, std::uint32_t length,
                  std::uint8_t option);
  // length bytes at a 256-byte aligned address, padded with 0xFF to whole
  // pages. scrambled: the bytes are kept rolling-XOR scrambled and the
  // device descrambles them.
  bool writeRegion(std::uint32_t address, const std::uint8_t* source, std::uint32_t length,
                   bool scrambled, std::uint8_t option);
  // The main settings sector at the upper or lower address: info (null: the
  // machine's own), the APN record when given and marked, the kept tail.
  bool writeMain(const ZEF_DeviceInfo* info, bool upper, const ZEF_ApnRecord* apn);
  bool ping();
  // The information was found in the upper main settings sector.
  bool upperLayout() const;
  ZEF_SettingsBlock settings() const;
  int settingsVersion() const;  // -1 or 1..5

  ZEF_HidRecords records() const;
  void setRecords(const ZEF_HidRecords& records);
  void setSettings(const ZEF_SettingsBlock& settings);
  void setDevicePath(std::string path);
  void setLostWhileRead(bool lost) { lostWhileRead_.store(lost); }

  // Null when it could not be allocated: every operation then fails.
  ZEF_HidDevice* device() const { return device_.get(); }

  ZEF_Progress* const progress;

 private:
  ZEF_HidMachineDeps deps_;
  std::unique_ptr<ZEF_HidDevice> device_;

  std::atomic<bool> lostWhileRead_{false};
  mutable std::mutex lock_;
  std::string devicePath_;
  ZEF_HidRecords records_;
};

// A machine with a closed device on the backend whose transfers report into
// the sink. Null only when the machine itself cannot be allocated.
std::shared_ptr<ZEF_MachineHid> ZEF_MachineHid_create(ZEF_Progress* progress,
                                                      ZEF_HidMachineDeps deps);

// Registers the HID kind with the manager: its factory of HID machines over
// these dependencies, and the HID layout for the package check.
void ZEF_MachineHid_register(ZEF_MachineManager& manager, ZEF_HidMachineDeps deps);
