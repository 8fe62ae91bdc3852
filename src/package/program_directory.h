// The program directory: the `program` section's list of device profiles and
// their firmware images. Two stored forms exist: the old one (a 32-bit count
// and 16-byte entries) and the new one (a checked 60-byte header and 220-byte
// entries, optionally followed by a second set of entries of another size,
// which are the ones used).
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "package/program_entry.h"

struct ProgramDirectory {
  // The new-format header.
  static constexpr std::size_t kHeaderSize = 60;
  static constexpr std::size_t kMagicAt = 4;
  static constexpr std::uint32_t kMagic = 0x12345678u;
  static constexpr std::size_t kCountAt = 12;
  // Size of the second set of entries; 0: the base entries are the ones
  // used. Read at this offset in the old format too, where it is the last
  // word of the first entry.
  static constexpr std::size_t kEntrySizeAt = 16;
  static constexpr std::size_t kChecksumAt = 56;  // byte sum of bytes 0..55
  static constexpr std::size_t kNewEntrySize = 220;
  // The old format: a count word, then entries of model code, image offset,
  // image size and a zero word.
  static constexpr std::size_t kOldCountAt = 0;
  static constexpr std::size_t kOldHeaderSize = 4;
  static constexpr std::size_t kOldEntrySize = 16;
  static constexpr std::size_t kOldStoredFields = 12;  // the entry's fields before the zero word

  // The whole section as stored (images inside stay rolling-XOR scrambled).
  std::vector<std::uint8_t> raw;
  bool newFormat = false;
  std::vector<ProgramEntry> entries;
};

// Parses a whole `program` section into `out` (cleared first). Returns false,
// with `out` empty, when the entries it announces do not lie inside the
// section. An image that does not lie inside the section leaves its entry
// without an image and with the read flag 0.
[[nodiscard]] bool ZEF_ProgramDirectory_parse(std::span<const std::uint8_t> section,
                                              ProgramDirectory* out);
