// The memory a backup of a HID device reads: what an update would overwrite
// (the fixed area from the boot code to the data area, and the data area up
// to where the device's layout, and the layout of the package about to be
// written when there is one, places data), or the whole memory. Each part is
// on whole 4 KiB sectors, inside the capacity, with the transfer option the
// package writer uses there.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "package/device_records.h"

struct ZEF_HidMemoryPart {
  std::uint32_t address = 0;
  std::uint32_t length = 0;
  std::uint8_t option = 0;
  // "boot", "program", "records" (settings block, main settings sector,
  // client id) or "data".
  std::string label;
  bool operator==(const ZEF_HidMemoryPart&) const = default;
};

struct ZEF_HidBackupScope {
  // The device's records as its query read them (capacity included).
  const ZEF_DeviceInfo* device = nullptr;
  bool upperLayout = false;
  // No stored information: the device's layout says nothing, so the whole
  // data area is read.
  bool noStoredInfo = false;
  bool whole = false;
  // The plan's copy of the information of a package about to be written.
  const ZEF_DeviceInfo* planned = nullptr;
};

// In address order; empty when the device reports no capacity.
std::vector<ZEF_HidMemoryPart> ZEF_HidBackup_parts(const ZEF_HidBackupScope& scope);
