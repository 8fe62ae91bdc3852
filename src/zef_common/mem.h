// The allocation pair that the library's C-shaped records use, and the one
// checksum of the system: the unsigned 32-bit sum of bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

// Null for a size of 0 or when memory runs out; the block is not cleared.
void* ZEF_Mem_alloc(std::size_t size);
void ZEF_Mem_free(void* block);

std::uint32_t ZEF_Mem_byteSum(const void* data, std::size_t length);
inline std::uint32_t ZEF_Mem_byteSum(std::span<const std::uint8_t> data) {
  return ZEF_Mem_byteSum(data.data(), data.size());
}
