// The voice bank: the layout of `voiceBank`, `voiceBankAlt` and of the data
// of sound items. A header of four words (stamp, format code, a kept word,
// item count), a directory of 10-byte items (16-bit id, 32-bit size, 32-bit
// offset from the start of the bank) and the item data at those offsets.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

struct VoiceBankItem {
  std::uint16_t id = 0;
  std::vector<std::uint8_t> data;
};

struct VoiceBank {
  static constexpr std::size_t kStampAt = 0;
  static constexpr std::size_t kFormatCodeAt = 4;
  static constexpr std::size_t kWordAt = 8;
  static constexpr std::size_t kCountAt = 12;
  static constexpr std::size_t kDirectoryAt = 16;
  static constexpr std::size_t kDirectoryEntrySize = 10;  // id, size, offset
  static constexpr std::size_t kEntryIdAt = 0;
  static constexpr std::size_t kEntrySizeAt = 2;
  static constexpr std::size_t kEntryOffsetAt = 6;

  std::uint32_t stamp = 0;
  std::uint32_t formatCode = 0;  // kept as is
  std::uint32_t word = 0;        // kept as is
  std::vector<VoiceBankItem> items;
};

// Parses a bank. False, with `out` empty, when the directory or an item's
// data does not lie inside the bytes, or the items claim more than it holds.
bool ZEF_VoiceBank_parse(std::span<const std::uint8_t> bytes, VoiceBank* out);
// The stored form: the directory right after the header, item data after it
// in directory order, offsets recomputed. Empty when it would not fit 32-bit
// offsets or memory runs out.
std::vector<std::uint8_t> ZEF_VoiceBank_write(const VoiceBank& bank);
