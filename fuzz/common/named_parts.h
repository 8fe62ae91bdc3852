// The input form of targets that feed several named parts at once (files of
// a drive): a 4-byte word, then parts, each a 1-byte name index, a 2-byte
// little-endian length and that many bytes; a part cut short ends the list.
// The seed programs write the same form.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace fuzz {

struct NamedPart {
  std::uint8_t name;
  std::span<const std::uint8_t> bytes;
};

struct NamedParts {
  std::uint32_t word = 0;
  std::vector<NamedPart> parts;
};

inline NamedParts readParts(std::span<const std::uint8_t> input) {
  NamedParts out;
  if (input.size() < 4) return out;
  out.word = static_cast<std::uint32_t>(input[0] | input[1] << 8 | input[2] << 16) |
             static_cast<std::uint32_t>(input[3]) << 24;
  std::size_t at = 4;
  while (at + 3 <= input.size()) {
    const std::size_t length = input[at + 1] | input[at + 2] << 8;
    if (at + 3 + length > input.size()) break;
    out.parts.push_back({input[at], input.subspan(at + 3, length)});
    at += 3 + length;
  }
  return out;
}

inline void addPart(std::vector<std::uint8_t>& out, std::uint8_t name,
                    std::span<const std::uint8_t> bytes) {
  out.push_back(name);
  out.push_back(static_cast<std::uint8_t>(bytes.size()));
  out.push_back(static_cast<std::uint8_t>(bytes.size() >> 8));
  out.insert(out.end(), bytes.begin(), bytes.end());
}

inline std::vector<std::uint8_t> startParts(std::uint32_t word) {
  return {static_cast<std::uint8_t>(word), static_cast<std::uint8_t>(word >> 8),
          static_cast<std::uint8_t>(word >> 16), static_cast<std::uint8_t>(word >> 24)};
}

}  // namespace fuzz
