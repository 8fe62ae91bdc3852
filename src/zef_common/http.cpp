#include "zef_common/http.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <new>
#include <string_view>
#include <vector>

#include "zef_common/url.h"

namespace {

constexpr std::int32_t kHeadLineCapacity = 8192;
constexpr std::uint32_t kHeadMax = 64 * 1024;
// Large reads keep the loopback and LAN case from being bound by call count.
constexpr std::uint32_t kBodyChunk = 256 * 1024;

char lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

std::size_t findNoCase(std::string_view text, std::string_view word) {
  if (word.size() > text.size()) return std::string_view::npos;
  for (std::size_t i = 0; i + word.size() <= text.size(); ++i) {
    std::size_t k = 0;
    while (k < word.size() && lower(text[i + k]) == lower(word[k])) ++k;
    if (k == word.size()) return i;
  }
  return std::string_view::npos;
}

// The value of a header whose name was found at `match`: after the first ":"
// that follows, with the blanks after the colon skipped. False without a colon.
bool headerValue(std::string_view line, std::size_t match, std::string_view* value) {
  const std::size_t colon = line.find(':', match);
  if (colon == std::string_view::npos) return false;
  std::string_view v = line.substr(colon + 1);
  while (!v.empty() && (v.front() == ' ' || v.front() == '\t')) v.remove_prefix(1);
  *value = v;
  return true;
}

// Leading digits, saturating at 2^32 so an oversized value can be told apart.
std::uint64_t leadingNumber(std::string_view text) {
  std::uint64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') break;
    value = std::min<std::uint64_t>(value * 10 + static_cast<unsigned>(c - '0'), 1ull << 32);
  }
  return value;
}

struct StreamCloser {
  void operator()(ZEF_Stream* s) const { ZEF_Stream_release(s); }
};
using Connection = std::unique_ptr<ZEF_Stream, StreamCloser>;

std::string requestText(const std::string& path, const std::string& host) {
  // An IPv6 literal goes back into brackets in the Host line.
  const std::string hostLine = host.find(':') != std::string::npos ? "[" + host + "]" : host;
  char request[4096];
  const int n = std::snprintf(request, sizeof request,
                              "GET %s HTTP/1.1\r\nAccept: */*\r\nUser-Agent: Mozilla/5.0 "
                              "(compatible; MSIE 5.01; Windows NT 5.0)\r\nHost: %s\r\nConnection: "
                              "Close\r\n\r\n",
                              path.c_str(), hostLine.c_str());
  if (n <= 0 || static_cast<std::size_t>(n) >= sizeof request) return {};
  return std::string(request, static_cast<std::size_t>(n));
}

int readBody(ZEF_Stream* connection, std::uint32_t length, ZEF_Stream* target,
             ZEF_HttpProgress progress, void* user) {
  std::vector<std::uint8_t> chunk;
  try {
    chunk.resize(std::min(length, kBodyChunk));
  } catch (const std::bad_alloc&) {
    return 0;
  }
  std::uint32_t received = 0;
  std::int32_t reported = 0;
  while (received < length) {
    const std::uint32_t want = std::min<std::uint32_t>(length - received, kBodyChunk);
    const std::int32_t got =
        ZEF_Stream_read(connection, chunk.data(), static_cast<std::int32_t>(want));
    // Peer closed early, an error or the time-out: the body is incomplete.
    if (got <= 0) return 0;
    received += static_cast<std::uint32_t>(got);
    if (progress) {
      const auto permyriad = static_cast<std::int32_t>(static_cast<double>(received) /
                                                       static_cast<double>(length) * 10000.0);
      if (permyriad != reported) {
        reported = permyriad;
        progress(user, permyriad, received, length);
      }
    }
    if (ZEF_Stream_write(target, chunk.data(), got) != got) return 0;
  }
  return 1;
}

}  // namespace

int ZEF_Http_readHead(ZEF_Stream* stream, std::uint32_t* length, std::string* location) {
  if (length) *length = 0;
  if (location) location->clear();
  if (!stream || !length || !location) return -1;
  std::vector<char> line(kHeadLineCapacity);
  std::int32_t used = ZEF_Stream_readLine(line.data(), stream, kHeadLineCapacity);
  const std::string_view status(line.data());
  const std::size_t space = status.find(' ');
  if (used < 0 || space == std::string_view::npos ||
      findNoCase(status, "HTTP") == std::string_view::npos)
    return -1;
  const int code =
      static_cast<int>(std::min<std::uint64_t>(leadingNumber(status.substr(space + 1)), 999999));
  std::uint32_t headBytes = static_cast<std::uint32_t>(used);
  for (;;) {
    used = ZEF_Stream_readLine(line.data(), stream, kHeadLineCapacity);
    if (used < 0) break;
    headBytes += static_cast<std::uint32_t>(used);
    if (headBytes > kHeadMax) return -1;
    const std::string_view text(line.data());
    if (text.empty()) break;
    std::string_view value;
    if (const std::size_t at = findNoCase(text, "Content-length"); at != std::string_view::npos) {
      if (!headerValue(text, at, &value)) continue;
      const std::uint64_t n = leadingNumber(value);
      if (n > 0xFFFFFFFFull) return -1;
      *length = static_cast<std::uint32_t>(n);
    } else if (const std::size_t loc = findNoCase(text, "Location");
               loc != std::string_view::npos) {
      if (!headerValue(text, loc, &value)) continue;
      location->assign(value.substr(0, 1023));
    }
  }
  return code;
}

int ZEF_Http_get(const char* url, ZEF_Stream* target, ZEF_HttpProgress progress, void* user) {
  return ZEF_Http_get(url, target, progress, user, ZEF_HttpOptions{});
}

int ZEF_Http_get(const char* url, ZEF_Stream* target, ZEF_HttpProgress progress, void* user,
                 const ZEF_HttpOptions& options) {
  if (!url || !target) return 0;
  std::string current = url;
  for (std::uint32_t hop = 0;; ++hop) {
    std::string host, path;
    std::uint16_t port = 0;
    if (ZEF_Url_parse(current.c_str(), &host, &path, &port) != 0) return 0;
    Connection connection(
        ZEF_Stream_openSocket(ZEF_Socket_open(host.c_str(), port, options.timeoutMs)));
    if (!connection) return 0;
    const std::string request = requestText(path, host);
    if (request.empty()) return 0;
    const std::int32_t sent = ZEF_Stream_write(connection.get(), request.data(),
                                               static_cast<std::int32_t>(request.size()));
    if (sent == -1 || sent == 0) return 0;
    std::uint32_t length = 0;
    std::string location;
    if (ZEF_Http_readHead(connection.get(), &length, &location) != 200) return 0;
    if (!location.empty()) {
      if (hop >= options.maxHops) return 0;
      current = location;
      continue;
    }
    if (length > options.maxBody) return 0;
    if (progress) progress(user, 0, 0, length);
    if (length == 0) return 1;
    return readBody(connection.get(), length, target, progress, user);
  }
}
