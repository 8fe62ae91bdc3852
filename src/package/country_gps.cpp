/*
 * Turns a section's bytes into entries whose record spans point into those same bytes. The spans
 * are set first and the buffer is moved into the result last, so moving a buffer must leave its
 * bytes at the same address. Copying a result gives it a second buffer, so the copy constructor
 * shifts each span over to it.
 */
#include "package/country_gps.h"

#include <cstring>

#include "package/point_record.h"
#include "package/sound_list.h"
#include "zef_common/bytes.h"

std::string_view CountryEntry::nameText() const { return ZEF_Package_fieldText(name); }
std::string_view CountryEntry::displayNameText() const {
  return ZEF_Package_fieldText(displayName);
}

namespace {

bool parseInto(std::span<const std::uint8_t> section, CountryGps* out) {
  using zef::bytes::le32;
  using Header = CountryGps::Header;
  using EntryHeader = CountryGps::EntryHeader;
  const std::uint64_t recordSize = le32(section, Header::kRecordSizeAt);
  const std::uint64_t count = le32(section, Header::kCountAt);
  if (section.size() < Header::kSize || count == 0 || recordSize < kPointBaseLong) return false;
  std::uint64_t position = Header::kSize;
  // Checked before the resize, so a huge count is refused instead of allocated. Two entries need
  // 12 + 2 * 208 = 428 bytes, which is also where the first record then starts.
  if (position + count * EntryHeader::kSize > section.size()) return false;
  out->entries.resize(static_cast<std::size_t>(count));
  for (CountryEntry& e : out->entries) {
    const auto h = section.subspan(static_cast<std::size_t>(position), EntryHeader::kSize);
    std::memcpy(e.name.data(), h.data() + EntryHeader::kNameAt, CountryEntry::kNameSize);
    std::memcpy(e.displayName.data(), h.data() + EntryHeader::kDisplayNameAt,
                CountryEntry::kNameSize);
    e.recordCount = le32(h, EntryHeader::kRecordCountAt);
    e.code = le32(h, EntryHeader::kCodeAt);
    position += EntryHeader::kSize;
  }
  // A second pass is needed because the records begin only after the last entry header. An entry
  // without records keeps an empty span and takes no bytes.
  for (CountryEntry& e : out->entries) {
    if (e.recordCount == 0) continue;
    const std::uint64_t bytes = e.recordCount * recordSize;
    if (position + bytes > section.size()) return false;
    e.records =
        section.subspan(static_cast<std::size_t>(position), static_cast<std::size_t>(bytes));
    position += bytes;
  }
  out->stamp = ZEF_Package_stamp(le32(section, Header::kStampAt));
  out->recordSize = static_cast<std::uint32_t>(recordSize);
  return true;
}

}  // namespace

CountryGps::CountryGps(const CountryGps& other)
    : stamp(other.stamp), recordSize(other.recordSize), bytes(other.bytes), entries(other.entries) {
  const std::uint8_t* from = other.bytes.data();
  for (CountryEntry& e : entries) {
    // Records given from elsewhere (not parsed) stay where they are.
    if (e.records.empty() || from == nullptr || e.records.data() < from ||
        e.records.data() >= from + other.bytes.size())
      continue;
    // Keeps the offset and changes the base: records at byte 428 of the other buffer become byte
    // 428 of this one.
    e.records = std::span(bytes.data() + (e.records.data() - from), e.records.size());
  }
}

CountryGps& CountryGps::operator=(const CountryGps& other) {
  // The copy is made in full before the move, so a failed allocation leaves this object unchanged.
  if (this != &other) *this = CountryGps(other);
  return *this;
}

bool ZEF_CountryGps_parse(ZEF_Buffer&& section, CountryGps* out) {
  if (!out) return false;
  *out = CountryGps{};
  if (parseInto(section.span(), out)) {
    out->bytes = std::move(section);
    return true;
  }
  *out = CountryGps{};
  return false;
}

bool ZEF_CountryGps_parse(std::span<const std::uint8_t> section, CountryGps* out) {
  ZEF_Buffer copy(section);
  // A size that differs means the bytes could not be copied.
  if (copy.size() != section.size()) {
    if (out) *out = CountryGps{};
    return false;
  }
  return ZEF_CountryGps_parse(std::move(copy), out);
}
