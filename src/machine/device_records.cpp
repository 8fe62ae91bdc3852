/*
 * Packs and checks the fixed-layout records a device keeps, working on plain bytes with no device
 * access and no shared state. The version of a settings block is found by testing which checksum
 * length fits, and the same table tells how many bytes to sum when a block is sealed. The main
 * sector is built whole and parsed back page by page; a record that fails its size, marker or sum
 * test comes back absent instead of half filled.
 */
#include "machine/device_records.h"

#include <algorithm>

#include "zef_common/bytes.h"
#include "zef_common/mem.h"

namespace {

// The callers keep at + n within b, since subspan does no bounds check of its own: the longest run
// in the version table ends at 4 + 170 = 174 of 256 bytes.
std::uint32_t sumOf(std::span<const std::uint8_t> b, std::size_t at, std::size_t n) {
  return ZEF_Mem_byteSum(b.subspan(at, n));
}

}  // namespace

int ZEF_SettingsBlock_version(const ZEF_SettingsBlock& block) {
  std::span<const std::uint8_t> b = block.bytes;
  const std::uint32_t stored = zef::bytes::le32(b, ZEF_SettingsBlock::kChecksumAt);
  for (const ZEF_SettingsVersion& v : kZEF_SettingsVersions) {
    if (sumOf(b, ZEF_SettingsBlock::kDataAt, v.summed) != stored) continue;
    // A required marker is the last four of the summed bytes: version 5 sums bytes 4 to 114 and
    // has its marker at 111 to 114. Where it is missing, a fitting sum is not enough and the next
    // row is tried.
    if (v.markerAt != 0 && zef::bytes::le32(b, v.markerAt) != kZEF_RecordMarker) continue;
    return v.version;
  }
  return -1;
}

std::size_t ZEF_SettingsBlock_summedBytes(int version) {
  for (const ZEF_SettingsVersion& v : kZEF_SettingsVersions) {
    if (v.version == version) return v.summed;
  }
  return kZEF_SettingsVersions.back().summed;
}

void ZEF_SettingsBlock_seal(ZEF_SettingsBlock& block, int version) {
  // A block sealed as version 1 also fits version 2 when its next 48 data bytes add nothing to the
  // sum, and version 2 is tried first.
  const std::uint32_t sum =
      sumOf(block.bytes, ZEF_SettingsBlock::kDataAt, ZEF_SettingsBlock_summedBytes(version));
  zef::bytes::setLe32(block.bytes, ZEF_SettingsBlock::kChecksumAt, sum);
}

bool ZEF_ClientBlock::isBlank() const {
  return std::all_of(bytes.begin(), bytes.begin() + kClientIdSize,
                     [](std::uint8_t c) { return c == 0xFF; });
}

ZEF_ClientBlock ZEF_ClientBlock_blank() {
  ZEF_ClientBlock block;
  block.bytes.fill(0xFF);
  return block;
}

std::array<std::uint8_t, ZEF_MainSector::kSize> ZEF_MainSector_build(const ZEF_DeviceInfo& info,
                                                                     const ZEF_ApnRecord* apn,
                                                                     const ZEF_MainTail& tail) {
  std::array<std::uint8_t, ZEF_MainSector::kSize> sector;
  sector.fill(0xFF);
  std::span<std::uint8_t> s = sector;
  zef::bytes::setLe32(s, ZEF_MainSector::kInfoSumAt, ZEF_Mem_byteSum(info.bytes));
  std::copy(info.bytes.begin(), info.bytes.end(), sector.begin() + ZEF_MainSector::kInfoAt);
  if (apn != nullptr && apn->hasMarker()) {
    zef::bytes::setLe32(s, ZEF_MainSector::kApnSumAt, ZEF_Mem_byteSum(apn->bytes));
    std::copy(apn->bytes.begin(), apn->bytes.end(), sector.begin() + ZEF_MainSector::kApnAt);
  }
  std::copy(tail.begin(), tail.end(), sector.begin() + ZEF_MainSector::kTailAt);
  return sector;
}

std::optional<ZEF_DeviceInfo> ZEF_MainSector_infoFromPage(std::span<const std::uint8_t> page) {
  constexpr std::size_t at = ZEF_MainSector::kInfoAt;
  if (!zef::bytes::fits(page.size(), at, ZEF_DeviceInfo::kSize)) return std::nullopt;
  ZEF_DeviceInfo info = ZEF_DeviceInfo_fromBytes(page.subspan(at, ZEF_DeviceInfo::kSize));
  if (!info.hasMarker()) return std::nullopt;
  if (ZEF_Mem_byteSum(info.bytes) != zef::bytes::le32(page, ZEF_MainSector::kInfoSumAt)) {
    return std::nullopt;
  }
  return info;
}

std::optional<ZEF_ApnRecord> ZEF_MainSector_apnFromPage(std::span<const std::uint8_t> page) {
  // Offsets here count from the start of the APN page, not of the sector: 260 - 256 = 4, with the
  // sum at 0.
  constexpr std::size_t at = ZEF_MainSector::kApnAt - ZEF_MainSector::kApnSumAt;
  if (!zef::bytes::fits(page.size(), at, ZEF_ApnRecord::kSize)) return std::nullopt;
  ZEF_ApnRecord apn = ZEF_ApnRecord_fromBytes(page.subspan(at, ZEF_ApnRecord::kSize));
  if (!apn.hasMarker()) return std::nullopt;
  if (ZEF_Mem_byteSum(apn.bytes) != zef::bytes::le32(page, 0)) return std::nullopt;
  return apn;
}

ZEF_MainSectorContent ZEF_MainSector_parse(std::span<const std::uint8_t> sector) {
  ZEF_MainSectorContent content;
  content.tail.fill(0xFF);
  content.info = ZEF_MainSector_infoFromPage(sector);
  if (sector.size() > ZEF_MainSector::kApnSumAt) {
    content.apn = ZEF_MainSector_apnFromPage(sector.subspan(ZEF_MainSector::kApnSumAt));
  }
  if (sector.size() > ZEF_MainSector::kTailAt) {
    auto tail = sector.subspan(ZEF_MainSector::kTailAt);
    // Of a 600-byte input, 600 - 512 = 88 bytes are copied and the other 424 tail bytes keep the
    // 0xFF set above.
    std::copy_n(tail.begin(), std::min(tail.size(), content.tail.size()), content.tail.begin());
  }
  return content;
}
