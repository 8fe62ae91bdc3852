// Splitting a URL into host, port and path for the HTTP client. Only the
// forms http://host[:port]/path and https://host[:port]/path are served; an
// IPv6 literal is written in brackets, http://[::1]:8080/path.
#pragma once

#include <cstdint>
#include <string>

// Longest host and path kept; longer texts are cut.
inline constexpr std::size_t kZefUrlTextMax = 1023;

// 0 with host (brackets of an IPv6 literal removed), path (from the first
// "/" after the host), port (80, or 443 for https, when none is written) and
// secure (whether the URL begins with "https://", in any case), or -1: no "/"
// after the host, a port outside 1..65534, an unclosed "[", or a space or
// control character anywhere in the URL (it would change the request text),
// text after the "]" of an IPv6 literal other than a port, or an empty host
// or one with other characters than letters, digits, "-", "." and "_" (hex
// digits, ":" and "." in brackets): "user@host" names no plain host.
// A URL without "https://" at its start is http; a text holding "http://"
// anywhere loses its first seven characters.
int ZEF_Url_parse(const char* url, std::string* host, std::string* path, std::uint16_t* port,
                  bool* secure = nullptr);
