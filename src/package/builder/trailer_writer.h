// Writes package trailers of version 1, 2 or 3 as a producer does: fields in
// place, checksum over the record, the whole record scrambled with the 8-byte
// key XOR. Tests make their fixtures with it; the kpx writer appends it.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "package/section_table.h"
#include "package/trailer.h"

struct TrailerLocator {
  std::uint32_t offset = 0;
  std::uint32_t size = 0;
};

struct TrailerContent {
  int version = 3;                  // stored version: 1, 2 or 3
  std::uint32_t formatVersion = 5;  // version 3 only
  bool enciphered = false;          // version 3 only: the TEA magic
  std::array<std::uint8_t, kClientBlockSize> client{};
  std::array<TrailerLocator, zef::package::kSectionCount> locators{};  // [n - 1] is locator n
};

// The stored (scrambled) trailer, or empty when the version is not 1, 2 or 3
// or a version 1/2 trailer is given a locator it has no room for (6..26).
// Locator values are written as given, limits unchecked, so tests can build
// trailers the reader must reject.
std::vector<std::uint8_t> ZEF_Builder_writeTrailer(const TrailerContent& content);

// Fixes the checksum of a plain trailer of `layout` (the byte sum of all that
// precedes the checksum field) and scrambles it in place; false when the
// buffer is not layout.size bytes. For tests that change fields by hand.
[[nodiscard]] bool ZEF_Builder_sealTrailer(std::span<std::uint8_t> plain,
                                           const TrailerLayout& layout);
