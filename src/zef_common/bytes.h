// Little- and big-endian reads and writes of stored and device formats.
// Every multi-byte value of a file, a package or a device record goes through
// these helpers. The span forms check bounds: a read outside the span gives 0,
// a write outside it changes nothing and returns false. The load/store forms
// take raw pointers for hot loops whose bounds were checked once outside.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace zef::bytes {

// Unchecked: the caller guarantees the bytes exist.
inline std::uint16_t loadLe16(const std::uint8_t* p) {
  return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}
inline std::uint32_t loadLe32(const std::uint8_t* p) {
  return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
         (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}
inline std::uint16_t loadBe16(const std::uint8_t* p) {
  return static_cast<std::uint16_t>((p[0] << 8) | p[1]);
}
inline std::uint32_t loadBe32(const std::uint8_t* p) {
  return (static_cast<std::uint32_t>(p[0]) << 24) | (static_cast<std::uint32_t>(p[1]) << 16) |
         (static_cast<std::uint32_t>(p[2]) << 8) | static_cast<std::uint32_t>(p[3]);
}
inline void storeLe16(std::uint8_t* p, std::uint16_t v) {
  p[0] = static_cast<std::uint8_t>(v);
  p[1] = static_cast<std::uint8_t>(v >> 8);
}
inline void storeLe32(std::uint8_t* p, std::uint32_t v) {
  p[0] = static_cast<std::uint8_t>(v);
  p[1] = static_cast<std::uint8_t>(v >> 8);
  p[2] = static_cast<std::uint8_t>(v >> 16);
  p[3] = static_cast<std::uint8_t>(v >> 24);
}
inline void storeBe16(std::uint8_t* p, std::uint16_t v) {
  p[0] = static_cast<std::uint8_t>(v >> 8);
  p[1] = static_cast<std::uint8_t>(v);
}
inline void storeBe32(std::uint8_t* p, std::uint32_t v) {
  p[0] = static_cast<std::uint8_t>(v >> 24);
  p[1] = static_cast<std::uint8_t>(v >> 16);
  p[2] = static_cast<std::uint8_t>(v >> 8);
  p[3] = static_cast<std::uint8_t>(v);
}

inline bool fits(std::size_t size, std::size_t offset, std::size_t width) {
  return offset <= size && width <= size - offset;
}

// Checked reads: 0 when the value does not lie wholly inside the span.
inline std::uint8_t u8(std::span<const std::uint8_t> b, std::size_t off) {
  return off < b.size() ? b[off] : 0;
}
inline std::uint16_t le16(std::span<const std::uint8_t> b, std::size_t off) {
  return fits(b.size(), off, 2) ? loadLe16(b.data() + off) : 0;
}
inline std::uint32_t le32(std::span<const std::uint8_t> b, std::size_t off) {
  return fits(b.size(), off, 4) ? loadLe32(b.data() + off) : 0;
}
inline std::uint16_t be16(std::span<const std::uint8_t> b, std::size_t off) {
  return fits(b.size(), off, 2) ? loadBe16(b.data() + off) : 0;
}
inline std::uint32_t be32(std::span<const std::uint8_t> b, std::size_t off) {
  return fits(b.size(), off, 4) ? loadBe32(b.data() + off) : 0;
}

// Checked writes: false, and nothing written, when the value does not fit.
inline bool setU8(std::span<std::uint8_t> b, std::size_t off, std::uint8_t v) {
  if (off >= b.size()) return false;
  b[off] = v;
  return true;
}
inline bool setLe16(std::span<std::uint8_t> b, std::size_t off, std::uint16_t v) {
  if (!fits(b.size(), off, 2)) return false;
  storeLe16(b.data() + off, v);
  return true;
}
inline bool setLe32(std::span<std::uint8_t> b, std::size_t off, std::uint32_t v) {
  if (!fits(b.size(), off, 4)) return false;
  storeLe32(b.data() + off, v);
  return true;
}
inline bool setBe16(std::span<std::uint8_t> b, std::size_t off, std::uint16_t v) {
  if (!fits(b.size(), off, 2)) return false;
  storeBe16(b.data() + off, v);
  return true;
}
inline bool setBe32(std::span<std::uint8_t> b, std::size_t off, std::uint32_t v) {
  if (!fits(b.size(), off, 4)) return false;
  storeBe32(b.data() + off, v);
  return true;
}

inline std::uint32_t rotl32(std::uint32_t v, unsigned n) {
  n &= 31;
  return n == 0 ? v : (v << n) | (v >> (32 - n));
}
inline std::uint32_t rotr32(std::uint32_t v, unsigned n) {
  n &= 31;
  return n == 0 ? v : (v >> n) | (v << (32 - n));
}

}  // namespace zef::bytes
