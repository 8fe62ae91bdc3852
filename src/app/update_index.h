// The update index the brand's server publishes: line 1 the newest package
// version, line 2 the package URL, and optionally line 3 "sha256=" and the
// package's SHA-256 in hexadecimal. Lines are read as the line reader reads
// them (1023 bytes at most; a longer line's rest is the next line; trailing
// blanks trimmed).
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

// Longest digest text kept from line 3; a longer one cannot match anyway.
inline constexpr std::size_t kZEF_IndexDigestMax = 128;

struct ZEF_UpdateIndex {
  // The version of line 1; 0 when it holds none (no digits, or more than
  // fit 32 bits). Only a version above 0 names a package.
  std::int32_t version = 0;
  // Line 2, empty when there is none or no version above 0.
  std::string packageUrl;
  // What follows "sha256=" (any case) on line 3, as written but for the
  // blanks right after the equals sign; none when
  // line 3 does not begin so. A text that is no 64 hexadecimal digits
  // matches no download.
  std::optional<std::string> packageSha256;
};

// Line 1: optional blanks, an optional "+" or "-", decimal digits; what
// follows the digits (a fraction, letters) is ignored. None without digits
// or when the number does not fit 32 bits: 5,000 sevens are no version.
std::optional<std::int32_t> ZEF_UpdateIndex_version(std::string_view line);

ZEF_UpdateIndex ZEF_UpdateIndex_parse(std::span<const std::uint8_t> bytes);
