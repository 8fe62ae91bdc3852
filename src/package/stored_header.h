// One fixed-size stored header (of a section, an entry or a block) built at
// the named offsets of its layout, so that the code that writes a section and
// the code that reads it share one description of where its fields lie.
// Fields that are not set stay zero.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "zef_common/bytes.h"

template <std::size_t N>
class StoredHeader {
 public:
  StoredHeader& word(std::size_t at, std::uint32_t value) {
    zef::bytes::setLe32(bytes_, at, value);
    return *this;
  }
  StoredHeader& byte(std::size_t at, std::uint8_t value) {
    zef::bytes::setU8(bytes_, at, value);
    return *this;
  }
  // Bytes of a fixed field (a zero-padded name); what would run past the
  // header is left out.
  StoredHeader& field(std::size_t at, std::span<const std::uint8_t> value) {
    if (at >= N) return *this;
    const std::size_t n = std::min(value.size(), N - at);
    std::copy_n(value.begin(), n, bytes_.begin() + static_cast<std::ptrdiff_t>(at));
    return *this;
  }

  std::span<const std::uint8_t, N> bytes() const { return bytes_; }
  void appendTo(std::vector<std::uint8_t>& out) const {
    out.insert(out.end(), bytes_.begin(), bytes_.end());
  }

 private:
  std::array<std::uint8_t, N> bytes_{};
};
