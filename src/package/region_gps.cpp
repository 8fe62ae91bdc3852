/*
 * Turns a stored region section into entries whose records are spans over the section's own bytes.
 * Each parse checks the header, lets readEntries lay out the spans, moves the buffer into the
 * result and only then descrambles or deciphers the records in place. The spans are laid before
 * that move and used after it, so moving a ZEF_Buffer has to keep its storage where it is. Copying
 * a RegionGps shifts the spans onto the new buffer.
 */
#include "package/region_gps.h"

#include <cstring>

#include "package/cipher.h"
#include "package/point_record.h"
#include "package/roll.h"
#include "package/sound_list.h"
#include "zef_common/bytes.h"
#include "zef_common/parallel.h"

namespace {

using zef::bytes::le32;

// Reads `count` entry headers from `at`, then lays each entry's records over
// the section's bytes in order. The records are not prepared yet.
bool readEntries(const ZEF_Buffer& section, std::uint64_t at, std::uint64_t count,
                 std::uint64_t recordSize, RegionGps* out) {
  using Header = RegionGps::EntryHeader;
  // Checked before the resize, so a huge count in a short section allocates nothing. Two format 1
  // entries need 8 + 2 * 54 = 116 bytes before the first record.
  if (at + count * Header::kSize > section.size()) return false;
  out->entries.resize(static_cast<std::size_t>(count));
  for (std::size_t i = 0; i < count; ++i) {
    RegionEntry& e = out->entries[i];
    const std::uint8_t* h = section.data() + at + i * Header::kSize;
    std::memcpy(e.name.data(), h + Header::kNameAt, RegionEntry::kNameSize);
    e.recordCount = zef::bytes::loadLe32(h + Header::kRecordCountAt);
  }
  std::uint64_t position = at + count * Header::kSize;
  for (RegionEntry& e : out->entries) {
    // An entry without records keeps an empty span and takes no room; the later passes skip it by
    // that.
    if (e.recordCount == 0) continue;
    // Both factors come from 32-bit fields, so the 64-bit product cannot wrap. With 12-byte
    // records, a count of 3 moves the position from 116 to 152.
    const std::uint64_t bytes = e.recordCount * recordSize;
    if (position + bytes > section.size()) return false;
    e.records = std::span(section.data() + position, static_cast<std::size_t>(bytes));
    position += bytes;
  }
  return true;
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

bool ZEF_RegionGps_parse1(ZEF_Buffer&& section, RegionGps* out) {
  if (!out) return false;
  *out = RegionGps{};
  using Header = RegionGps::Header1;
  const std::uint32_t count = le32(section.span(), Header::kCountAt);
  // A failed readEntries can leave entries that point into the caller's section, hence the second
  // reset. The section has not been moved from at that point.
  if (section.size() < Header::kSize || count == 0 ||
      !readEntries(section, Header::kSize, count, RegionGps::kFormat1RecordSize, out)) {
    *out = RegionGps{};
    return false;
  }
  out->stamp = ZEF_Package_stamp(le32(section.span(), Header::kStampAt));
  out->recordSize = RegionGps::kFormat1RecordSize;
  // The header fields are read before this move empties the section, and the descrambling after it
  // works on out->bytes.
  out->bytes = std::move(section);
  descrambleEntries(*out);
  return true;
}

bool ZEF_RegionGps_parse2(ZEF_Buffer&& section, bool enciphered, RegionGps* out) {
  if (!out) return false;
  *out = RegionGps{};
  using Header = RegionGps::Header2;
  const std::uint32_t recordSize = le32(section.span(), Header::kRecordSizeAt);
  const std::uint32_t count = le32(section.span(), Header::kCountAt);
  if (section.size() < Header::kSize || count == 0 || recordSize < kPointBaseShort ||
      !readEntries(section, Header::kSize, count, recordSize, out)) {
    *out = RegionGps{};
    return false;
  }
  out->stamp = ZEF_Package_stamp(le32(section.span(), Header::kStampAt));
  out->secondWord = le32(section.span(), Header::kSecondWordAt);
  out->recordSize = recordSize;
  out->bytes = std::move(section);
  if (enciphered) decipherEntries(*out);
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
