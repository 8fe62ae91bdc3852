// The producer's program directory: device profiles and their firmware
// images laid out as a `program` section in the old or the new format,
// optionally with the second set of entries of another size.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "package/program_entry.h"

struct ProgramEntrySpec {
  // The whole in-memory layout; the stored entry is its prefix. Image
  // offset and size are filled in by the writer unless overridden below.
  std::array<std::uint8_t, ProgramEntry::kSize> record = ProgramEntry::defaults();
  std::vector<std::uint8_t> image;
  bool scrambleImage = true;  // false: `image` is already in its stored form
  // Stored values that do not describe the image (for hostile fixtures).
  std::optional<std::uint32_t> imageOffset;
  std::optional<std::uint32_t> imageSize;
};

struct ProgramDirectorySpec {
  bool newFormat = true;
  // Size of the entries that are used; 0: the base entries (220 or 16 bytes).
  std::uint32_t entrySize = 0;
  std::vector<ProgramEntrySpec> entries;
};

// The section's bytes: the directory, then the images back to back, each
// rolling-XOR scrambled from a fresh start unless given stored. Empty with a
// reason in `error` when it would not fit 32-bit offsets.
std::vector<std::uint8_t> ZEF_Builder_programDirectory(const ProgramDirectorySpec& recipe,
                                                       std::string* error);
