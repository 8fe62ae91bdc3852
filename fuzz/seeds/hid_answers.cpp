// Writes a starting corpus for fuzz_hid_answers: a blank device, devices with
// their records in the upper and in the lower layout (information, APN
// record, settings block, client area, a gps stamp), old and new firmware,
// and each kind of tampering with the answers.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "common/named_parts.h"
#include "common/seed_writer.h"
#include "machine/device_records.h"
#include "machine/hid/hid_machine.h"
#include "zef_common/bytes.h"

namespace {

std::vector<std::uint8_t> device(std::uint32_t firmware, bool upper,
                                 const std::vector<std::uint8_t>& tampers) {
  ZEF_DeviceInfo info;
  info.setWord(ZEF_DeviceInfo::kModelCodeAt, 0x37315152u);  // "RQ17"
  info.setWord(ZEF_DeviceInfo::kMarkerAt, kZEF_RecordMarker);
  info.setWord(ZEF_DeviceInfo::kGpsAddrAt, 0x30000);
  info.setWord(ZEF_DeviceInfo::kGpsSizeAt, 0x1000);
  ZEF_ApnRecord apn;
  for (std::size_t i = 0; i < 5; ++i) apn.bytes[i] = static_cast<std::uint8_t>("cmnet"[i]);
  zef::bytes::setLe32(apn.bytes, ZEF_ApnRecord::kMarkerAt, kZEF_RecordMarker);
  ZEF_MainTail tail;
  tail.fill(0x5A);
  const auto sector = ZEF_MainSector_build(info, &apn, tail);
  ZEF_SettingsBlock settings;
  for (std::size_t i = ZEF_SettingsBlock::kDataAt; i < settings.bytes.size(); ++i)
    settings.bytes[i] = static_cast<std::uint8_t>(i);
  ZEF_SettingsBlock_seal(settings, 3);
  std::array<std::uint8_t, 8> client = {'T', 'O', 'L', 'V', 0, 0, 0, 0};
  std::array<std::uint8_t, 12> stamp = {0x00, 0x00, 0x03, 0x00, 0x80, 0xed, 0xc7, 0x60};

  std::vector<std::uint8_t> out = fuzz::startParts(firmware);
  fuzz::addPart(out, upper ? 0 : 1, sector);
  fuzz::addPart(out, upper ? 2 : 3, settings.bytes);
  fuzz::addPart(out, upper ? 4 : 5, client);
  fuzz::addPart(out, 6, stamp);
  if (!tampers.empty()) fuzz::addPart(out, 7, tampers);
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  fuzz::SeedWriter seeds(argc, argv, "fuzz_seeds_hid_answers");
  if (!seeds.usable()) return 2;
  seeds.put("blank", fuzz::startParts(1046));
  seeds.put("upper", device(1046, true, {}));
  seeds.put("lower-old", device(1000, false, {}));
  // Entries: report (2 bytes), action, offset, value.
  seeds.put("status-changed", device(1046, true, {1, 0, 0, 2, 3}));
  seeds.put("sum-spoiled", device(1046, true, {5, 0, 1, 23, 0}));
  seeds.put("lost", device(1046, true, {9, 0, 2, 0, 0}));
  seeds.put("short", device(1046, false, {3, 0, 3, 30, 0}));
  seeds.put("pushed-in", device(1046, true, {2, 0, 4, 0, 0xCC, 14, 0, 0, 7, 0x44}));
  return seeds.finish();
}
