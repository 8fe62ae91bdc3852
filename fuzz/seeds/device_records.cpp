// Writes a starting corpus for fuzz_device_records: main settings sectors
// with and without a valid information and APN record, settings blocks of
// each version, and client blocks (blank, of a brand, all spaces).
#include <array>
#include <cstdint>
#include <string>

#include "common/seed_writer.h"
#include "machine/device_records.h"
#include "zef_common/bytes.h"

int main(int argc, char** argv) {
  fuzz::SeedWriter seeds(argc, argv, "fuzz_seeds_device_records");
  if (!seeds.usable()) return 2;

  ZEF_DeviceInfo info;
  info.setWord(ZEF_DeviceInfo::kModelCodeAt, 0x37315152u);  // "RQ17"
  info.setPlatform(ZEF_Platform::hidUpper);
  info.setWord(ZEF_DeviceInfo::kCapacityAt, 8u << 20);
  info.setWord(ZEF_DeviceInfo::kMarkerAt, kZEF_RecordMarker);
  ZEF_ApnRecord apn;
  // The text repeats through all 32 bytes with no terminator: byte 5 is 'c' again and byte 31 is
  // 'm'.
  for (std::size_t i = 0; i < 32; ++i) apn.bytes[i] = static_cast<std::uint8_t>("cmnet"[i % 5]);
  zef::bytes::setLe32(apn.bytes, ZEF_ApnRecord::kMarkerAt, kZEF_RecordMarker);
  ZEF_MainTail tail;
  tail.fill(0x5A);
  // Kept in a variable because the cut and the spoiled seeds below are both made from this sector.
  const auto both = ZEF_MainSector_build(info, &apn, tail);
  seeds.put("sector-both", both);
  seeds.put("sector-info", ZEF_MainSector_build(info, nullptr, tail));
  seeds.put("sector-first-page", std::span(both).first(ZEF_MainSector::kPageSize));
  std::array<std::uint8_t, ZEF_MainSector::kSize> wrongSum = both;
  // The change is made on a copy and after the build, so nothing recomputes a sum over the new
  // byte.
  wrongSum[10] ^= 1;
  seeds.put("sector-wrong-sum", wrongSum);

  for (const ZEF_SettingsVersion& v : kZEF_SettingsVersions) {
    ZEF_SettingsBlock block;
    // The pattern keeps the low 8 bits of i * 7, so byte 40 holds 280 - 256 = 24. It starts at
    // kDataAt, leaving the bytes before it alone.
    for (std::size_t i = ZEF_SettingsBlock::kDataAt; i < block.bytes.size(); ++i)
      block.bytes[i] = static_cast<std::uint8_t>(i * 7);
    // A markerAt of 0 means the version has no marker, and nothing is written for it. Sealing
    // comes last, once the pattern and the marker are in place.
    if (v.markerAt != 0) zef::bytes::setLe32(block.bytes, v.markerAt, kZEF_RecordMarker);
    ZEF_SettingsBlock_seal(block, v.version);
    seeds.put("settings-v" + std::to_string(v.version), block.bytes);
  }

  ZEF_ClientBlock blank = ZEF_ClientBlock_blank();
  seeds.put("client-blank", blank.bytes);
  ZEF_ClientBlock brand;
  // Only the first four bytes are set; the rest stay as the block's construction leaves them.
  for (std::size_t i = 0; i < 4; ++i) brand.bytes[i] = static_cast<std::uint8_t>("TOLV"[i]);
  seeds.put("client-brand", brand.bytes);
  ZEF_ClientBlock spaces;
  spaces.bytes.fill(' ');
  seeds.put("client-spaces", spaces.bytes);
  return seeds.finish();
}
