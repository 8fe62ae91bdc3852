/*
 * Enciphers a buffer in place, block by block with no chaining, so equal blocks give equal output.
 */
#include "package/builder/tea_encipher.h"

#include <cstring>

#include "package/cipher.h"
#include "tarnlo_settings.h"
#include "zef_common/bytes.h"

namespace {

void encipherBlock(std::uint8_t* p) {
  const auto& k = zef_settings::kTeaKey;
  std::uint32_t v0 = zef::bytes::loadBe32(p), v1 = zef::bytes::loadBe32(p + 4);
  std::uint32_t sum = 0;
  for (int c = 0; c < kTeaCycles; ++c) {
    // The sum grows before it is used, so deciphering starts from kTeaDelta times kTeaCycles and
    // counts down.
    sum += kTeaDelta;
    v0 += ((v1 << 4) + k[0]) ^ (v1 + sum) ^ ((v1 >> 5) + k[1]);
    v1 += ((v0 << 4) + k[2]) ^ (v0 + sum) ^ ((v0 >> 5) + k[3]);
  }
  zef::bytes::storeBe32(p, v0);
  zef::bytes::storeBe32(p + 4, v1);
}

}  // namespace

void ZEF_Builder_teaEncipher(std::uint8_t* buffer, std::size_t length) {
  if (!buffer) return;
  std::size_t pos = 0;
  // For 20 bytes this handles two blocks and leaves 4 for the padded tail.
  for (; length - pos >= kTeaBlockSize; pos += kTeaBlockSize) encipherBlock(buffer + pos);
  if (pos < length) {
    std::uint8_t tail[kTeaBlockSize] = {};
    std::memcpy(tail, buffer + pos, length - pos);
    encipherBlock(tail);
    std::memcpy(buffer + pos, tail, length - pos);
  }
}
