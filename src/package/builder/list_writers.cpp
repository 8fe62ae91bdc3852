/*
 * Builds the sound list and point list sections as byte vectors. The sound list is written in two
 * passes, item headers first and data second, so data offsets are worked out before any data is
 * appended. The point list uses one pass, since each record carries its own point after two words.
 * Either one returns an empty vector when it would pass the signed 32-bit maximum.
 */
#include "package/builder/list_writers.h"

#include <limits>

#include "package/point_list.h"
#include "package/stored_header.h"

namespace {

void fail(std::string* error, std::string text) {
  if (error) *error = std::move(text);
}

}  // namespace

std::vector<std::uint8_t> ZEF_Builder_soundList(const std::vector<SoundItemSpec>& items,
                                                std::string* error) {
  using Header = SoundList::Header;
  using ItemHeader = SoundList::ItemHeader;
  // Data begins after the main header and all the item headers, counted from the start of the
  // section. With two items of 5 and 7 bytes, the second item's offset is 5 more than the first's.
  std::uint64_t offset = Header::kSize + items.size() * ItemHeader::kSize;
  std::vector<std::uint8_t> out;
  StoredHeader<Header::kSize>()
      .word(Header::kMarkerAt, SoundList::kMarker)
      .word(Header::kCountAt, static_cast<std::uint32_t>(items.size()))
      .appendTo(out);
  for (const auto& item : items) {
    StoredHeader<ItemHeader::kSize>()
        .field(ItemHeader::kNameAt, item.name)
        .field(ItemHeader::kDisplayNameAt, item.displayName)
        .byte(ItemHeader::kKindAt, item.kind)
        .word(ItemHeader::kDataOffsetAt, static_cast<std::uint32_t>(offset))
        .word(ItemHeader::kDataSizeAt, static_cast<std::uint32_t>(item.data.size()))
        .appendTo(out);
    offset += item.data.size();
  }
  // Tested on the 64-bit running offset, so headers whose offsets were cut by the casts above are
  // thrown away and not returned.
  if (offset > std::numeric_limits<std::int32_t>::max()) {
    fail(error, "the sound list would not fit a package");
    return {};
  }
  // Must follow the same item order as the header pass, or the stored offsets would point at other
  // items' data.
  for (const auto& item : items) out.insert(out.end(), item.data.begin(), item.data.end());
  return out;
}

std::vector<std::uint8_t> ZEF_Builder_pointList(const PointListSpec& recipe, std::string* error) {
  if (recipe.recordSize < PointList::kMinRecordSize) {
    fail(error,
         "a point list record is at least " + std::to_string(PointList::kMinRecordSize) + " bytes");
    return {};
  }
  using Header = PointList::Header;
  using Record = PointList::Record;
  // The record size is widened before multiplying, and the total is checked before memory is
  // reserved for it.
  const std::uint64_t total =
      Header::kSize + recipe.items.size() * std::uint64_t{recipe.recordSize};
  if (total > std::numeric_limits<std::int32_t>::max()) {
    fail(error, "the point list would not fit a package");
    return {};
  }
  std::vector<std::uint8_t> out;
  out.reserve(static_cast<std::size_t>(total));
  StoredHeader<Header::kSize>()
      .word(Header::kStampAt, recipe.stamp)
      .word(Header::kWordAt, recipe.word)
      .word(Header::kRecordSizeAt, recipe.recordSize)
      .word(Header::kCountAt, static_cast<std::uint32_t>(recipe.items.size()))
      .appendTo(out);
  // What remains of a record after its two words: the default size of 20 leaves 12 bytes for the
  // point.
  const std::uint32_t pointSize = recipe.recordSize - Record::kPointAt;
  for (const auto& item : recipe.items) {
    StoredHeader<Record::kPointAt>()
        .word(Record::kWord0At, item.word0)
        .word(Record::kWord1At, item.word1)
        .appendTo(out);
    // Points are encoded one at a time because each must follow its own item's words.
    const auto record =
        ZEF_PointEncoder_records(std::span(&item.point, 1), PointStoredForm::block12, pointSize);
    // A result of another length would shift the records after it away from multiples of the
    // record size, so the whole list is refused.
    if (record.size() != pointSize) {
      fail(error, "a point could not be encoded");
      return {};
    }
    out.insert(out.end(), record.begin(), record.end());
  }
  return out;
}
