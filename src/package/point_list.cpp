/*
 * Checks a section's header against its real length, then decodes its fixed-size records one by
 * one.
 */
#include "package/point_list.h"

#include "zef_common/bytes.h"

bool ZEF_PointList_parse(std::span<const std::uint8_t> section, PointList* out) {
  using zef::bytes::le32;
  if (!out) return false;
  *out = PointList{};
  using Header = PointList::Header;
  using Record = PointList::Record;
  const std::uint64_t recordSize = le32(section, Header::kRecordSizeAt);
  const std::uint64_t count = le32(section, Header::kCountAt);
  // Both factors are 32-bit values, so the 64-bit sum cannot wrap, and a count that passes is
  // bounded by the section's size.
  if (section.size() < Header::kSize || count == 0 || recordSize < PointList::kMinRecordSize ||
      Header::kSize + count * recordSize > section.size())
    return false;

  out->records.resize(static_cast<std::size_t>(count));
  for (std::size_t i = 0; i < count; ++i) {
    const auto rec = section.subspan(Header::kSize + i * recordSize, recordSize);
    PointListRecord& r = out->records[i];
    r.word0 = le32(rec, Record::kWord0At);
    r.word1 = le32(rec, Record::kWord1At);
    // The result can be dropped: 20 bytes or more leave the 12 this form needs.
    ZEF_Point_read(rec.subspan(Record::kPointAt), &r.point, false, true);
  }
  out->stamp = ZEF_Package_stamp(le32(section, Header::kStampAt));
  out->recordSize = static_cast<std::uint32_t>(recordSize);
  return true;
}
