// A URL given on the command line (fetch's URL, --index-url): one the HTTP
// client cannot take is an unusable argument (exit 2), told before anything
// is fetched or written.
#pragma once

#include <string>

namespace zef::cli {

// Empty when the client takes the URL; else the reason, naming it.
std::string unusableUrl(const std::string& url);

}  // namespace zef::cli
