// The package's two keyed transforms: the 8-byte key XOR that hides the
// trailer, and TEA deciphering of the sections the trailer marks as
// enciphered. Both work in place and cannot fail; a null buffer or a length
// of 0 does nothing. Enciphering belongs to the producer (builder/).
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

// TEA works on 8-byte blocks, each two big-endian 32-bit words.
inline constexpr std::size_t kTeaBlockSize = 8;
inline constexpr std::uint32_t kTeaDelta = 0x9E3779B9u;
inline constexpr int kTeaCycles = 32;

// XORs byte i with byte (i mod 8) of the trailer key; its own inverse.
void ZEF_Cipher_xorKey8(std::uint8_t* buffer, std::size_t length);
inline void ZEF_Cipher_xorKey8(std::span<std::uint8_t> data) {
  ZEF_Cipher_xorKey8(data.data(), data.size());
}

// Deciphers whole 8-byte blocks from the first byte. A final partial block is
// deciphered as if zero-padded to 8 bytes and only its existing bytes are
// written back; nothing past `length` is touched. Large buffers are split
// into block ranges deciphered on every core (ZEF_Parallel_run); small ones
// stay on the calling thread.
void ZEF_Cipher_teaDecipher(std::uint8_t* buffer, std::size_t length);
inline void ZEF_Cipher_teaDecipher(std::span<std::uint8_t> data) {
  ZEF_Cipher_teaDecipher(data.data(), data.size());
}

// Each range deciphered on its own, as ZEF_Cipher_teaDecipher would (blocks
// counted from the range's first byte), all in one batch over the cores.
// `threads` 0 and `chunkBytes` 0 choose by the total size; tests pass them to
// split small buffers too (chunkBytes is rounded up to whole blocks).
void ZEF_Cipher_teaDecipherRanges(std::span<const std::span<std::uint8_t>> ranges,
                                  unsigned threads = 0, std::size_t chunkBytes = 0);

// The block loops the decipher can run on one thread: generic vector lanes
// (8 blocks at a time, any CPU) and AVX2 (16 at a time), chosen at run time.
enum class ZEF_TeaKernel { generic, avx2 };
bool ZEF_Cipher_teaKernelAvailable(ZEF_TeaKernel kernel);
// The kernel this CPU runs.
ZEF_TeaKernel ZEF_Cipher_teaKernel();
// One thread, the given kernel (the generic one when this CPU lacks it).
void ZEF_Cipher_teaDecipherWith(ZEF_TeaKernel kernel, std::uint8_t* buffer, std::size_t length);
