// Splitting an http URL into host, port and path for the HTTP client. Only
// the plain form http://host[:port]/path is served; an IPv6 literal is
// written in brackets, http://[::1]:8080/path.
#pragma once

#include <cstdint>
#include <string>

// Longest host and path kept; longer texts are cut.
inline constexpr std::size_t kZefUrlTextMax = 1023;

// 0 with host (brackets of an IPv6 literal removed), path (from the first
// "/" after the host) and port (80 when none is written), or -1: no "/"
// after the host, a port outside 1..65534, an unclosed "[", or a space or
// control character anywhere in the URL (it would change the request text),
// or text after the "]" of an IPv6 literal other than a port.
int ZEF_Url_parse(const char* url, std::string* host, std::string* path, std::uint16_t* port);
