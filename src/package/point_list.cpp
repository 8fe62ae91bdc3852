#include "package/point_list.h"

#include "zef_common/bytes.h"

bool ZEF_PointList_parse(std::span<const std::uint8_t> section, PointList* out) {
  using zef::bytes::le32;
  if (!out) return false;
  *out = PointList{};
  const std::uint64_t recordSize = le32(section, 8);
  const std::uint64_t count = le32(section, 12);
  if (section.size() < PointList::kHeaderSize || count == 0 ||
      recordSize < PointList::kMinRecordSize ||
      PointList::kHeaderSize + count * recordSize > section.size())
    return false;

  out->records.resize(static_cast<std::size_t>(count));
  for (std::size_t i = 0; i < count; ++i) {
    const auto rec = section.subspan(PointList::kHeaderSize + i * recordSize, recordSize);
    PointListRecord& r = out->records[i];
    r.word0 = le32(rec, 0);
    r.word1 = le32(rec, 4);
    ZEF_Point_read(rec.subspan(PointList::kWordsSize), &r.point, false, true);
  }
  out->stamp = ZEF_Package_stamp(le32(section, 0));
  out->recordSize = static_cast<std::uint32_t>(recordSize);
  return true;
}
