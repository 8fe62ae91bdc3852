// Fuzzes the device records as a device hands them over: the main settings
// sector (device information and APN record behind their sums and markers),
// its two pages as the HID machine reads them, the settings block's version,
// and the client block and the device check's judgement of it. A record
// taken from a sector must survive being written back and read again.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "common/check.h"
#include "machine/device_records.h"
#include "machine/machine_manager.h"
#include "package/device_records.h"

using fuzz::check;

namespace {

void sector(std::span<const std::uint8_t> bytes) {
  const ZEF_MainSectorContent content = ZEF_MainSector_parse(bytes);
  // The pages, as read one at a time, say the same as the whole sector.
  const auto info =
      ZEF_MainSector_infoFromPage(bytes.first(std::min(bytes.size(), ZEF_MainSector::kPageSize)));
  check(info.has_value() == content.info.has_value());
  if (info) check(*info == *content.info);
  if (bytes.size() > ZEF_MainSector::kApnSumAt) {
    const auto apn = ZEF_MainSector_apnFromPage(bytes.subspan(
        ZEF_MainSector::kApnSumAt,
        std::min(bytes.size() - ZEF_MainSector::kApnSumAt, ZEF_MainSector::kPageSize)));
    check(apn.has_value() == content.apn.has_value());
  }
  if (content.info) {
    check(content.info->hasMarker());
    // Written back and read again: the same records and tail.
    const auto again =
        ZEF_MainSector_build(*content.info, content.apn ? &*content.apn : nullptr, content.tail);
    const ZEF_MainSectorContent reread = ZEF_MainSector_parse(again);
    check(reread.info && *reread.info == *content.info);
    check(reread.apn.has_value() == content.apn.has_value());
    if (content.apn) check(*reread.apn == *content.apn);
    check(reread.tail == content.tail);
  }
  if (content.apn) check(content.apn->hasMarker());
}

void settings(std::span<const std::uint8_t> bytes) {
  ZEF_SettingsBlock block;
  std::copy_n(bytes.begin(), std::min(bytes.size(), block.bytes.size()), block.bytes.begin());
  const int version = ZEF_SettingsBlock_version(block);
  check(version == -1 || (version >= 1 && version <= 5));
  // Sealed for the version found, the block still reads as that version.
  if (version > 0) {
    ZEF_SettingsBlock sealed = block;
    ZEF_SettingsBlock_seal(sealed, version);
    check(sealed == block);
  }
}

void client(std::span<const std::uint8_t> bytes) {
  ZEF_ClientBlock block;
  block.bytes.fill(0xFF);
  std::copy_n(bytes.begin(), std::min(bytes.size(), block.bytes.size()), block.bytes.begin());
  const bool blank = std::all_of(block.bytes.begin(), block.bytes.begin() + 256,
                                 [](std::uint8_t b) { return b == 0xFF; });
  check(block.isBlank() == blank);
  // No manager exists here, so a blank block is accepted without a write.
  const int verdict = ZEF_Machine_clientCheck(0, &block);
  check(verdict == 0 || verdict == 1);
  if (blank) check(verdict == 1);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> bytes(data, size);
  sector(bytes.first(std::min(size, ZEF_MainSector::kSize)));
  settings(bytes);
  client(bytes);
  const ZEF_DeviceInfo info = ZEF_DeviceInfo_fromBytes(bytes);
  const ZEF_ApnRecord apn = ZEF_ApnRecord_fromBytes(bytes);
  check(
      std::equal(info.bytes.begin(), info.bytes.begin() + std::min(size, info.bytes.size()), data));
  check(std::equal(apn.bytes.begin(), apn.bytes.begin() + std::min(size, apn.bytes.size()), data));
  (void)info.modelText();
  return 0;
}
