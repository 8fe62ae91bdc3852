#include "zef_common/url.h"

#include <cstring>
#include <string_view>

namespace {

char lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool containsNoCase(std::string_view text, std::string_view word) {
  if (word.size() > text.size()) return false;
  for (std::size_t i = 0; i + word.size() <= text.size(); ++i) {
    std::size_t k = 0;
    while (k < word.size() && lower(text[i + k]) == lower(word[k])) ++k;
    if (k == word.size()) return true;
  }
  return false;
}

// Leading decimal digits; a value too large for a port saturates so that it
// is rejected rather than wrapped into range.
std::uint32_t leadingNumber(std::string_view text) {
  std::uint32_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') break;
    value = value * 10 + static_cast<std::uint32_t>(c - '0');
    if (value > 0xFFFFFF) value = 0xFFFFFF;
  }
  return value;
}

bool parsePort(std::string_view digits, std::uint16_t* port) {
  const std::uint32_t value = leadingNumber(digits);
  if (value < 1 || value > 65534) return false;
  *port = static_cast<std::uint16_t>(value);
  return true;
}

std::string cut(std::string_view text) { return std::string(text.substr(0, kZefUrlTextMax)); }

}  // namespace

int ZEF_Url_parse(const char* url, std::string* host, std::string* path, std::uint16_t* port) {
  if (!url || !host || !path || !port) return -1;
  std::string_view rest(url);
  for (char c : rest)
    if (static_cast<unsigned char>(c) <= 0x20 || c == 0x7F) return -1;
  if (containsNoCase(rest, "http://")) rest.remove_prefix(7);
  const std::size_t slash = rest.find('/');
  if (slash == std::string_view::npos) return -1;
  std::string_view authority = rest.substr(0, slash);
  std::uint16_t number = 80;
  std::string_view name = authority;
  if (!authority.empty() && authority.front() == '[') {
    const std::size_t close = authority.find(']');
    if (close == std::string_view::npos) return -1;
    name = authority.substr(1, close - 1);
    const std::string_view after = authority.substr(close + 1);
    if (!after.empty() && (after.front() != ':' || !parsePort(after.substr(1), &number))) return -1;
  } else if (const std::size_t colon = authority.find(':'); colon != std::string_view::npos) {
    if (!parsePort(authority.substr(colon + 1), &number)) return -1;
    name = authority.substr(0, colon);
  }
  *host = cut(name);
  *port = number;
  *path = cut(rest.substr(slash));
  return 0;
}
