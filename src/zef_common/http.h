// The one HTTP client of the program: a single HTTP/1.1 GET over plain TCP
// whose body is streamed into any ZEF_Stream, reporting progress to a
// callback. No TLS, proxy, keep-alive or chunked coding: a body is delivered
// only when the answer is 200 and carries a Content-length, and never more
// bytes than it announces.
#pragma once

#include <cstdint>
#include <string>

#include "zef_common/socket.h"
#include "zef_common/stream.h"

// (user value, permyriad = received / total x 10000 truncated, received, total).
using ZEF_HttpProgress = void (*)(void* user, std::int32_t permyriad, std::uint32_t received,
                                  std::uint32_t total);

struct ZEF_HttpOptions {
  // Silence on connect, send or receive longer than this fails the call; 0 waits forever.
  std::uint32_t timeoutMs = kZefSocketTimeoutMs;
  // Location hops followed from 200 answers; one more fails the call (a loop ends here).
  std::uint32_t maxHops = 5;
  // A Content-length above this fails the call before any body byte is read.
  std::uint32_t maxBody = 0xFFFFFFFFu;
};

// Reads the status line and the header lines up to the empty line. Returns
// the status, or -1 when the status line is not an HTTP status line, the
// Content-length does not fit 32 bits, or the head runs past 64 KiB.
// length is set to 0 first and location cleared first (at most 1023
// characters are kept).
int ZEF_Http_readHead(ZEF_Stream* stream, std::uint32_t* length, std::string* location);

// 1 when the whole announced body (possibly none) was written to target, 0
// otherwise: a rejected URL, no connection, the request not sent, no valid
// head, a status other than 200, too many Location hops, a body over the
// limit, a target that does not take the bytes, or a transfer cut short by
// the peer, an error or the time-out (the bytes received so far stay in
// target). Blocks the caller; target is not closed.
int ZEF_Http_get(const char* url, ZEF_Stream* target, ZEF_HttpProgress progress, void* user);
int ZEF_Http_get(const char* url, ZEF_Stream* target, ZEF_HttpProgress progress, void* user,
                 const ZEF_HttpOptions& options);
