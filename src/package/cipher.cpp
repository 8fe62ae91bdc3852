#include "package/cipher.h"

#include <bit>
#include <cstring>

#include "tarnlo_settings.h"
#include "zef_common/bytes.h"

namespace {

using zef::bytes::loadBe32;
using zef::bytes::storeBe32;

constexpr std::uint32_t kTeaStartSum = kTeaDelta * static_cast<std::uint32_t>(kTeaCycles);

// The blocks are independent, so several are deciphered side by side. Plain
// lane arrays are not enough: GCC keeps them in memory between the lane loops
// and the rounds stall on it. The compiler's generic vector type (no target
// intrinsics; SSE2 on x86-64, NEON on ARM, pairs of registers elsewhere)
// keeps the lanes in registers, and two vectors give the CPU two independent
// chains to overlap.
typedef std::uint32_t Lanes __attribute__((vector_size(16)));
constexpr std::size_t kPerVector = sizeof(Lanes) / sizeof(std::uint32_t);
constexpr std::size_t kVectors = 2;
constexpr std::size_t kGroupBytes = kVectors * kPerVector * kTeaBlockSize;
constexpr std::size_t kVectorBytes = sizeof(Lanes);

// Big-endian words to native and back: the same swap both ways.
inline Lanes swapBigEndian(Lanes x) {
  if constexpr (std::endian::native == std::endian::big) return x;
  return (x << 24) | (x >> 24) | ((x << 8) & 0x00FF0000u) | ((x >> 8) & 0x0000FF00u);
}

void decipherGroup(std::uint8_t* p) {
  const std::uint32_t k0 = zef_settings::kTeaKey[0], k1 = zef_settings::kTeaKey[1];
  const std::uint32_t k2 = zef_settings::kTeaKey[2], k3 = zef_settings::kTeaKey[3];
  Lanes v0[kVectors], v1[kVectors];
  // Four blocks are two vector loads of (first word, second word) pairs.
  for (std::size_t i = 0; i < kVectors; ++i) {
    Lanes a, b;
    std::memcpy(&a, p + 2 * i * kVectorBytes, kVectorBytes);
    std::memcpy(&b, p + (2 * i + 1) * kVectorBytes, kVectorBytes);
    a = swapBigEndian(a);
    b = swapBigEndian(b);
    v0[i] = __builtin_shufflevector(a, b, 0, 2, 4, 6);
    v1[i] = __builtin_shufflevector(a, b, 1, 3, 5, 7);
  }
  std::uint32_t sum = kTeaStartSum;
  for (int c = 0; c < kTeaCycles; ++c) {
    for (std::size_t i = 0; i < kVectors; ++i)
      v1[i] -= ((v0[i] << 4) + k2) ^ (v0[i] + sum) ^ ((v0[i] >> 5) + k3);
    for (std::size_t i = 0; i < kVectors; ++i)
      v0[i] -= ((v1[i] << 4) + k0) ^ (v1[i] + sum) ^ ((v1[i] >> 5) + k1);
    sum -= kTeaDelta;
  }
  for (std::size_t i = 0; i < kVectors; ++i) {
    const Lanes a = swapBigEndian(__builtin_shufflevector(v0[i], v1[i], 0, 4, 1, 5));
    const Lanes b = swapBigEndian(__builtin_shufflevector(v0[i], v1[i], 2, 6, 3, 7));
    std::memcpy(p + 2 * i * kVectorBytes, &a, kVectorBytes);
    std::memcpy(p + (2 * i + 1) * kVectorBytes, &b, kVectorBytes);
  }
}

void decipherBlock(std::uint8_t* p) {
  const std::uint32_t k0 = zef_settings::kTeaKey[0], k1 = zef_settings::kTeaKey[1];
  const std::uint32_t k2 = zef_settings::kTeaKey[2], k3 = zef_settings::kTeaKey[3];
  std::uint32_t v0 = loadBe32(p), v1 = loadBe32(p + 4);
  std::uint32_t sum = kTeaStartSum;
  for (int c = 0; c < kTeaCycles; ++c) {
    v1 -= ((v0 << 4) + k2) ^ (v0 + sum) ^ ((v0 >> 5) + k3);
    v0 -= ((v1 << 4) + k0) ^ (v1 + sum) ^ ((v1 >> 5) + k1);
    sum -= kTeaDelta;
  }
  storeBe32(p, v0);
  storeBe32(p + 4, v1);
}

}  // namespace

void ZEF_Cipher_xorKey8(std::uint8_t* buffer, std::size_t length) {
  if (!buffer) return;
  const auto& key = zef_settings::kTrailerKey;
  for (std::size_t i = 0; i < length; ++i) buffer[i] ^= key[i % key.size()];
}

void ZEF_Cipher_teaDecipher(std::uint8_t* buffer, std::size_t length) {
  if (!buffer) return;
  std::size_t pos = 0;
  for (; length - pos >= kGroupBytes; pos += kGroupBytes) decipherGroup(buffer + pos);
  for (; length - pos >= kTeaBlockSize; pos += kTeaBlockSize) decipherBlock(buffer + pos);
  if (pos < length) {
    std::uint8_t tail[kTeaBlockSize] = {};
    std::memcpy(tail, buffer + pos, length - pos);
    decipherBlock(tail);
    std::memcpy(buffer + pos, tail, length - pos);
  }
}
