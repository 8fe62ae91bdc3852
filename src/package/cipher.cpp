#include "package/cipher.h"

#include <cstring>

#include "tarnlo_settings.h"
#include "zef_common/bytes.h"

namespace {

using zef::bytes::loadBe32;
using zef::bytes::storeBe32;

constexpr std::uint32_t kTeaStartSum = kTeaDelta * static_cast<std::uint32_t>(kTeaCycles);

// Blocks deciphered together. The blocks are independent, so the rounds of
// several are laid side by side in lane arrays: the compiler turns each lane
// loop into vector operations and the CPU overlaps what remains.
constexpr std::size_t kLanes = 8;

void decipherLanes(std::uint8_t* p) {
  const std::uint32_t k0 = zef_settings::kTeaKey[0], k1 = zef_settings::kTeaKey[1];
  const std::uint32_t k2 = zef_settings::kTeaKey[2], k3 = zef_settings::kTeaKey[3];
  std::uint32_t v0[kLanes], v1[kLanes];
  for (std::size_t i = 0; i < kLanes; ++i) {
    v0[i] = loadBe32(p + i * kTeaBlockSize);
    v1[i] = loadBe32(p + i * kTeaBlockSize + 4);
  }
  std::uint32_t sum = kTeaStartSum;
  for (int c = 0; c < kTeaCycles; ++c) {
    for (std::size_t i = 0; i < kLanes; ++i)
      v1[i] -= ((v0[i] << 4) + k2) ^ (v0[i] + sum) ^ ((v0[i] >> 5) + k3);
    for (std::size_t i = 0; i < kLanes; ++i)
      v0[i] -= ((v1[i] << 4) + k0) ^ (v1[i] + sum) ^ ((v1[i] >> 5) + k1);
    sum -= kTeaDelta;
  }
  for (std::size_t i = 0; i < kLanes; ++i) {
    storeBe32(p + i * kTeaBlockSize, v0[i]);
    storeBe32(p + i * kTeaBlockSize + 4, v1[i]);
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
  const std::size_t group = kLanes * kTeaBlockSize;
  std::size_t pos = 0;
  for (; length - pos >= group; pos += group) decipherLanes(buffer + pos);
  for (; length - pos >= kTeaBlockSize; pos += kTeaBlockSize) decipherBlock(buffer + pos);
  if (pos < length) {
    std::uint8_t tail[kTeaBlockSize] = {};
    std::memcpy(tail, buffer + pos, length - pos);
    decipherBlock(tail);
    std::memcpy(buffer + pos, tail, length - pos);
  }
}
