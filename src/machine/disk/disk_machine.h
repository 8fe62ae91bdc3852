// The disk machine: a device that shows up as a USB drive and is read and
// written only through files in the drive's root. Command-mode firmware
// (no "upbuf.dat" on the drive) presents its memory sectors as files and
// takes every write as command frames in "temp.bin"; file-mode firmware
// keeps each kind of data as a plain file that is replaced whole. The
// machine reads the device's records, writes the main sector, the client
// block and the settings, and writes a package; firmware goes to the flash
// driver it is given (the Jieli tool driver). The machine's records and their
// lock live in disk_machine.cpp alone; the writes (disk_writer.h) and the
// package writer change them only through its setters.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <vector>

#include "machine/device_backup.h"
#include "machine/device_records.h"
#include "machine/disk/disk_protocol.h"
#include "machine/disk/drive_backend.h"
#include "machine/machine.h"
#include "machine/progress.h"
#include "package/device_records.h"
#include "package/update_plan.h"

struct ZEF_MachineManager;
class ZEF_Clock;
struct ZEF_Stream;
class ZEF_MachineDisk;

inline constexpr std::uint32_t kZEF_DiskDefaultCapacity = 0x1000000;
// "temp.bin" is closed and made anew after this many data bytes.
inline constexpr std::size_t kZEF_DiskCommandFileSpan = 20480;
// Files are written in pieces of this size.
inline constexpr std::size_t kZEF_DiskFilePiece = 512;

// Results of ZEF_MachineDisk_writeKpx besides 0 and the flash driver's.
enum ZEF_DiskWriteResult : int {
  ZEF_DISK_WRITE_OK = 0,
  ZEF_DISK_WRITE_MAIN_FAILED = 16,
  ZEF_DISK_WRITE_GPS_BLOCK = -7,
  ZEF_DISK_WRITE_COPY_OR_DISPLAY_BLOCK = -6,
  ZEF_DISK_WRITE_RADAR_MUTE_BLOCK = -5,
  ZEF_DISK_WRITE_VOICE_BLOCK = -4,
  ZEF_DISK_WRITE_NO_MEMORY = -3,
  ZEF_DISK_WRITE_DATA_FILE = -2,
  ZEF_DISK_WRITE_COPY_OR_DISPLAY_FILE = -1,
  // File mode: the root is not a detected disk device drive, so nothing on
  // it was deleted or written.
  ZEF_DISK_WRITE_NOT_A_DEVICE_DRIVE = -8,
  // File mode, verified: "upbuf.dat" or "set.dat" did not go out or does not
  // read back as written (an unverified write goes on without them).
  ZEF_DISK_WRITE_SETTINGS_FILE = -9,
};
// Flashes firmware (the plain program bytes) into the machine's device;
// gives the flash result, and the path of the tool's log in *logPath.
using ZEF_DiskFlashDriver =
    std::function<int(ZEF_MachineDisk* machine, std::span<const std::uint8_t> bundle,
                      const ZEF_UpdatePlan& plan, std::filesystem::path* logPath)>;

struct ZEF_DiskMachineDeps {
  std::shared_ptr<DriveBackend> backend;
  // Where the staged "set.dat" and "upbuf.dat" go; empty: the temporary folder.
  std::filesystem::path stagingFolder;
  // Empty: the Jieli flash driver (jieli_driver.h).
  ZEF_DiskFlashDriver flash;
  // The re-check waits this long for the drive to settle, on this clock
  // (null: the steady clock).
  int recheckDelayMs = 500;
  ZEF_Clock* clock = nullptr;
};

// What the machine knows of its device, read and replaced as a whole so that
// a reader never sees half a query.
struct ZEF_DiskRecords {
  bool commandMode = false;
  ZEF_DeviceInfo info;
  ZEF_ApnRecord apn;
  // The first 256 bytes of the client-id sector, and the 256 the device keeps after them.
  std::array<std::uint8_t, kZEF_DiskClientSize> client{};
  std::array<std::uint8_t, kZEF_DiskClientSize> clientTail{};
  ZEF_SettingsBlock settingsPage;
  ZEF_MainTail mainTail{};
};

class ZEF_MachineDisk final : public zef::machine::Machine, public zef::machine::DeviceBackup {
 public:
  ZEF_MachineDisk(ZEF_Progress* progress, ZEF_DiskMachineDeps deps);

  // Machine
  ZEF_MachineKind kind() const override { return ZEF_MACHINE_DISK; }
  // Always succeeds once the root is stored.
  bool open(const ZEF_MachinePlace& place) override { return open(place.drive, place.diskCode); }
  // The drive's files again, with the disk code of the open.
  bool reread() override { return query(openedCode_.load()); }
  bool connected() const override { return connectedState.load() != 0; }
  void close() override { setConnected(0); }
  // While the Jieli tool flashes the device: connected without looking.
  // Otherwise waits a little, then: the drive is still identified as this
  // kind and its settings file opens.
  bool recheck(const ZEF_ExchangeHold& hold) override;
  // The lock named after the drive.
  ZEF_DeviceLockTarget lockTargetFor(const ZEF_MachinePlace& place) const override;
  ZEF_DeviceInfo info() const override;
  ZEF_ApnRecord apn() const override;
  ZEF_Platform platform() const override { return ZEF_Platform::disk; }
  // The client field the device check reads (first 256 bytes of the client-id sector).
  std::optional<ZEF_ClientBlock> client() const override;
  // Only command-mode firmware keeps a client-id sector ("apn.dat").
  bool hasClientArea() const override { return commandMode(); }
  // Command mode only: the brand's client block at the client-id address, then apply.
  bool writeClientId() override;
  // Version 5; the APN record where the device keeps one.
  std::optional<ZEF_MachineSettings> readSettings() const override;
  // The settings page (its sum made anew) into the device's settings record.
  bool writeSettings(const ZEF_SettingsBlock& page) override {
    return writeSettings(page, nullptr);
  }
  // The same with a package write's options: in file mode "set.dat" is read
  // back when they ask for it, and a failure is named in them.
  bool writeSettings(const ZEF_SettingsBlock& page, const ZEF_WriteOptions* options);
  // "set.dat" as the medium holds it, against the page last stored.
  bool verifySettings(ZEF_WriteFailure* failure) override;
  // Command mode only: the main sector with the machine's own information.
  bool writeApn(const ZEF_ApnRecord& apn) override;
  // The apply command: the device takes what was written into its settings.
  bool finishSettings() override { return apply(); }
  int writePackage(const ZEF_UpdatePlan& plan, const Package& package,
                   const ZEF_WriteOptions& options) override;
  std::vector<ZEF_MachineFact> ownFacts() const override;
  zef::machine::DeviceBackup* deviceBackup() override { return this; }

  // DeviceBackup (disk_backup.cpp): a file-mode device's data files
  // (disk_backup_plan.h), each put back whole with the writer's file write
  // and read back; command mode has nothing to read back.
  std::string backupRefusal() const override;
  ZEF_BackupHeader backupHeader() const override;
  std::vector<ZEF_BackupPart> backupParts(bool whole, const ZEF_DeviceInfo* planned) const override;
  ZEF_Result<void> fits(std::span<const ZEF_BackupPart> parts) const override;
  ZEF_Result<std::vector<std::uint8_t>> readPart(const ZEF_BackupPart& part) override;
  ZEF_Result<void> restorePart(const ZEF_BackupPart& part,
                               std::span<const std::uint8_t> bytes) override;
  // The data files an update leaves that the backup did not hold are
  // removed, then the drive is read again.
  ZEF_Result<void> finishRestore(std::span<const ZEF_BackupPart> restored) override;
  std::uint64_t restorePiece() const override;

  // Stores the root, marks the machine connected and reads the device.
  // Always true (a device that cannot be read leaves its records cleared).
  bool open(const std::filesystem::path& root, std::uint32_t diskCode);
  // Re-reads the device's files; false when the machine is not connected.
  bool query(std::uint32_t diskCode);
  // 0 not connected, 1 connected, -1 connected while the Jieli tool flashes it.
  int connectionState() const { return connectedState.load(); }
  void setConnected(int state) { connectedState.store(state); }
  bool toolRunning() const { return toolRunningFlag.load(); }
  void setToolRunning(bool running) { toolRunningFlag.store(running); }
  // Waits a little, then: the drive is still identified as this kind and
  // its settings file opens.
  bool stillPresent();

  // The writes (disk_writer.cpp). Command mode only: the main sector with
  // the given information (none: the machine's own), the APN record when
  // given and marked, and the kept tail, at the main settings address; a
  // frame file that did not reach the drive is told in the options' failure.
  bool writeMain(const ZEF_DeviceInfo* info, const ZEF_ApnRecord* apn,
                 const ZEF_WriteOptions* options = nullptr);
  // The apply command.
  bool apply();
  // One command frame with the given payload, alone in a new "temp.bin".
  bool sendCommand(std::uint8_t command, std::span<const std::uint8_t> payload);
  // File mode: the bytes into the staged "upbuf.dat", then copied to the drive.
  bool putUpbuf(std::span<const std::uint8_t> bytes);
  // Command mode: a block at a device address through "temp.bin". The bytes
  // go as given; the scrambled flag does not change what is sent.
  bool writeBlock(std::uint32_t address, std::span<const std::uint8_t> data, bool scrambled);
  // A file on the drive, descrambled first when the flag is set.
  bool writeFile(std::span<const std::uint8_t> data, const std::filesystem::path& path,
                 bool scrambled);
  // One frame into an open "temp.bin": payload bytes sent, 0 when the write failed.
  std::size_t sendFrame(std::uint8_t command, std::span<const std::uint8_t> payload,
                        ZEF_Stream* stream, std::uint8_t* accumulator);

  std::filesystem::path root() const;
  void setRoot(std::filesystem::path root);
  // A copy of all the records, and their replacement at once (a query).
  ZEF_DiskRecords records() const;
  void setRecords(const ZEF_DiskRecords& records);
  // The settings page alone, as a settings write leaves it.
  void setSettingsPage(const ZEF_SettingsBlock& page);
  ZEF_SettingsBlock settings() const;
  bool commandMode() const;
  std::array<std::uint8_t, kZEF_DiskClientSize> clientTail() const;
  ZEF_MainTail mainTail() const;
  const ZEF_DiskMachineDeps& deps() const { return deps_; }
  std::filesystem::path stagingFolder() const;

  ZEF_Progress* const progress;

 private:
  std::atomic<int> connectedState{0};
  std::atomic<bool> toolRunningFlag{false};
  std::atomic<std::uint32_t> openedCode_{0};
  const ZEF_DiskMachineDeps deps_;

  // Read by the window thread while a worker re-reads or writes them; taken
  // only in the accessors above.
  mutable std::mutex lock_;
  std::filesystem::path root_;
  ZEF_DiskRecords records_;
};

// 0 on success, else a ZEF_DiskWriteResult or the flash driver's result.
// With options.verify a file-mode device's files ("upbuf.dat", "set.dat" and
// the data files) are read back from the drive and compared; a difference
// fails that file's step.
[[nodiscard]] int ZEF_MachineDisk_writeKpx(ZEF_MachineDisk* machine, const ZEF_UpdatePlan& plan,
                                           const ZEF_WriteOptions& options = {});
// File mode: deletes everything below the root, never following a link out
// of it. Refused (0, nothing deleted) unless the root is one the backend
// detects as a disk device drive.
[[nodiscard]] int ZEF_MachineDisk_wipeDrive(ZEF_MachineDisk* machine);

// Registers the disk kind with the manager: its factory of disk machines over
// these dependencies, and the disk layout for the package check.
void ZEF_MachineDisk_register(ZEF_MachineManager& manager, ZEF_DiskMachineDeps deps);
