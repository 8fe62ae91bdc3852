/*
 * Fills the device information from a dashcam's info record: the file reader fetches at most the
 * record's 44 bytes, and the parser checks the marker before it copies values across by the field
 * table.
 */
#include "machine/ait/ait_info.h"

#include <optional>
#include <vector>

#include "zef_common/bytes.h"
#include "zef_common/nolink_file.h"

bool ZEF_Ait_parseInfo(std::span<const std::uint8_t> bytes, ZEF_DeviceInfo& info) {
  info.setPlatform(ZEF_Platform::dashcam);
  if (bytes.size() < ZEF_AitInfoRecord::kMarkerAt + 4 ||
      zef::bytes::loadLe32(bytes.data() + ZEF_AitInfoRecord::kMarkerAt) != kZEF_RecordMarker) {
    return false;
  }
  for (const ZEF_AitInfoField& field : kZEF_AitInfoFields) {
    // The table is in file order, so the first value that does not fit ends the copy: 20 bytes
    // give the values at 4 to 16.
    if (bytes.size() < field.fileAt + 4) break;
    info.setWord(field.infoAt, zef::bytes::loadLe32(bytes.data() + field.fileAt));
  }
  return true;
}

bool ZEF_Ait_readInfoFile(const std::filesystem::path& file, ZEF_DeviceInfo& info,
                          std::string* why) {
  info.setPlatform(ZEF_Platform::dashcam);
  if (why != nullptr) why->clear();
  ZEF_NoLinkError problem = ZEF_NoLinkError::none;
  const std::optional<std::vector<std::uint8_t>> head =
      ZEF_NoLink_readHead(file, ZEF_AitInfoRecord::kSize, &problem);
  if (!head) {
    if (why != nullptr) *why = ZEF_NoLink_describe(problem, file);
    return false;
  }
  return ZEF_Ait_parseInfo(*head, info);
}
