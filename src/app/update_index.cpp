/*
 * Turns the bytes of an update index into a ZEF_UpdateIndex. ZEF_UpdateIndex_parse reads up to
 * three lines through a memory stream, and each depends on the one before: without a positive
 * version no URL is read, and without a second line no digest. What was filled so far is returned,
 * so a short index gives a partial result, not an error.
 */
#include "app/update_index.h"

#include <limits>
#include <vector>

#include "zef_common/stream.h"

namespace {

constexpr std::int32_t kLineCapacity = 1024;
constexpr std::string_view kDigestPrefix = "sha256=";

char lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool startsNoCase(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i)
    if (lower(text[i]) != lower(prefix[i])) return false;
  return true;
}

}  // namespace

std::optional<std::int32_t> ZEF_UpdateIndex_version(std::string_view line) {
  std::size_t at = 0;
  while (at < line.size() &&
         (line[at] == ' ' || line[at] == '\t' || line[at] == '\r' || line[at] == '\n'))
    ++at;
  bool negative = false;
  // Takes one sign at most, so "+-5" has no digits and gives none.
  if (at < line.size() && (line[at] == '+' || line[at] == '-')) negative = line[at++] == '-';
  std::int64_t value = 0;
  std::size_t digits = 0;
  for (; at < line.size() && line[at] >= '0' && line[at] <= '9'; ++at, ++digits) {
    value = value * 10 + (line[at] - '0');
    // Tested after each digit, so the 64-bit value cannot overflow however long the line is.
    // 2147483647 passes; 2147483648 gives none, with a minus sign too.
    if (value > std::numeric_limits<std::int32_t>::max()) return std::nullopt;
  }
  if (digits == 0) return std::nullopt;
  return static_cast<std::int32_t>(negative ? -value : value);
}

ZEF_UpdateIndex ZEF_UpdateIndex_parse(std::span<const std::uint8_t> bytes) {
  ZEF_UpdateIndex index;
  if (bytes.empty()) return index;
  // The reader takes a writable buffer; it only reads it.
  std::vector<std::uint8_t> copy(bytes.begin(), bytes.end());
  ZEF_StreamPtr in(
      ZEF_Stream_openMemory(copy.data(), static_cast<std::uint32_t>(copy.size()), ZEF_STREAM_READ));
  if (!in) return index;
  char line[kLineCapacity];
  ZEF_Stream_readLine(line, in.get(), kLineCapacity);
  // "abc" becomes 0, while "-3" is kept as -3; both end the parse here.
  index.version = ZEF_UpdateIndex_version(line).value_or(0);
  if (index.version <= 0) return index;
  // A missing second line leaves the URL empty.
  if (ZEF_Stream_readLine(line, in.get(), kLineCapacity) < 0) return index;
  index.packageUrl = line;
  if (ZEF_Stream_readLine(line, in.get(), kLineCapacity) < 0) return index;
  const std::string_view third(line);
  if (startsNoCase(third, kDigestPrefix)) {
    // "sha256= HEX" as people write it: blanks after the sign are no digits.
    std::string_view digest = third.substr(kDigestPrefix.size());
    while (!digest.empty() && (digest.front() == ' ' || digest.front() == '\t'))
      digest.remove_prefix(1);
    // "sha256=" with nothing after it gives an empty digest, which differs from none.
    index.packageSha256 = std::string(digest.substr(0, kZEF_IndexDigestMax));
  }
  return index;
}
