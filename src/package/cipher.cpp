#include "package/cipher.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <vector>

#include "tarnlo_settings.h"
#include "zef_common/bytes.h"
#include "zef_common/parallel.h"

namespace {

using zef::bytes::loadBe32;
using zef::bytes::storeBe32;

constexpr std::uint32_t kTeaStartSum = kTeaDelta * static_cast<std::uint32_t>(kTeaCycles);

// The blocks are independent, so several are deciphered side by side. Plain
// lane arrays are not enough: GCC keeps them in memory between the lane loops
// and the rounds stall on it. The compiler's generic vector types (no target
// intrinsics) keep the lanes in registers, and several vectors give the CPU
// independent chains to overlap. The generic form has 4 lanes (SSE2 on
// x86-64, NEON on ARM, pairs of registers elsewhere); the AVX2 form 8.
typedef std::uint32_t Lanes4 __attribute__((vector_size(16)));
typedef std::uint32_t Lanes8 __attribute__((vector_size(32)));

// First words and second words of a run of blocks, and back. Vectors go by
// reference only: an AVX2 vector passed by value would change the calling
// convention of code built without AVX2.
[[gnu::always_inline]] inline void split(const Lanes4& a, const Lanes4& b, Lanes4& v0, Lanes4& v1) {
  v0 = __builtin_shufflevector(a, b, 0, 2, 4, 6);
  v1 = __builtin_shufflevector(a, b, 1, 3, 5, 7);
}
[[gnu::always_inline]] inline void join(const Lanes4& v0, const Lanes4& v1, Lanes4& a, Lanes4& b) {
  a = __builtin_shufflevector(v0, v1, 0, 4, 1, 5);
  b = __builtin_shufflevector(v0, v1, 2, 6, 3, 7);
}
[[gnu::always_inline]] inline void split(const Lanes8& a, const Lanes8& b, Lanes8& v0, Lanes8& v1) {
  v0 = __builtin_shufflevector(a, b, 0, 2, 4, 6, 8, 10, 12, 14);
  v1 = __builtin_shufflevector(a, b, 1, 3, 5, 7, 9, 11, 13, 15);
}
[[gnu::always_inline]] inline void join(const Lanes8& v0, const Lanes8& v1, Lanes8& a, Lanes8& b) {
  a = __builtin_shufflevector(v0, v1, 0, 8, 1, 9, 2, 10, 3, 11);
  b = __builtin_shufflevector(v0, v1, 4, 12, 5, 13, 6, 14, 7, 15);
}

// Big-endian words to native and back: the same swap both ways.
template <typename Lanes>
[[gnu::always_inline]] inline void swapBigEndian(Lanes& x) {
  if constexpr (std::endian::native == std::endian::little)
    x = (x << 24) | (x >> 24) | ((x << 8) & 0x00FF0000u) | ((x >> 8) & 0x0000FF00u);
}

// kVectors vectors of lanes: 2 x lanes blocks of `p` deciphered together.
template <typename Lanes, std::size_t kVectors>
[[gnu::always_inline]] inline void decipherGroup(std::uint8_t* p) {
  constexpr std::size_t kVectorBytes = sizeof(Lanes);
  const std::uint32_t k0 = zef_settings::kTeaKey[0], k1 = zef_settings::kTeaKey[1];
  const std::uint32_t k2 = zef_settings::kTeaKey[2], k3 = zef_settings::kTeaKey[3];
  Lanes v0[kVectors], v1[kVectors];
  for (std::size_t i = 0; i < kVectors; ++i) {
    Lanes a, b;
    std::memcpy(&a, p + 2 * i * kVectorBytes, kVectorBytes);
    std::memcpy(&b, p + (2 * i + 1) * kVectorBytes, kVectorBytes);
    swapBigEndian(a);
    swapBigEndian(b);
    split(a, b, v0[i], v1[i]);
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
    Lanes a, b;
    join(v0[i], v1[i], a, b);
    swapBigEndian(a);
    swapBigEndian(b);
    std::memcpy(p + 2 * i * kVectorBytes, &a, kVectorBytes);
    std::memcpy(p + (2 * i + 1) * kVectorBytes, &b, kVectorBytes);
  }
}

[[gnu::always_inline]] inline void decipherBlock(std::uint8_t* p) {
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

// Groups, then single blocks, then the zero-padded partial block.
template <typename Lanes, std::size_t kVectors>
[[gnu::always_inline]] inline void decipherAll(std::uint8_t* buffer, std::size_t length) {
  constexpr std::size_t kGroupBytes =
      kVectors * (sizeof(Lanes) / sizeof(std::uint32_t)) * kTeaBlockSize;
  std::size_t pos = 0;
  for (; length - pos >= kGroupBytes; pos += kGroupBytes)
    decipherGroup<Lanes, kVectors>(buffer + pos);
  for (; length - pos >= kTeaBlockSize; pos += kTeaBlockSize) decipherBlock(buffer + pos);
  if (pos < length) {
    std::uint8_t tail[kTeaBlockSize] = {};
    std::memcpy(tail, buffer + pos, length - pos);
    decipherBlock(tail);
    std::memcpy(buffer + pos, tail, length - pos);
  }
}

void decipherGeneric(std::uint8_t* buffer, std::size_t length) {
  decipherAll<Lanes4, 2>(buffer, length);
}

#if defined(__x86_64__) || defined(__i386__)
#define ZEF_TEA_AVX2 1
__attribute__((target("avx2"))) void decipherAvx2(std::uint8_t* buffer, std::size_t length) {
  decipherAll<Lanes8, 2>(buffer, length);
}
#endif

bool cpuHasAvx2() {
#if defined(ZEF_TEA_AVX2)
  static const bool has = __builtin_cpu_supports("avx2");
  return has;
#else
  return false;
#endif
}

using Kernel = void (*)(std::uint8_t*, std::size_t);

Kernel kernelFor(ZEF_TeaKernel kernel) {
#if defined(ZEF_TEA_AVX2)
  if (kernel == ZEF_TeaKernel::avx2 && cpuHasAvx2()) return decipherAvx2;
#else
  (void)kernel;
#endif
  return decipherGeneric;
}

// Below this total the batch stays on one thread; each thread gets at least
// kPerThread bytes, in chunks of at least kChunkMin (whole groups of blocks).
constexpr std::size_t kParallelFrom = std::size_t{1} << 20;
constexpr std::size_t kPerThread = std::size_t{256} << 10;
constexpr std::size_t kChunkMin = std::size_t{64} << 10;
constexpr std::size_t kChunkAlign = 128;

}  // namespace

void ZEF_Cipher_xorKey8(std::uint8_t* buffer, std::size_t length) {
  if (!buffer) return;
  const auto& key = zef_settings::kTrailerKey;
  for (std::size_t i = 0; i < length; ++i) buffer[i] ^= key[i % key.size()];
}

bool ZEF_Cipher_teaKernelAvailable(ZEF_TeaKernel kernel) {
  return kernel == ZEF_TeaKernel::generic || cpuHasAvx2();
}

ZEF_TeaKernel ZEF_Cipher_teaKernel() {
  return cpuHasAvx2() ? ZEF_TeaKernel::avx2 : ZEF_TeaKernel::generic;
}

void ZEF_Cipher_teaDecipherWith(ZEF_TeaKernel kernel, std::uint8_t* buffer, std::size_t length) {
  if (!buffer) return;
  kernelFor(kernel)(buffer, length);
}

void ZEF_Cipher_teaDecipher(std::uint8_t* buffer, std::size_t length) {
  if (!buffer || length == 0) return;
  const std::span<std::uint8_t> one(buffer, length);
  ZEF_Cipher_teaDecipherRanges(std::span(&one, 1));
}

void ZEF_Cipher_teaDecipherRanges(std::span<const std::span<std::uint8_t>> ranges, unsigned threads,
                                  std::size_t chunkBytes) {
  const Kernel kernel = kernelFor(ZEF_Cipher_teaKernel());
  std::size_t total = 0;
  for (const auto& r : ranges) total += r.size();
  if (threads == 0) {
    threads = total < kParallelFrom ? 1
                                    : static_cast<unsigned>(std::min<std::size_t>(
                                          ZEF_Parallel_threads(), total / kPerThread));
  }
  const auto serial = [&] {
    for (const auto& r : ranges)
      if (r.data()) kernel(r.data(), r.size());
  };
  if (threads <= 1) return serial();
  if (chunkBytes == 0) {
    chunkBytes = std::max(kChunkMin, total / (std::size_t{threads} * 4));
    chunkBytes = (chunkBytes + kChunkAlign - 1) / kChunkAlign * kChunkAlign;
  } else {
    chunkBytes = (chunkBytes + kTeaBlockSize - 1) / kTeaBlockSize * kTeaBlockSize;
  }
  // Chunk t lies in range r where firstChunk[r] <= t < firstChunk[r + 1].
  std::vector<std::size_t> firstChunk;
  try {
    firstChunk.reserve(ranges.size() + 1);
  } catch (const std::exception&) {
    return serial();
  }
  std::size_t chunks = 0;
  for (const auto& r : ranges) {
    firstChunk.push_back(chunks);
    if (r.data()) chunks += (r.size() + chunkBytes - 1) / chunkBytes;
  }
  firstChunk.push_back(chunks);
  ZEF_Parallel_run(
      chunks,
      [&](std::size_t t) {
        const auto at = std::upper_bound(firstChunk.begin(), firstChunk.end(), t);
        const auto r = static_cast<std::size_t>(at - firstChunk.begin()) - 1;
        const std::size_t offset = (t - firstChunk[r]) * chunkBytes;
        const std::span<std::uint8_t> range = ranges[r];
        kernel(range.data() + offset, std::min(chunkBytes, range.size() - offset));
      },
      threads);
}
