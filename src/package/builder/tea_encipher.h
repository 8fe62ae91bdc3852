// TEA enciphering, the producer's half of the package's section cipher: the
// published TEA with the build's key, 8-byte blocks of two big-endian words.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

// Enciphers whole 8-byte blocks in place. A final partial block is handled as
// the decipherer does (zero-padded, only existing bytes written back), which
// does not survive a round trip: give whole blocks when the bytes must come
// back (ZEF_Builder_buildKpx insists on it).
void ZEF_Builder_teaEncipher(std::uint8_t* buffer, std::size_t length);
inline void ZEF_Builder_teaEncipher(std::span<std::uint8_t> data) {
  ZEF_Builder_teaEncipher(data.data(), data.size());
}
