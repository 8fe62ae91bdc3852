/*
 * Turns the bytes of a voice bank into a VoiceBank with its own copies of the item data, and back
 * into bytes. Writing lays the bank out afresh, so gaps or an unusual data order in a parsed bank
 * do not survive the round trip, while ids, item order and header words do.
 */
#include "package/voice_bank.h"

#include <algorithm>
#include <limits>
#include <new>

#include "zef_common/bytes.h"

bool ZEF_VoiceBank_parse(std::span<const std::uint8_t> bytes, VoiceBank* out) {
  using zef::bytes::le16;
  using zef::bytes::le32;
  if (!out) return false;
  *out = VoiceBank{};
  if (bytes.size() < VoiceBank::kDirectoryAt) return false;
  // Held in 64 bits so the product below cannot wrap: a count of 0xFFFFFFFF asks for some 43 GB of
  // directory and is refused here, before resize reserves memory for it.
  const std::uint64_t count = le32(bytes, VoiceBank::kCountAt);
  if (VoiceBank::kDirectoryAt + count * VoiceBank::kDirectoryEntrySize > bytes.size()) return false;
  // Filled apart from out, so a return halfway through the items leaves out empty.
  VoiceBank bank;
  bank.stamp = le32(bytes, VoiceBank::kStampAt);
  bank.formatCode = le32(bytes, VoiceBank::kFormatCodeAt);
  bank.word = le32(bytes, VoiceBank::kWordAt);
  std::uint64_t claimed = 0;
  try {
    bank.items.resize(static_cast<std::size_t>(count));
    for (std::size_t i = 0; i < count; ++i) {
      const auto e = bytes.subspan(VoiceBank::kDirectoryAt + i * VoiceBank::kDirectoryEntrySize,
                                   VoiceBank::kDirectoryEntrySize);
      const std::uint64_t size = le32(e, VoiceBank::kEntrySizeAt);
      const std::uint64_t offset = le32(e, VoiceBank::kEntryOffsetAt);
      // Both values come from 32-bit fields and are added in 64 bits, so the sum cannot wrap past
      // the check.
      if (offset + size > bytes.size()) return false;
      // Items of a real bank do not overlap; copying overlapping ones could
      // multiply a small hostile bank into far more memory than it holds.
      claimed += size;
      if (claimed > bytes.size()) return false;
      bank.items[i].id = le16(e, VoiceBank::kEntryIdAt);
      bank.items[i].data.assign(bytes.begin() + static_cast<std::ptrdiff_t>(offset),
                                bytes.begin() + static_cast<std::ptrdiff_t>(offset + size));
    }
  } catch (const std::bad_alloc&) {
    return false;
  }
  *out = std::move(bank);
  return true;
}

std::vector<std::uint8_t> ZEF_VoiceBank_write(const VoiceBank& bank) {
  using zef::bytes::storeLe16;
  using zef::bytes::storeLe32;
  std::uint64_t total =
      VoiceBank::kDirectoryAt + bank.items.size() * VoiceBank::kDirectoryEntrySize;
  // Two items of 5 and 7 bytes give 16 + 2 * 10 = 36 here, a total of 48, and offsets 36 and 41.
  const std::uint64_t dataStart = total;
  for (const auto& item : bank.items) total += item.data.size();
  // Sizes, offsets and the item count are all below the total, so this one check keeps the 32-bit
  // casts below from losing bits.
  if (total > std::numeric_limits<std::uint32_t>::max()) return {};
  std::vector<std::uint8_t> out;
  try {
    out.resize(static_cast<std::size_t>(total));
  } catch (const std::bad_alloc&) {
    return {};
  }
  storeLe32(out.data() + VoiceBank::kStampAt, bank.stamp);
  storeLe32(out.data() + VoiceBank::kFormatCodeAt, bank.formatCode);
  storeLe32(out.data() + VoiceBank::kWordAt, bank.word);
  storeLe32(out.data() + VoiceBank::kCountAt, static_cast<std::uint32_t>(bank.items.size()));
  std::size_t offset = static_cast<std::size_t>(dataStart);
  for (std::size_t i = 0; i < bank.items.size(); ++i) {
    const auto& item = bank.items[i];
    std::uint8_t* e = out.data() + VoiceBank::kDirectoryAt + i * VoiceBank::kDirectoryEntrySize;
    storeLe16(e + VoiceBank::kEntryIdAt, item.id);
    storeLe32(e + VoiceBank::kEntrySizeAt, static_cast<std::uint32_t>(item.data.size()));
    storeLe32(e + VoiceBank::kEntryOffsetAt, static_cast<std::uint32_t>(offset));
    std::copy(item.data.begin(), item.data.end(),
              out.begin() + static_cast<std::ptrdiff_t>(offset));
    offset += item.data.size();
  }
  return out;
}
