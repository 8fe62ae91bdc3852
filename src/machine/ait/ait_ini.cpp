/*
 * Finds the update area's size in the vendor tool's description by reading lines forward once,
 * first to the section header, then to the key inside that section. The path form reads the file's
 * head into memory, the bytes form wraps a memory stream around a copy, and both end in the stream
 * form, which does the parsing. Results are plain codes, which the last function turns into a
 * sentence for the user.
 */
#include "machine/ait/ait_ini.h"

#include <array>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "zef_common/nolink_file.h"
#include "zef_common/str.h"

namespace {

constexpr std::string_view kSection = "Part_0";
constexpr std::string_view kKey = "Size";
constexpr std::size_t kHeaderCloseAt = 7;  // "]" right after the six-character name
constexpr std::size_t kEqualsAt = 4;       // "=" right after the four-character key
constexpr std::size_t kMaxValueBytes = 4;

bool equalsIgnoringCase(std::string_view text, std::string_view word) {
  if (text.size() != word.size()) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; };
    if (lower(text[i]) != lower(word[i])) return false;
  }
  return true;
}

// The checks are by fixed position: "[part_0]" passes and text after the "]" is ignored, while a
// blank before the "[" makes the line no header. The length test comes first, so no index runs
// past a short line.
bool isSectionHeader(std::string_view line) {
  return line.size() > kHeaderCloseAt && line[0] == '[' && line[kHeaderCloseAt] == ']' &&
         equalsIgnoringCase(line.substr(1, kSection.size()), kSection);
}

// "Size=0x800" and "SIZE=2048" pass; "Size =2048" does not, as its fifth character is a blank.
bool isSizeLine(std::string_view line) {
  return line.size() > kEqualsAt && line[kEqualsAt] == '=' &&
         equalsIgnoringCase(line.substr(0, kKey.size()), kKey);
}

// "800" has an odd count and becomes "0800", the bytes 08 and 00, so 0x800. The four-byte array
// bounds the result to 32 bits.
std::uint32_t hexValue(std::string_view digits) {
  // The hex-text reader pairs an odd last digit with the terminator, which
  // would read "0x800" as 0x8000; a leading 0 keeps the digits' value.
  std::size_t count = 0;
  for (char c : digits) count += ZEF_Str_isAlnum(static_cast<unsigned char>(c)) ? 1 : 0;
  std::string text = (count % 2 == 1 ? "0" : "") + std::string(digits);
  std::array<std::uint8_t, kMaxValueBytes> bytes{};
  const std::size_t n = ZEF_Str_hexToBytes(text.c_str(), bytes, text.size());
  std::uint32_t value = 0;
  for (std::size_t i = 0; i < n; ++i) value = (value << 8) | bytes[i];
  return value;
}

std::uint32_t decimalValue(std::string_view text) {
  std::size_t at = 0;
  while (at < text.size() && (text[at] == ' ' || text[at] == '\t')) ++at;
  std::uint64_t value = 0;
  for (; at < text.size() && text[at] >= '0' && text[at] <= '9'; ++at) {
    value = value * 10 + static_cast<std::uint64_t>(text[at] - '0');
    // Tested after each digit, so the value is at most 0xFFFFFFFF before the next multiplication
    // and cannot overflow its 64 bits.
    if (value > 0xFFFFFFFFu) return 0xFFFFFFFFu;
  }
  return static_cast<std::uint32_t>(value);
}

}  // namespace

// *out is left untouched until the key is found, so the results for a missing section or key do
// not change the caller's value.
int ZEF_Ini_readPart0SizeFrom(ZEF_Stream* stream, std::uint32_t* out) {
  if (stream == nullptr || out == nullptr) return ZEF_INI_NO_ARGUMENT;
  std::array<char, kZEF_IniLineCapacity> buffer{};
  auto nextLine = [&](std::string_view* line) {
    if (ZEF_Stream_readLine(buffer.data(), stream, kZEF_IniLineCapacity) < 0) return false;
    // A zero byte in the file ends the line's text, as the buffer is a C text.
    *line = std::string_view(buffer.data(), std::strlen(buffer.data()));
    return true;
  };

  std::string_view line;
  for (;;) {
    if (!nextLine(&line)) return ZEF_INI_NO_SECTION;
    if (line.starts_with(';') || line.starts_with('#')) continue;
    if (isSectionHeader(line)) break;
  }
  for (;;) {
    if (!nextLine(&line)) return ZEF_INI_NO_KEY;
    if (line.starts_with(';')) continue;
    // The next header ends the search, so a Size in a later section is never taken for this one.
    if (line.starts_with('[')) return ZEF_INI_NO_KEY;
    if (isSizeLine(line)) break;
  }
  *out = 0;
  const std::string_view value = line.substr(kEqualsAt + 1);
  // Only a value without a single character is empty; text that starts with no digit, such as
  // "abc", reads as 0 with ZEF_INI_OK.
  if (value.empty()) return ZEF_INI_EMPTY_VALUE;
  if (value.starts_with("0x") || value.starts_with("0X")) {
    *out = hexValue(value.substr(2));
  } else {
    *out = decimalValue(value);
  }
  return ZEF_INI_OK;
}

int ZEF_Ini_readPart0Size(const std::filesystem::path& path, std::uint32_t* out) {
  if (path.empty() || out == nullptr) return ZEF_INI_NO_ARGUMENT;
  // Only a plain file, never waited on (a FIFO in its place is refused), and
  // only as much of it as a tool's description could need.
  const std::optional<std::vector<std::uint8_t>> text = ZEF_NoLink_readHead(path, kZEF_IniMaxBytes);
  if (!text) return ZEF_INI_CANNOT_OPEN;
  return ZEF_Ini_part0SizeOf(*text, out);
}

int ZEF_Ini_part0SizeOf(std::span<const std::uint8_t> text, std::uint32_t* out) {
  if (out == nullptr) return ZEF_INI_NO_ARGUMENT;
  // Declared before the stream, so it is destroyed after it and the bytes outlast their reader.
  std::vector<std::uint8_t> copy(text.begin(), text.end());
  // Without bytes the stream owns an empty buffer of its own.
  ZEF_StreamPtr stream(ZEF_Stream_openMemory(copy.empty() ? nullptr : copy.data(),
                                             static_cast<std::uint32_t>(copy.size()),
                                             ZEF_STREAM_READ));
  if (!stream) return ZEF_INI_CANNOT_OPEN;
  return ZEF_Ini_readPart0SizeFrom(stream.get(), out);
}

// A code without a sentence of its own, such as ZEF_INI_NO_ARGUMENT, shows its number: "(-1)".
std::string ZEF_Ini_describe(int result, const std::string& name) {
  switch (result) {
    case ZEF_INI_OK:
      return name + " names the size";
    case ZEF_INI_NO_SECTION:
      return name + " has no [Part_0] section";
    case ZEF_INI_NO_KEY:
      return name + " has no Size in its [Part_0] section";
    case ZEF_INI_EMPTY_VALUE:
      return name + " gives no value for Size in its [Part_0] section";
    case ZEF_INI_CANNOT_OPEN:
      return name + " cannot be read";
    default:
      return name + " cannot be read (" + std::to_string(result) + ")";
  }
}
