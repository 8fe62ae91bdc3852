// Fuzzes the update index reader: any text gives a version, a URL and a
// digest within their bounds, a URL and a digest only with a version above
// 0, and the version line agrees with a reference that compares digit
// strings instead of doing arithmetic.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "app/update_index.h"
#include "common/check.h"

using fuzz::check;

namespace {

// The version rule, written another way: blanks, a sign, the digits; a
// number fits when its digits without leading zeros, as text, are at most
// "2147483647".
std::optional<std::int32_t> referenceVersion(std::string_view line) {
  std::size_t at = line.find_first_not_of(" \t\r\n");
  if (at == std::string_view::npos) return std::nullopt;
  bool negative = false;
  if (line[at] == '+' || line[at] == '-') negative = line[at++] == '-';
  const std::size_t end = line.find_first_not_of("0123456789", at);
  std::string_view digits = line.substr(at, end == std::string_view::npos ? end : end - at);
  if (digits.empty()) return std::nullopt;
  digits.remove_prefix(std::min(digits.find_first_not_of('0'), digits.size() - 1));
  constexpr std::string_view kMax = "2147483647";
  if (digits.size() > kMax.size() || (digits.size() == kMax.size() && digits > kMax))
    return std::nullopt;
  std::int32_t value = 0;
  for (char c : digits) value = value * 10 + (c - '0');
  return negative ? -value : value;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> bytes(data, size);
  const ZEF_UpdateIndex index = ZEF_UpdateIndex_parse(bytes);
  check(index.packageUrl.size() <= 1023);
  check(index.packageUrl.find('\n') == std::string::npos);
  if (index.version <= 0) {
    check(index.packageUrl.empty());
    check(!index.packageSha256);
  }
  if (index.packageSha256) check(index.packageSha256->size() <= kZEF_IndexDigestMax);

  // Any text as one version line, NULs included.
  const std::string_view line(reinterpret_cast<const char*>(data), size);
  check(ZEF_UpdateIndex_version(line) == referenceVersion(line));
  return 0;
}
