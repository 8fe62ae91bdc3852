#include "package/country_gps.h"

#include <algorithm>
#include <cstring>

#include "package/point_record.h"
#include "package/sound_list.h"
#include "zef_common/bytes.h"

std::string_view CountryEntry::nameText() const { return ZEF_Package_fieldText(name); }
std::string_view CountryEntry::displayNameText() const {
  return ZEF_Package_fieldText(displayName);
}

namespace {

// Entry headers from `bytes` (the section, or its first bytes); the records
// of every entry must lie inside a section of `sectionSize` bytes, and with
// `layRecords` (`bytes` is the whole section) each entry refers to its own.
bool parseInto(std::span<const std::uint8_t> bytes, std::uint64_t sectionSize, bool layRecords,
               CountryGps* out) {
  using zef::bytes::le32;
  using Header = CountryGps::Header;
  using EntryHeader = CountryGps::EntryHeader;
  const std::uint64_t recordSize = le32(bytes, Header::kRecordSizeAt);
  const std::uint64_t count = le32(bytes, Header::kCountAt);
  if (bytes.size() < Header::kSize || count == 0 || recordSize < kPointBaseLong) return false;
  std::uint64_t position = Header::kSize;
  if (position + count * EntryHeader::kSize > std::min<std::uint64_t>(bytes.size(), sectionSize))
    return false;
  out->entries.resize(static_cast<std::size_t>(count));
  for (CountryEntry& e : out->entries) {
    const auto h = bytes.subspan(static_cast<std::size_t>(position), EntryHeader::kSize);
    std::memcpy(e.name.data(), h.data() + EntryHeader::kNameAt, CountryEntry::kNameSize);
    std::memcpy(e.displayName.data(), h.data() + EntryHeader::kDisplayNameAt,
                CountryEntry::kNameSize);
    e.recordCount = le32(h, EntryHeader::kRecordCountAt);
    e.code = le32(h, EntryHeader::kCodeAt);
    position += EntryHeader::kSize;
  }
  for (CountryEntry& e : out->entries) {
    if (e.recordCount == 0) continue;
    const std::uint64_t length = e.recordCount * recordSize;
    if (position + length > sectionSize) return false;
    if (layRecords)
      e.records =
          bytes.subspan(static_cast<std::size_t>(position), static_cast<std::size_t>(length));
    position += length;
  }
  out->stamp = ZEF_Package_stamp(le32(bytes, Header::kStampAt));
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
  if (parseInto(section.span(), section.size(), true, out)) {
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

std::uint64_t ZEF_CountryGps_headsSize(std::span<const std::uint8_t> first) {
  using Header = CountryGps::Header;
  if (first.size() < Header::kSize) return first.size();
  return Header::kSize +
         std::uint64_t{zef::bytes::le32(first, Header::kCountAt)} * CountryGps::EntryHeader::kSize;
}

bool ZEF_CountryGps_parseHeads(std::span<const std::uint8_t> head, std::uint64_t sectionSize,
                               CountryGps* out) {
  if (!out) return false;
  *out = CountryGps{};
  if (head.size() <= sectionSize && parseInto(head, sectionSize, false, out)) return true;
  *out = CountryGps{};
  return false;
}
