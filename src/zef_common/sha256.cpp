/*
 * Computes SHA-256 piece by piece: update() passes full 64-byte blocks to block(), which folds
 * them into h_, and keeps the remainder in buffer_ for the next call. finish() pads the message
 * through update() itself and writes out h_, so an object serves one message only. The free
 * functions hash a span or a file read in chunks, and compare a file's digest with a hexadecimal
 * one.
 */
#include "zef_common/sha256.h"

#include <algorithm>

#include "zef_common/bytes.h"
#include "zef_common/stream.h"

namespace {

constexpr std::array<std::uint32_t, 64> kK = {
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
    0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
    0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
    0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
    0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
    0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
    0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2};

using zef::bytes::rotr32;

int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

ZEF_Sha256::ZEF_Sha256()
    : h_{0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a,
         0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19} {}

// p must point to 64 readable bytes. All sums wrap modulo 2^32, as the algorithm requires, which
// is why the words are unsigned.
void ZEF_Sha256::block(const std::uint8_t* p) {
  std::array<std::uint32_t, 64> w;
  for (int i = 0; i < 16; ++i) w[i] = zef::bytes::loadBe32(p + 4 * i);
  // The 16 words of the block grow to 64, each made from four earlier ones, so this has to run in
  // ascending order.
  for (int i = 16; i < 64; ++i) {
    const std::uint32_t s0 = rotr32(w[i - 15], 7) ^ rotr32(w[i - 15], 18) ^ (w[i - 15] >> 3);
    const std::uint32_t s1 = rotr32(w[i - 2], 17) ^ rotr32(w[i - 2], 19) ^ (w[i - 2] >> 10);
    w[i] = w[i - 16] + s0 + w[i - 7] + s1;
  }
  std::uint32_t a = h_[0], b = h_[1], c = h_[2], d = h_[3], e = h_[4], f = h_[5], g = h_[6],
                h = h_[7];
  for (int i = 0; i < 64; ++i) {
    const std::uint32_t s1 = rotr32(e, 6) ^ rotr32(e, 11) ^ rotr32(e, 25);
    const std::uint32_t ch = (e & f) ^ (~e & g);
    const std::uint32_t t1 = h + s1 + ch + kK[i] + w[i];
    const std::uint32_t s0 = rotr32(a, 2) ^ rotr32(a, 13) ^ rotr32(a, 22);
    const std::uint32_t maj = (a & b) ^ (a & c) ^ (b & c);
    const std::uint32_t t2 = s0 + maj;
    // The shift runs from h down so that each variable takes its neighbour's old value; t1 and t2
    // are computed before it because they need the old ones too.
    h = g;
    g = f;
    f = e;
    e = d + t1;
    d = c;
    c = b;
    b = a;
    a = t1 + t2;
  }
  // The result is added to the state from before the block, not put in its place; this chains each
  // block to those before it.
  h_[0] += a;
  h_[1] += b;
  h_[2] += c;
  h_[3] += d;
  h_[4] += e;
  h_[5] += f;
  h_[6] += g;
  h_[7] += h;
}

void ZEF_Sha256::update(std::span<const std::uint8_t> data) {
  length_ += data.size();
  std::size_t at = 0;
  if (buffered_ > 0) {
    // Tops up a partial block first. With 60 bytes buffered and 10 arriving, n is 4, the full
    // block is hashed, and the other 6 bytes end up in the buffer.
    const std::size_t n = std::min(data.size(), buffer_.size() - buffered_);
    std::copy_n(data.begin(), n, buffer_.begin() + buffered_);
    buffered_ += n;
    at = n;
    if (buffered_ < buffer_.size()) return;
    block(buffer_.data());
    buffered_ = 0;
  }
  for (; at + 64 <= data.size(); at += 64) block(data.data() + at);
  // Fewer than 64 bytes are left here, so they fit, and buffered_ is below 64 whenever update()
  // returns.
  std::copy(data.begin() + at, data.end(), buffer_.begin());
  buffered_ = data.size() - at;
}

ZEF_Sha256::Digest ZEF_Sha256::finish() {
  // Taken before the padding, because update() adds the padding bytes to length_ as well.
  const std::uint64_t bits = length_ * 8;
  std::array<std::uint8_t, 72> pad{};
  pad[0] = 0x80;
  // Fills up to 56 bytes past a block boundary so that the 8-byte length ends a block. With 3
  // bytes buffered it is 53; with 60 there is no room left, so it is 60, giving 120 + 8 = 128, two
  // blocks. The range is 1 to 64, so the 0x80 byte always fits.
  const std::size_t padLength = (buffered_ < 56 ? 56 : 120) - buffered_;
  std::array<std::uint8_t, 8> size;
  // The length goes in big-endian: the first byte is the top one, shifted by 56.
  for (int i = 0; i < 8; ++i) size[i] = static_cast<std::uint8_t>(bits >> (56 - 8 * i));
  update(std::span(pad.data(), padLength));
  update(size);
  Digest digest;
  for (int i = 0; i < 8; ++i) zef::bytes::storeBe32(digest.data() + 4 * i, h_[i]);
  return digest;
}

ZEF_Sha256::Digest ZEF_Sha256_of(std::span<const std::uint8_t> data) {
  ZEF_Sha256 sha;
  sha.update(data);
  return sha.finish();
}

std::optional<ZEF_Sha256::Digest> ZEF_Sha256_ofFile(const std::filesystem::path& file) {
  ZEF_StreamPtr stream(ZEF_Stream_openFile(file, ZEF_STREAM_READ));
  if (!stream || !stream->handle) return std::nullopt;
  ZEF_Sha256 sha;
  std::array<std::uint8_t, 65536> chunk;
  for (;;) {
    const std::int32_t n =
        ZEF_Stream_read(stream.get(), chunk.data(), static_cast<std::int32_t>(chunk.size()));
    if (n <= 0) break;  // a file stream gives -1 at its end
    sha.update(std::span(chunk.data(), static_cast<std::size_t>(n)));
  }
  return sha.finish();
}

std::string ZEF_Sha256_hex(const ZEF_Sha256::Digest& digest) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string text;
  for (std::uint8_t b : digest) {
    // High half first, so 0xa5 becomes "a5".
    text.push_back(kHex[b >> 4]);
    text.push_back(kHex[b & 15]);
  }
  return text;
}

bool ZEF_Sha256_fileMatches(const std::filesystem::path& file, std::string_view expectedHex) {
  // The exact length keeps the index 2 * i + 1 below in range, and a malformed expectation is
  // refused before the file is read.
  if (expectedHex.size() != 64) return false;
  ZEF_Sha256::Digest expected;
  for (std::size_t i = 0; i < expected.size(); ++i) {
    const int hi = hexDigit(expectedHex[2 * i]), lo = hexDigit(expectedHex[2 * i + 1]);
    if (hi < 0 || lo < 0) return false;
    expected[i] = static_cast<std::uint8_t>(hi * 16 + lo);
  }
  const std::optional<ZEF_Sha256::Digest> actual = ZEF_Sha256_ofFile(file);
  return actual && *actual == expected;
}
