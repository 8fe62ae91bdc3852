// Fuzzes the URL split of the HTTP client (the package URL comes from the
// update index, redirects from the server). A URL taken gives a plain host, a
// path from "/" and a port in range; nothing taken holds a blank or a control
// character that would change the request.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "common/check.h"
#include "zef_common/url.h"

using fuzz::check;

namespace {

bool plain(const std::string& text) {
  for (char c : text)
    if (static_cast<unsigned char>(c) <= 0x20 || c == 0x7F) return false;
  return true;
}

bool startsWithHttps(std::string_view text) {
  constexpr std::string_view kHttps = "https://";
  if (text.size() < kHttps.size()) return false;
  for (std::size_t i = 0; i < kHttps.size(); ++i) {
    const char c = text[i];
    if ((c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c) != kHttps[i]) return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // A C string: the text up to its first NUL.
  const std::string url(reinterpret_cast<const char*>(data), size);
  std::string host;
  std::string path;
  std::uint16_t port = 0;
  bool secure = false;
  if (ZEF_Url_parse(url.c_str(), &host, &path, &port, &secure) != 0) return 0;
  check(!host.empty() && host.size() <= kZefUrlTextMax && plain(host));
  check(host.find_first_of("@/?#[]") == std::string::npos);
  check(!path.empty() && path.front() == '/' && path.size() <= kZefUrlTextMax && plain(path));
  check(port >= 1 && port <= 65534);
  check(secure == startsWithHttps(url.c_str()));
  // Written again as a URL, the same parts come back.
  const std::string again = std::string(secure ? "https://" : "http://") +
                            (host.find(':') != std::string::npos ? "[" + host + "]" : host) + ":" +
                            std::to_string(port) + path;
  std::string host2;
  std::string path2;
  std::uint16_t port2 = 0;
  bool secure2 = false;
  check(ZEF_Url_parse(again.c_str(), &host2, &path2, &port2, &secure2) == 0);
  check(host2 == host && port2 == port && secure2 == secure);
  check(path2 == path.substr(0, kZefUrlTextMax));
  return 0;
}
