/*
 * Reads and writes 32-bit little-endian words at byte offsets in fixed-size records, and fills
 * such records from spans of other lengths.
 */
#include "package/device_records.h"

#include <algorithm>
#include <cstring>

#include "zef_common/bytes.h"

std::uint32_t ZEF_DeviceInfo::word(std::size_t at) const { return zef::bytes::le32(bytes, at); }

void ZEF_DeviceInfo::setWord(std::size_t at, std::uint32_t value) {
  zef::bytes::setLe32(bytes, at, value);
}

std::string ZEF_DeviceInfo::modelText() const {
  const char* p = reinterpret_cast<const char*>(bytes.data() + kModelCodeAt);
  // Four characters such as RQ17 leave no room for a terminator, hence the limit.
  return std::string(p, strnlen(p, 4));
}

bool ZEF_ApnRecord::hasMarker() const {
  return zef::bytes::le32(bytes, kMarkerAt) == kZEF_RecordMarker;
}

ZEF_DeviceInfo ZEF_DeviceInfo_fromBytes(std::span<const std::uint8_t> data) {
  ZEF_DeviceInfo info;
  // 300 bytes fill all 231 and lose the rest; 100 bytes leave 131 zeros.
  std::copy_n(data.begin(), std::min(data.size(), info.bytes.size()), info.bytes.begin());
  return info;
}

ZEF_ApnRecord ZEF_ApnRecord_fromBytes(std::span<const std::uint8_t> data) {
  ZEF_ApnRecord apn;
  std::copy_n(data.begin(), std::min(data.size(), apn.bytes.size()), apn.bytes.begin());
  return apn;
}
