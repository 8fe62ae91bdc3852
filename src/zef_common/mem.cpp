#include "zef_common/mem.h"

#include <cstdlib>

void* ZEF_Mem_alloc(std::size_t size) { return size == 0 ? nullptr : std::malloc(size); }

void ZEF_Mem_free(void* block) { std::free(block); }

std::uint32_t ZEF_Mem_byteSum(const void* data, std::size_t length) {
  if (!data) return 0;
  const auto* p = static_cast<const std::uint8_t*>(data);
  // Four independent sums let the compiler vectorise; the result wraps the same way.
  std::uint32_t s0 = 0, s1 = 0, s2 = 0, s3 = 0;
  std::size_t i = 0;
  for (; i + 4 <= length; i += 4) {
    s0 += p[i];
    s1 += p[i + 1];
    s2 += p[i + 2];
    s3 += p[i + 3];
  }
  for (; i < length; ++i) s0 += p[i];
  return s0 + s1 + s2 + s3;
}
