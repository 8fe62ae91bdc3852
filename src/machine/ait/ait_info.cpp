/*
 * Fills the device information from a dashcam's info record: the file reader loads the first bytes
 * and the parser checks the marker, then copies values by the field table.
 */
#include "machine/ait/ait_info.h"

#include <vector>

#include "zef_common/bytes.h"
#include "zef_common/stream.h"

bool ZEF_Ait_parseInfo(std::span<const std::uint8_t> bytes, ZEF_DeviceInfo& info) {
  info.setPlatform(ZEF_Platform::dashcam);
  if (bytes.size() < ZEF_AitInfoRecord::kMarkerAt + 4 ||
      zef::bytes::loadLe32(bytes.data() + ZEF_AitInfoRecord::kMarkerAt) != kZEF_RecordMarker) {
    return false;
  }
  for (const ZEF_AitInfoField& field : kZEF_AitInfoFields) {
    // Stopping here relies on the table's ascending offsets: 30 bytes still give the value at 24,
    // but not the one at 28.
    if (bytes.size() < field.fileAt + 4) break;
    info.setWord(field.infoAt, zef::bytes::loadLe32(bytes.data() + field.fileAt));
  }
  return true;
}

bool ZEF_Ait_readInfoFile(const std::filesystem::path& file, ZEF_DeviceInfo& info) {
  info.setPlatform(ZEF_Platform::dashcam);
  ZEF_StreamPtr stream(ZEF_Stream_openFile(file, ZEF_STREAM_READ));
  if (!stream || !stream->handle) return false;
  std::vector<std::uint8_t> head(ZEF_AitInfoRecord::kSize);
  const std::int32_t got =
      ZEF_Stream_read(stream.get(), head.data(), static_cast<std::int32_t>(head.size()));
  // A failed read leaves no bytes, which the parser rejects.
  head.resize(got > 0 ? static_cast<std::size_t>(got) : 0);
  return ZEF_Ait_parseInfo(head, info);
}
