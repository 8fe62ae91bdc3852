#include "package/point_list.h"

#include "zef_common/bytes.h"

bool ZEF_PointList_parse(std::span<const std::uint8_t> section, PointList* out) {
  using zef::bytes::le32;
  if (!ZEF_PointList_parseHeader(section, section.size(), out)) return false;
  using Header = PointList::Header;
  using Record = PointList::Record;
  out->records.resize(out->count);
  for (std::size_t i = 0; i < out->count; ++i) {
    const auto rec = section.subspan(Header::kSize + i * out->recordSize, out->recordSize);
    PointListRecord& r = out->records[i];
    r.word0 = le32(rec, Record::kWord0At);
    r.word1 = le32(rec, Record::kWord1At);
    ZEF_Point_read(rec.subspan(Record::kPointAt), &r.point, false, true);
  }
  return true;
}

bool ZEF_PointList_parseHeader(std::span<const std::uint8_t> head, std::uint64_t sectionSize,
                               PointList* out) {
  using zef::bytes::le32;
  if (!out) return false;
  *out = PointList{};
  using Header = PointList::Header;
  const std::uint64_t recordSize = le32(head, Header::kRecordSizeAt);
  const std::uint64_t count = le32(head, Header::kCountAt);
  if (head.size() < Header::kSize || head.size() > sectionSize || count == 0 ||
      recordSize < PointList::kMinRecordSize || Header::kSize + count * recordSize > sectionSize)
    return false;
  out->stamp = ZEF_Package_stamp(le32(head, Header::kStampAt));
  out->recordSize = static_cast<std::uint32_t>(recordSize);
  out->count = static_cast<std::uint32_t>(count);
  return true;
}
