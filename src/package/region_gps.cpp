#include "package/region_gps.h"

#include <cstring>

#include "package/cipher.h"
#include "package/point_record.h"
#include "package/roll.h"
#include "package/sound_list.h"
#include "zef_common/bytes.h"

namespace {

using zef::bytes::le32;

// Reads `count` entry headers from `at` and then each entry's records in
// order; `prepare` turns one entry's stored records into their kept form.
template <typename Prepare>
bool readEntries(std::span<const std::uint8_t> section, std::uint64_t at, std::uint64_t count,
                 std::uint64_t recordSize, RegionGps* out, Prepare prepare) {
  using Header = RegionGps::EntryHeader;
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
    if (e.recordCount == 0) continue;
    const std::uint64_t bytes = e.recordCount * recordSize;
    if (position + bytes > section.size()) return false;
    const auto* begin = section.data() + position;
    e.records.assign(begin, begin + bytes);
    prepare(e.records);
    position += bytes;
  }
  return true;
}

}  // namespace

std::string_view RegionEntry::nameText() const { return ZEF_Package_fieldText(name); }

bool ZEF_RegionGps_parse1(std::span<const std::uint8_t> section, RegionGps* out) {
  if (!out) return false;
  *out = RegionGps{};
  using Header = RegionGps::Header1;
  const std::uint32_t count = le32(section, Header::kCountAt);
  if (section.size() < Header::kSize || count == 0) return false;
  const bool ok = readEntries(section, Header::kSize, count, RegionGps::kFormat1RecordSize, out,
                              [](std::vector<std::uint8_t>& r) {
                                ZEF_RollState roll = ZEF_Roll_beginDescramble();
                                ZEF_Roll_descramble(&roll, r);
                              });
  if (!ok) {
    *out = RegionGps{};
    return false;
  }
  out->stamp = ZEF_Package_stamp(le32(section, Header::kStampAt));
  out->recordSize = RegionGps::kFormat1RecordSize;
  return true;
}

bool ZEF_RegionGps_parse2(std::span<const std::uint8_t> section, bool enciphered, RegionGps* out) {
  if (!out) return false;
  *out = RegionGps{};
  using Header = RegionGps::Header2;
  const std::uint32_t recordSize = le32(section, Header::kRecordSizeAt);
  const std::uint32_t count = le32(section, Header::kCountAt);
  if (section.size() < Header::kSize || count == 0 || recordSize < kPointBaseShort) return false;
  const bool ok = readEntries(section, Header::kSize, count, recordSize, out,
                              [enciphered](std::vector<std::uint8_t>& r) {
                                if (enciphered) ZEF_Cipher_teaDecipher(r);
                              });
  if (!ok) {
    *out = RegionGps{};
    return false;
  }
  out->stamp = ZEF_Package_stamp(le32(section, Header::kStampAt));
  out->secondWord = le32(section, Header::kSecondWordAt);
  out->recordSize = recordSize;
  return true;
}
