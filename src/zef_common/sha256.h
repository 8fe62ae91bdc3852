// SHA-256 (FIPS 180-4), for checking downloaded programs against the digests
// the build carries before they are kept or run.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>

class ZEF_Sha256 {
 public:
  using Digest = std::array<std::uint8_t, 32>;
  ZEF_Sha256();
  void update(std::span<const std::uint8_t> data);
  Digest finish();

 private:
  void block(const std::uint8_t* p);
  std::array<std::uint32_t, 8> h_;
  std::array<std::uint8_t, 64> buffer_{};
  std::size_t buffered_ = 0;
  std::uint64_t length_ = 0;
};

ZEF_Sha256::Digest ZEF_Sha256_of(std::span<const std::uint8_t> data);
// The digest of a file's bytes; none when it cannot be read.
std::optional<ZEF_Sha256::Digest> ZEF_Sha256_ofFile(const std::filesystem::path& file);
// 64 lowercase hexadecimal characters.
std::string ZEF_Sha256_hex(const ZEF_Sha256::Digest& digest);
// The file's digest equals the expected one given as 64 hexadecimal
// characters (either case). False for an empty or malformed expectation.
bool ZEF_Sha256_fileMatches(const std::filesystem::path& file, std::string_view expectedHex);
