/*
 * Splits a URL by narrowing views over the caller's text: the scheme is taken off, the first slash
 * parts authority from path, and the authority gives host and optional port. The results are
 * copied out only after every check has passed, so on -1 the caller's variables keep their values.
 * Letter case is ignored for ASCII only, whatever the locale.
 */
#include "zef_common/url.h"

#include <cstring>
#include <string_view>

namespace {

char lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool startsNoCase(std::string_view text, std::string_view word) {
  if (word.size() > text.size()) return false;
  for (std::size_t i = 0; i < word.size(); ++i)
    if (lower(text[i]) != lower(word[i])) return false;
  return true;
}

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
    // Clamping each round also prevents overflow: 16777215 * 10 + 9 = 167772159 still fits in 32
    // bits.
    if (value > 0xFFFFFF) value = 0xFFFFFF;
  }
  return value;
}

// No digits count as 0, so "host:/" is refused; port is written only on success.
bool parsePort(std::string_view digits, std::uint16_t* port) {
  const std::uint32_t value = leadingNumber(digits);
  if (value < 1 || value > 65534) return false;
  *port = static_cast<std::uint16_t>(value);
  return true;
}

// A name or address, nothing that the URL grammar would read as a user, a
// password or another part: letters, digits, "-", "." and "_"; an IPv6
// literal holds hex digits, ":" and ".".
bool plainHost(std::string_view name, bool literal) {
  if (name.empty()) return false;
  for (char c : name) {
    // Plain names use hex too, for their digits.
    const bool hex = (c >= '0' && c <= '9') || (lower(c) >= 'a' && lower(c) <= 'f');
    const bool ok =
        literal ? (hex || c == ':' || c == '.')
                : (hex || (lower(c) >= 'a' && lower(c) <= 'z') || c == '-' || c == '.' || c == '_');
    if (!ok) return false;
  }
  return true;
}

std::string cut(std::string_view text) { return std::string(text.substr(0, kZefUrlTextMax)); }

}  // namespace

int ZEF_Url_parse(const char* url, std::string* host, std::string* path, std::uint16_t* port,
                  bool* secure) {
  if (!url || !host || !path || !port) return -1;
  std::string_view rest(url);
  // The cast keeps bytes from 0x80 up from turning negative where char is signed, which would
  // refuse them as control characters.
  for (char c : rest)
    if (static_cast<unsigned char>(c) <= 0x20 || c == 0x7F) return -1;
  const bool https = startsNoCase(rest, "https://");
  if (https) {
    rest.remove_prefix(8);
  } else if (containsNoCase(rest, "http://")) {
    rest.remove_prefix(7);
  }
  const std::size_t slash = rest.find('/');
  if (slash == std::string_view::npos) return -1;
  std::string_view authority = rest.substr(0, slash);
  // Stays the default when no port is written.
  std::uint16_t number = https ? 443 : 80;
  std::string_view name = authority;
  const bool literal = !authority.empty() && authority.front() == '[';
  if (literal) {
    // "[::1]:8080" has its "]" at index 4, which gives the name "::1" and the remainder ":8080".
    const std::size_t close = authority.find(']');
    if (close == std::string_view::npos) return -1;
    name = authority.substr(1, close - 1);
    const std::string_view after = authority.substr(close + 1);
    if (!after.empty() && (after.front() != ':' || !parsePort(after.substr(1), &number))) return -1;
  } else if (const std::size_t colon = authority.find(':'); colon != std::string_view::npos) {
    // An unbracketed "::1" fails here: it splits at its first colon, and the ":1" left over begins
    // with no digit.
    if (!parsePort(authority.substr(colon + 1), &number)) return -1;
    name = authority.substr(0, colon);
  }
  if (!plainHost(name, literal)) return -1;
  *host = cut(name);
  *port = number;
  *path = cut(rest.substr(slash));
  if (secure) *secure = https;
  return 0;
}
