// The header of a backup of a HID device "RQ17" of the brand TOLV (upper
// layout, firmware 1046, 8 MiB, data date 2021-06-15) that the tests of the
// backup file, its store and inspect start from.
#pragma once

#include "machine/backup_file.h"

namespace testsupport {

inline ZEF_BackupClientId brandClientId(const char (&brand)[5] = "TOLV") {
  ZEF_BackupClientId id;
  id.fill(0xFF);
  for (int i = 0; i < 4; ++i) id[i] = static_cast<std::uint8_t>(brand[i]);
  return id;
}

inline ZEF_BackupHeader sampleHidHeader(std::uint64_t createdAt = 1704164645) {
  ZEF_BackupHeader h;
  h.kind = ZEF_BackupKind::hid;
  h.layout = true;
  h.model = 0x37315152;  // "RQ17"
  h.firmware = 1046;
  h.capacity = 0x800000;
  h.dataDate = 1623715200;  // 2021-06-15
  h.createdAt = createdAt;  // 2024-01-02 03:04:05 UTC by default
  h.clientId = brandClientId();
  return h;
}

}  // namespace testsupport
