// A HID device's memory for a backup and a restore: the parts of
// hid_backup_plan.h read in pieces, and put back sector by sector with the
// package writer's own erase and write commands, each piece read back.
#include <algorithm>
#include <cstdio>

#include "machine/hid/hid_backup_plan.h"
#include "machine/hid/hid_commands.h"
#include "machine/hid/hid_machine.h"
#include "zef_common/log.h"

namespace {

// Reads and restores go in pieces of this size: a failure names a small
// range, and a stop asked for during a restore falls between pieces.
constexpr std::uint32_t kPiece = 0x10000;

std::string at(std::uint32_t address) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%X", address);
  return text;
}

bool blank(std::span<const std::uint8_t> bytes) {
  return std::all_of(bytes.begin(), bytes.end(), [](std::uint8_t b) { return b == 0xFF; });
}

}  // namespace

std::string ZEF_MachineHid::backupRefusal() const {
  if (!connected()) return "the device is not connected";
  if (lostWhileRead()) return "the device stopped answering while its information was read";
  return {};
}

ZEF_BackupHeader ZEF_MachineHid::backupHeader() const {
  const ZEF_HidRecords r = records();
  ZEF_BackupHeader h;
  h.kind = ZEF_BackupKind::hid;
  h.layout = r.upperLayout;
  h.model = r.info.modelCode();
  h.firmware = r.firmwareVersion;
  h.capacity = r.info.capacity();
  // A device never written names no data date.
  h.dataDate = r.noStoredInfo ? 0 : r.info.gpsStamp();
  ZEF_BackupClientId id;
  std::copy_n(r.client.bytes.begin(), id.size(), id.begin());
  h.clientId = id;
  return h;
}

std::vector<ZEF_BackupPart> ZEF_MachineHid::backupParts(bool whole,
                                                        const ZEF_DeviceInfo* planned) const {
  const ZEF_HidRecords r = records();
  ZEF_HidBackupScope scope;
  scope.device = &r.info;
  scope.upperLayout = r.upperLayout;
  scope.noStoredInfo = r.noStoredInfo;
  scope.whole = whole;
  scope.planned = planned;
  std::vector<ZEF_BackupPart> parts;
  for (const ZEF_HidMemoryPart& p : ZEF_HidBackup_parts(scope))
    parts.push_back({ZEF_BackupRegionKind::memory, p.address, p.length, p.option, p.label});
  return parts;
}

ZEF_Result<void> ZEF_MachineHid::fits(std::span<const ZEF_BackupPart> parts) const {
  const std::uint64_t capacity = info().capacity();
  std::uint64_t end = 0;
  for (const ZEF_BackupPart& p : parts) end = std::max(end, p.address + p.length);
  if (end <= capacity) return {};
  char text[96];
  std::snprintf(text, sizeof text,
                "larger than the device: it reaches 0x%llX, the device holds 0x%llX",
                static_cast<unsigned long long>(end), static_cast<unsigned long long>(capacity));
  return ZEF_Failure{text};
}

ZEF_Result<std::vector<std::uint8_t>> ZEF_MachineHid::readMemory(std::uint32_t address,
                                                                 std::uint32_t length,
                                                                 std::uint8_t option) {
  std::vector<std::uint8_t> bytes;
  try {
    bytes.resize(length);
  } catch (const std::bad_alloc&) {
    return ZEF_Failure{"no memory for " + std::to_string(length) + " bytes"};
  }
  for (std::uint32_t done = 0; done < length;) {
    const std::uint32_t n = std::min(kPiece, length - done);
    if (!readRegion(address + done, bytes.data() + done, n, option))
      return ZEF_Failure{"the device did not answer the read at " + at(address + done)};
    done += n;
  }
  return bytes;
}

ZEF_Result<std::vector<std::uint8_t>> ZEF_MachineHid::readPart(const ZEF_BackupPart& part) {
  if (part.kind != ZEF_BackupRegionKind::memory || part.length > 0xFFFFFFFFu)
    return ZEF_Failure{"a HID device has no such part"};
  return readMemory(part.address, static_cast<std::uint32_t>(part.length), part.option);
}

ZEF_Result<void> ZEF_MachineHid::restoreMemory(std::uint32_t address,
                                               std::span<const std::uint8_t> bytes,
                                               std::uint8_t option) {
  if (address % kZEF_HidSector != 0 || bytes.size() % kZEF_HidSector != 0 || bytes.empty() ||
      bytes.size() > 0xFFFFFFFFu)
    return ZEF_Failure{"not whole sectors at " + at(address)};
  const auto length = static_cast<std::uint32_t>(bytes.size());
  if (ZEF_HidDevice_erase(device_.get(), address, length) != ZEF_HID_OK)
    return ZEF_Failure{"the device did not erase " + at(address)};
  // Runs of sectors that hold anything but 0xFF go out in one write each;
  // an erased sector already holds what a blank one would be written with.
  for (std::uint32_t from = 0; from < length;) {
    const auto sector = [&](std::uint32_t offset) { return bytes.subspan(offset, kZEF_HidSector); };
    if (blank(sector(from))) {
      ZEF_Progress_advance(progress, kZEF_HidSector);
      from += kZEF_HidSector;
      continue;
    }
    std::uint32_t to = from + kZEF_HidSector;
    while (to < length && !blank(sector(to))) to += kZEF_HidSector;
    if (!writeRegion(address + from, bytes.data() + from, to - from, false, option))
      return ZEF_Failure{"the device did not take the write at " + at(address + from)};
    from = to;
  }
  std::vector<std::uint8_t> held(length);
  if (!readRegion(address, held.data(), length, option))
    return ZEF_Failure{"the device did not answer the read back at " + at(address)};
  const auto [want, got] = std::mismatch(bytes.begin(), bytes.end(), held.begin());
  if (want != bytes.end()) {
    const auto differs = address + static_cast<std::uint32_t>(want - bytes.begin());
    ZEF_LOG("restore [0x%X]: the read back differs at 0x%X", address, differs);
    return ZEF_Failure{"the device holds other bytes at " + at(differs) + " than it was sent"};
  }
  return {};
}

ZEF_Result<void> ZEF_MachineHid::restorePart(const ZEF_BackupPart& part,
                                             std::span<const std::uint8_t> bytes) {
  if (part.kind != ZEF_BackupRegionKind::memory || part.length != bytes.size())
    return ZEF_Failure{"a HID device has no such part"};
  ZEF_LOG("restore %s[0x%X][0x%X]", part.name.c_str(), part.address,
          static_cast<std::uint32_t>(bytes.size()));
  return restoreMemory(part.address, bytes, part.option);
}

ZEF_Result<void> ZEF_MachineHid::finishRestore(std::span<const ZEF_BackupPart> /*restored*/) {
  const bool read = query();
  // The device waits for the completion whatever the query found.
  (void)complete();
  if (!read) return ZEF_Failure{"the device stopped answering when its records were read again"};
  return {};
}

std::uint64_t ZEF_MachineHid::restorePiece() const { return kPiece; }
