/*
 * Turns an 8-byte block into its scrambled form and back, in place. Both directions pass through a
 * local copy, so no byte is overwritten before it is read, and a null block is ignored.
 */
#include "package/block_scramble.h"

#include "tarnlo_settings.h"
#include "zef_common/bytes.h"

namespace {

using zef::bytes::loadLe32;
using zef::bytes::rotl32;
using zef::bytes::rotr32;
using zef::bytes::storeLe32;
using zef_settings::kBlockMask;
using zef_settings::kBlockOrder;
using zef_settings::kBlockRotlA;
using zef_settings::kBlockRotrB;

static_assert(kBlockOrder.size() == kPointBlockSize && kBlockMask.size() == kPointBlockSize);

constexpr bool isPermutation() {
  unsigned seen = 0;
  for (auto i : kBlockOrder) {
    if (i >= kPointBlockSize) return false;
    // The range test above keeps this shift within 0..7; eight entries can fill all eight bits
    // only when none repeats.
    seen |= 1u << i;
  }
  return seen == 0xFFu;
}
static_assert(isPermutation(), "the block order must use each of the 8 bytes once");

}  // namespace

void ZEF_Block_scramble(std::uint8_t block[kPointBlockSize]) {
  if (!block) return;
  std::uint8_t t[kPointBlockSize];
  for (unsigned i = 0; i < kPointBlockSize; ++i) t[i] = block[kBlockOrder[i]] ^ kBlockMask[i];
  storeLe32(block, rotl32(loadLe32(t), kBlockRotlA));
  storeLe32(block + 4, rotr32(loadLe32(t + 4), kBlockRotrB));
}

void ZEF_Block_unscramble(std::uint8_t block[kPointBlockSize]) {
  if (!block) return;
  std::uint8_t t[kPointBlockSize];
  storeLe32(t, rotr32(loadLe32(block), kBlockRotlA));
  storeLe32(t + 4, rotl32(loadLe32(block + 4), kBlockRotrB));
  // Writes through the index the scramble read through: with kBlockOrder[0] equal to 3, block[3]
  // went to t[0] and returns here.
  for (unsigned i = 0; i < kPointBlockSize; ++i) block[kBlockOrder[i]] = t[i] ^ kBlockMask[i];
}
