// What a kind of machine reads back of its device for a backup and puts
// back in a restore: a HID device's memory by regions, a file-mode disk
// device's data files. The kind says which parts an update would overwrite,
// reads each whole and writes one back with its writer's own commands,
// reading it back to compare; the backup and restore tasks (app/) hold the
// device, count the progress and decide where a stop may fall.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "machine/backup_file.h"
#include "package/device_records.h"
#include "zef_common/result.h"

// One part of a device: a memory region (address, length, transfer option)
// or a file of the drive's root (name, its length when it was listed).
struct ZEF_BackupPart {
  ZEF_BackupRegionKind kind = ZEF_BackupRegionKind::memory;
  std::uint32_t address = 0;
  std::uint64_t length = 0;
  std::uint8_t option = 0;
  std::string name;  // a file's name; a memory region's label
  bool operator==(const ZEF_BackupPart&) const = default;
};

namespace zef::machine {

class DeviceBackup {
 public:
  virtual ~DeviceBackup() = default;
  // Why this device has nothing to read back now (a disk device in command
  // mode); empty when it has.
  virtual std::string backupRefusal() const = 0;
  // The header's fields of the device: kind, layout, model, firmware,
  // capacity, data date and client id (the task adds the time and the package).
  virtual ZEF_BackupHeader backupHeader() const = 0;
  // What an update would overwrite (with `planned`, the plan's copy of the
  // information of a package about to be written, where that one writes
  // too), or with `whole` all of the device.
  virtual std::vector<ZEF_BackupPart> backupParts(bool whole,
                                                  const ZEF_DeviceInfo* planned) const = 0;
  // Whether parts of these lengths (a backup's regions) fit the device: a
  // HID device's capacity, a drive's room; why not.
  virtual ZEF_Result<void> fits(std::span<const ZEF_BackupPart> parts) const = 0;
  // One part read whole; each byte advances the machine's progress sink once.
  virtual ZEF_Result<std::vector<std::uint8_t>> readPart(const ZEF_BackupPart& part) = 0;
  // One part (a HID part: whole 4 KiB sectors) put back and read back to
  // compare; each byte advances the progress sink twice (written, read back).
  virtual ZEF_Result<void> restorePart(const ZEF_BackupPart& part,
                                       std::span<const std::uint8_t> bytes) = 0;
  // After the last part: what the backup did not hold and an update leaves
  // (a data file) goes, the device's records are read again and the device
  // told the write is complete.
  virtual ZEF_Result<void> finishRestore(std::span<const ZEF_BackupPart> restored) = 0;
  // The largest piece restorePart takes at once (a stop falls between pieces).
  virtual std::uint64_t restorePiece() const = 0;
};

}  // namespace zef::machine
