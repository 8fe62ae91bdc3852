// The point block scramble: a reversible transform of 8 bytes shared with the
// devices and the package producer (the first two words of a block-form point
// record). The byte order, mask and rotations are build settings.
#pragma once

#include <cstdint>

inline constexpr unsigned kPointBlockSize = 8;

// In place: reorder, XOR with the mask, rotate the two little-endian halves.
void ZEF_Block_scramble(std::uint8_t block[kPointBlockSize]);
// The exact inverse of ZEF_Block_scramble.
void ZEF_Block_unscramble(std::uint8_t block[kPointBlockSize]);
