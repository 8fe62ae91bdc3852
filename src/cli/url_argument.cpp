#include "cli/url_argument.h"

#include <cstdint>

#include "zef_common/http.h"
#include "zef_common/url.h"

namespace zef::cli {

std::string unusableUrl(const std::string& url) {
  std::string host, path;
  std::uint16_t port = 0;
  bool secure = false;
  if (ZEF_Url_parse(url.c_str(), &host, &path, &port, &secure) == 0) return {};
  return url + ": " + ZEF_HttpError_text(ZEF_HttpError::badUrl);
}

}  // namespace zef::cli
