// Fuzzes the dashcam's "info.bin" reader: any bytes, over a record whose
// every byte is set, must give the marker's verdict, take exactly the whole
// values the bytes hold (at most ten) into their fields and change nothing
// else but the platform byte.
#include <cstddef>
#include <cstdint>
#include <span>

#include "common/check.h"
#include "machine/ait/ait_info.h"
#include "zef_common/bytes.h"

using fuzz::check;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> bytes(data, size);
  ZEF_DeviceInfo before;
  for (std::size_t i = 0; i < ZEF_DeviceInfo::kSize; ++i) {
    before.bytes[i] = static_cast<std::uint8_t>(0xA5 ^ i);
  }
  ZEF_DeviceInfo info = before;
  const bool read = ZEF_Ait_parseInfo(bytes, info);
  const bool marked = size >= 4 && zef::bytes::loadLe32(data) == kZEF_RecordMarker;
  check(read == marked);
  check(info.platform() == ZEF_Platform::dashcam);

  ZEF_DeviceInfo expected = before;
  expected.setPlatform(ZEF_Platform::dashcam);
  if (marked) {
    for (const ZEF_AitInfoField& field : kZEF_AitInfoFields) {
      if (size >= field.fileAt + 4) {
        expected.setWord(field.infoAt, zef::bytes::loadLe32(data + field.fileAt));
      }
    }
  }
  check(info == expected);
  return 0;
}
