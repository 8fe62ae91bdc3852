#include "package/builder/list_writers.h"

#include <limits>

#include "package/point_list.h"
#include "zef_common/bytes.h"

namespace {

using zef::bytes::storeLe32;

void put32(std::vector<std::uint8_t>& out, std::uint32_t v) {
  out.resize(out.size() + 4);
  storeLe32(out.data() + out.size() - 4, v);
}

void fail(std::string* error, std::string text) {
  if (error) *error = std::move(text);
}

}  // namespace

std::vector<std::uint8_t> ZEF_Builder_soundList(const std::vector<SoundItemSpec>& items,
                                                std::string* error) {
  std::uint64_t offset = SoundList::kHeaderAt + items.size() * SoundList::kItemHeaderSize;
  std::vector<std::uint8_t> out;
  put32(out, SoundList::kMarker);
  put32(out, static_cast<std::uint32_t>(items.size()));
  for (const auto& item : items) {
    out.insert(out.end(), item.name.begin(), item.name.end());
    out.insert(out.end(), item.displayName.begin(), item.displayName.end());
    out.push_back(item.kind);
    put32(out, static_cast<std::uint32_t>(offset));
    put32(out, static_cast<std::uint32_t>(item.data.size()));
    offset += item.data.size();
  }
  if (offset > std::numeric_limits<std::int32_t>::max()) {
    fail(error, "the sound list would not fit a package");
    return {};
  }
  for (const auto& item : items) out.insert(out.end(), item.data.begin(), item.data.end());
  return out;
}

std::vector<std::uint8_t> ZEF_Builder_pointList(const PointListSpec& recipe, std::string* error) {
  if (recipe.recordSize < PointList::kMinRecordSize) {
    fail(error,
         "a point list record is at least " + std::to_string(PointList::kMinRecordSize) + " bytes");
    return {};
  }
  const std::uint64_t total =
      PointList::kHeaderSize + recipe.items.size() * std::uint64_t{recipe.recordSize};
  if (total > std::numeric_limits<std::int32_t>::max()) {
    fail(error, "the point list would not fit a package");
    return {};
  }
  std::vector<std::uint8_t> out;
  out.reserve(static_cast<std::size_t>(total));
  put32(out, recipe.stamp);
  put32(out, recipe.word);
  put32(out, recipe.recordSize);
  put32(out, static_cast<std::uint32_t>(recipe.items.size()));
  const std::uint32_t pointSize = recipe.recordSize - PointList::kWordsSize;
  for (const auto& item : recipe.items) {
    put32(out, item.word0);
    put32(out, item.word1);
    const auto record =
        ZEF_PointEncoder_records(std::span(&item.point, 1), PointStoredForm::block12, pointSize);
    if (record.size() != pointSize) {
      fail(error, "a point could not be encoded");
      return {};
    }
    out.insert(out.end(), record.begin(), record.end());
  }
  return out;
}
