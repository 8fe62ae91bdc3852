#include "package/region_gps.h"

#include <algorithm>
#include <cstring>
#include <optional>

#include "package/cipher.h"
#include "package/point_record.h"
#include "package/roll.h"
#include "package/sound_list.h"
#include "zef_common/bytes.h"
#include "zef_common/parallel.h"

namespace {

using zef::bytes::le32;

// Reads `count` entry headers from `at` in `bytes` (the section, or its
// first bytes) and checks that the records of every entry, in order, lie
// inside a section of `sectionSize` bytes. With `layRecords` (`bytes` is the
// whole section) each entry refers to its records, not prepared yet.
bool readEntries(std::span<const std::uint8_t> bytes, std::uint64_t sectionSize, std::uint64_t at,
                 std::uint64_t count, std::uint64_t recordSize, bool layRecords, RegionGps* out) {
  using Header = RegionGps::EntryHeader;
  if (at + count * Header::kSize > std::min<std::uint64_t>(bytes.size(), sectionSize)) return false;
  out->entries.resize(static_cast<std::size_t>(count));
  for (std::size_t i = 0; i < count; ++i) {
    RegionEntry& e = out->entries[i];
    const std::uint8_t* h = bytes.data() + at + i * Header::kSize;
    std::memcpy(e.name.data(), h + Header::kNameAt, RegionEntry::kNameSize);
    e.recordCount = zef::bytes::loadLe32(h + Header::kRecordCountAt);
  }
  std::uint64_t position = at + count * Header::kSize;
  for (RegionEntry& e : out->entries) {
    if (e.recordCount == 0) continue;
    const std::uint64_t length = e.recordCount * recordSize;
    if (position + length > sectionSize) return false;
    if (layRecords)
      e.records = std::span(bytes.data() + position, static_cast<std::size_t>(length));
    position += length;
  }
  return true;
}

// The section header of either format: false when it cannot begin a section.
struct Head {
  std::uint64_t headerSize = 0;
  std::uint32_t count = 0;
  std::uint32_t recordSize = 0;
};

std::optional<Head> readHead(std::span<const std::uint8_t> bytes, int format) {
  Head h;
  if (format == 1) {
    using Header = RegionGps::Header1;
    h = {Header::kSize, le32(bytes, Header::kCountAt), RegionGps::kFormat1RecordSize};
  } else {
    using Header = RegionGps::Header2;
    h = {Header::kSize, le32(bytes, Header::kCountAt), le32(bytes, Header::kRecordSizeAt)};
  }
  if (bytes.size() < h.headerSize || h.count == 0) return std::nullopt;
  if (format != 1 && h.recordSize < kPointBaseShort) return std::nullopt;
  return h;
}

// Stamp, second word and record size from a header that passed readHead.
void takeHeader(std::span<const std::uint8_t> bytes, int format, const Head& h, RegionGps* out) {
  // Both formats begin with the stamp.
  out->stamp = ZEF_Package_stamp(le32(bytes, RegionGps::Header1::kStampAt));
  if (format != 1) out->secondWord = le32(bytes, RegionGps::Header2::kSecondWordAt);
  out->recordSize = h.recordSize;
}

// The entry's records as the section's own, writable bytes.
std::span<std::uint8_t> writable(ZEF_Buffer& section, const RegionEntry& e) {
  // The entry holds a const pointer, so its offset is applied to the section's mutable data; the
  // records must lie in this very section.
  return {section.data() + (e.records.data() - section.data()), e.records.size()};
}

// Entries are descrambled side by side once there is enough to share out.
constexpr std::size_t kParallelFrom = std::size_t{1} << 20;

// Each entry starts from a fresh roll state and the ranges do not overlap, so entries can run in
// any order or at once.
void descrambleEntries(RegionGps& r) {
  const auto one = [&r](std::size_t i) {
    const RegionEntry& e = r.entries[i];
    if (e.records.empty()) return;
    ZEF_RollState roll = ZEF_Roll_beginDescramble();
    ZEF_Roll_descramble(&roll, writable(r.bytes, e));
  };
  ZEF_Parallel_run(r.entries.size(), one, r.bytes.size() < kParallelFrom ? 1 : 0);
}

// The ranges stay separate instead of being joined, because each entry's records were enciphered
// on their own.
void decipherEntries(RegionGps& r) {
  std::vector<std::span<std::uint8_t>> ranges;
  ranges.reserve(r.entries.size());
  for (const RegionEntry& e : r.entries)
    if (!e.records.empty()) ranges.push_back(writable(r.bytes, e));
  ZEF_Cipher_teaDecipherRanges(ranges);
}

}  // namespace

std::string_view RegionEntry::nameText() const { return ZEF_Package_fieldText(name); }

RegionGps::RegionGps(const RegionGps& other)
    : stamp(other.stamp),
      secondWord(other.secondWord),
      recordSize(other.recordSize),
      bytes(other.bytes),
      entries(other.entries) {
  const std::uint8_t* from = other.bytes.data();
  for (RegionEntry& e : entries) {
    // Records given from elsewhere (not parsed) stay where they are.
    if (e.records.empty() || from == nullptr || e.records.data() < from ||
        e.records.data() >= from + other.bytes.size())
      continue;
    // A span that began 116 bytes into the other's buffer begins 116 bytes into this one.
    e.records = std::span(bytes.data() + (e.records.data() - from), e.records.size());
  }
}

// The full copy is built first and then moved in, so the old contents stay until the copy is
// complete.
RegionGps& RegionGps::operator=(const RegionGps& other) {
  if (this != &other) *this = RegionGps(other);
  return *this;
}

namespace {

bool parseWhole(ZEF_Buffer&& section, int format, RegionGps* out) {
  if (!out) return false;
  *out = RegionGps{};
  const std::optional<Head> h = readHead(section.span(), format);
  if (!h || !readEntries(section.span(), section.size(), h->headerSize, h->count, h->recordSize,
                         true, out)) {
    *out = RegionGps{};
    return false;
  }
  takeHeader(section.span(), format, *h, out);
  out->bytes = std::move(section);
  return true;
}

}  // namespace

bool ZEF_RegionGps_parse1(ZEF_Buffer&& section, RegionGps* out) {
  if (!parseWhole(std::move(section), 1, out)) return false;
  descrambleEntries(*out);
  return true;
}

bool ZEF_RegionGps_parse2(ZEF_Buffer&& section, bool enciphered, RegionGps* out) {
  if (!parseWhole(std::move(section), 2, out)) return false;
  if (enciphered) decipherEntries(*out);
  return true;
}

std::uint64_t ZEF_RegionGps_headsSize(std::span<const std::uint8_t> first, int format) {
  // A header that cannot begin a section needs nothing more to be refused.
  const std::optional<Head> h = readHead(first, format);
  return h ? h->headerSize + std::uint64_t{h->count} * RegionGps::EntryHeader::kSize : first.size();
}

bool ZEF_RegionGps_parseHeads(std::span<const std::uint8_t> head, std::uint64_t sectionSize,
                              int format, RegionGps* out) {
  if (!out) return false;
  *out = RegionGps{};
  const std::optional<Head> h = readHead(head, format);
  if (!h || head.size() > sectionSize ||
      !readEntries(head, sectionSize, h->headerSize, h->count, h->recordSize, false, out)) {
    *out = RegionGps{};
    return false;
  }
  takeHeader(head, format, *h, out);
  return true;
}

bool ZEF_RegionGps_parse1(std::span<const std::uint8_t> section, RegionGps* out) {
  ZEF_Buffer copy(section);
  // A copy of another size means the bytes could not all be taken over, and parsing is not tried.
  if (copy.size() != section.size()) {
    if (out) *out = RegionGps{};
    return false;
  }
  return ZEF_RegionGps_parse1(std::move(copy), out);
}

bool ZEF_RegionGps_parse2(std::span<const std::uint8_t> section, bool enciphered, RegionGps* out) {
  ZEF_Buffer copy(section);
  if (copy.size() != section.size()) {
    if (out) *out = RegionGps{};
    return false;
  }
  return ZEF_RegionGps_parse2(std::move(copy), enciphered, out);
}
