// Throughput of the package ciphers next to memcpy of the same buffer, and
// the TEA decipher (on every core, and each kernel on one thread) against a
// one-block-at-a-time reference.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "package/block_scramble.h"
#include "package/cipher.h"
#include "package/roll.h"
#include "tarnlo_settings.h"
#include "zef_common/bytes.h"

namespace {

// Each benchmark fills a 1 MiB buffer before timing, runs one copy or cipher over it per iteration
// and ends in bytesDone, so the reported rates compare directly. The ciphers work in place and the
// buffer is not refilled, so later iterations take the previous output as input; only the amount
// of work counts, not the bytes. The registrations at the end choose the clock and the kernels.
constexpr std::size_t kBufferSize = 1 << 20;

// The pattern is the same on every run and repeats after 256 bytes, 131 being odd: 7, 138, then
// 269 cut to 13.
std::vector<std::uint8_t> buffer() {
  std::vector<std::uint8_t> v(kBufferSize);
  for (std::size_t i = 0; i < v.size(); ++i) v[i] = static_cast<std::uint8_t>(i * 131 + 7);
  return v;
}

// Call it after the timing loop, when the iteration count is final.
void bytesDone(benchmark::State& state) {
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(kBufferSize));
}

// The textbook form: one block through all 32 cycles, then the next.
__attribute__((noinline)) void referenceDecipherBlock(std::uint8_t* p) {
  const auto& k = zef_settings::kTeaKey;
  std::uint32_t v0 = zef::bytes::loadBe32(p), v1 = zef::bytes::loadBe32(p + 4);
  // Deciphering starts from the sum that 32 enciphering cycles end with, wrapped to 32 bits, and
  // steps back to zero.
  std::uint32_t sum = kTeaDelta * 32;
  for (int c = 0; c < 32; ++c) {
    // v1 is undone first, from the v0 that enciphered it; the next line then needs the restored
    // v1. Swapping the two would not invert the cipher.
    v1 -= ((v0 << 4) + k[2]) ^ (v0 + sum) ^ ((v0 >> 5) + k[3]);
    v0 -= ((v1 << 4) + k[0]) ^ (v1 + sum) ^ ((v1 >> 5) + k[1]);
    sum -= kTeaDelta;
  }
  zef::bytes::storeBe32(p, v0);
  zef::bytes::storeBe32(p + 4, v1);
}

void BM_Memcpy(benchmark::State& state) {
  auto src = buffer();
  std::vector<std::uint8_t> dst(kBufferSize);
  for (auto _ : state) {
    std::memcpy(dst.data(), src.data(), kBufferSize);
    // Without this and the clobber the compiler could drop the copy, since nothing reads dst.
    benchmark::DoNotOptimize(dst.data());
    benchmark::ClobberMemory();
  }
  bytesDone(state);
}

void BM_TeaDecipher(benchmark::State& state) {
  auto data = buffer();
  for (auto _ : state) {
    ZEF_Cipher_teaDecipher(data.data(), data.size());
    benchmark::ClobberMemory();
  }
  bytesDone(state);
}

// One thread: the generic vector lanes, and AVX2 where the CPU has it.
void BM_TeaDecipherOneThread(benchmark::State& state) {
  const auto kernel = static_cast<ZEF_TeaKernel>(state.range(0));
  if (!ZEF_Cipher_teaKernelAvailable(kernel)) {
    state.SkipWithError("this CPU lacks the kernel");
    return;
  }
  auto data = buffer();
  for (auto _ : state) {
    ZEF_Cipher_teaDecipherWith(kernel, data.data(), data.size());
    benchmark::ClobberMemory();
  }
  bytesDone(state);
}

void BM_TeaDecipherReference(benchmark::State& state) {
  auto data = buffer();
  for (auto _ : state) {
    // The buffer holds 131072 whole 8-byte blocks, so the last call stays inside it.
    for (std::size_t i = 0; i < data.size(); i += 8) referenceDecipherBlock(data.data() + i);
    benchmark::ClobberMemory();
  }
  bytesDone(state);
}

void BM_RollDescramble(benchmark::State& state) {
  auto data = buffer();
  for (auto _ : state) {
    // A fresh state per iteration makes each pass start alike instead of continuing the previous
    // one.
    ZEF_RollState st = ZEF_Roll_beginDescramble();
    ZEF_Roll_descramble(&st, data.data(), data.size());
    benchmark::DoNotOptimize(st);
    benchmark::ClobberMemory();
  }
  bytesDone(state);
}

void BM_RollScramble(benchmark::State& state) {
  auto data = buffer();
  for (auto _ : state) {
    ZEF_RollState st = ZEF_Roll_beginScramble();
    ZEF_Roll_scramble(&st, data.data(), data.size());
    benchmark::DoNotOptimize(st);
    benchmark::ClobberMemory();
  }
  bytesDone(state);
}

void BM_BlockUnscramble(benchmark::State& state) {
  auto data = buffer();
  for (auto _ : state) {
    for (std::size_t i = 0; i < data.size(); i += kPointBlockSize)
      ZEF_Block_unscramble(data.data() + i);
    benchmark::ClobberMemory();
  }
  bytesDone(state);
}

}  // namespace

BENCHMARK(BM_Memcpy);
// Wall time, because the work is spread over threads whose CPU time the calling thread's clock
// would miss.
BENCHMARK(BM_TeaDecipher)->UseRealTime();
BENCHMARK(BM_TeaDecipherOneThread)
    ->Arg(static_cast<int>(ZEF_TeaKernel::generic))
    ->Arg(static_cast<int>(ZEF_TeaKernel::avx2));
BENCHMARK(BM_TeaDecipherReference);
BENCHMARK(BM_RollDescramble);
BENCHMARK(BM_RollScramble);
BENCHMARK(BM_BlockUnscramble);
