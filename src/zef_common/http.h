// The one HTTP client of the program: a single HTTP/1.1 GET (libcurl on
// Linux, WinHTTP on Windows) whose body is streamed into any ZEF_Stream,
// reporting progress to a callback. http and https URLs only; no proxy, no cookies, no
// credentials. A body is delivered only from a 200 answer and only whole: as
// long as its Content-Length says, or, without one, chunked or up to the
// server's close.
#pragma once

#include <cstdint>
#include <stop_token>
#include <string>

#include "tarnlo_settings.h"
#include "zef_common/stream.h"

// (user value, permyriad = received / total x 10000 truncated, received,
// total). total is the Content-Length, 0 when the answer gives none; then
// only the first call (0, 0, 0) comes.
using ZEF_HttpProgress = void (*)(void* user, std::int32_t permyriad, std::uint32_t received,
                                  std::uint32_t total);

struct ZEF_HttpOptions {
  // Connecting, or the body moving fewer than lowSpeedBytes a second
  // (averaged over this long), for this long fails the call: a silent or a
  // dripping server. 0: no such limit.
  std::uint32_t timeoutMs = zef_settings::kHttpStallMs;
  std::uint32_t lowSpeedBytes = zef_settings::kHttpLowSpeedBytes;
  // The whole call may take deadlineBaseMs plus one second per
  // deadlineBytesPerSecond of the body (the Content-Length; without one the
  // body cap when there is one, else what has arrived so far).
  // deadlineBytesPerSecond 0: no total limit.
  std::uint32_t deadlineBaseMs = zef_settings::kHttpDeadlineBaseMs;
  std::uint32_t deadlineBytesPerSecond = zef_settings::kHttpDeadlineBytesPerSecond;
  // Location hops followed from 200 answers; one more fails the call (a loop
  // ends here). Each hop goes to http or https only.
  std::uint32_t maxHops = 5;
  // A body that is, or grows, larger fails the call; an announced one before
  // any of it is read.
  std::uint32_t maxBody = 0xFFFFFFFFu;
  // The PEM file of the certificates https servers are checked against;
  // empty: the system's store.
  std::string caFile;
  // A stop asked for here ends the call at once as a failure, in whatever
  // phase it is (name lookup, connecting, a silent server, the body): a
  // program that is closing never waits for its downloads.
  std::stop_token stop;
};

// Why a call failed, in words a user can be shown. Both backends name the
// same case the same way.
enum class ZEF_HttpError : std::uint8_t {
  none,             // the call succeeded
  badUrl,           // "not an http or https URL"
  nameNotResolved,  // "name not resolved"
  refused,          // "connection refused"
  cannotConnect,    // "cannot connect" (no route, network down, ...)
  timedOut,         // "timed out": connecting, a stalled or too slow body, the total deadline
  tls,              // "TLS failure": the handshake or the certificate check
  status,           // an answer other than 200: its status line, "404 Not Found"
  badAnswer,        // "bad answer": no valid status line or head, a length that is no number
  tooManyHops,      // "too many redirects"
  badHop,           // "redirect to a URL that is not http or https"
  tooLarge,         // "too large": over the body cap, announced or growing
  cutShort,         // "cut short": the peer closed or reset before the body was whole
  notWritten,       // "the body could not be written" (the target took fewer bytes)
  stopped,          // "stopped": the options' stop was asked for
  failed,           // "transfer failed": anything else
};

struct ZEF_HttpFailure {
  ZEF_HttpError error = ZEF_HttpError::none;
  // The last answer's status code and its status line after the version
  // ("404 Not Found", printable ASCII only, at most 80 characters); 0 and
  // empty when no status line came (WinHTTP shows a head only once it is
  // whole, so one cut or dripping there gives none).
  std::uint16_t status = 0;
  std::string statusLine;
  // The backend's own words about a transport failure (libcurl's error
  // text), shown after the error's; empty when it gave none.
  std::string detail;
};

// The error's fixed words (above); "" for none.
const char* ZEF_HttpError_text(ZEF_HttpError error);
// What to tell the user: the status line for a status failure ("404 Not
// Found"), otherwise the error's words; "" when nothing failed.
std::string ZEF_HttpFailure_text(const ZEF_HttpFailure& failure);
// The same with the backend's own words in brackets after it, for a reason
// printed in full ("connection refused (Failed to connect to ...)").
std::string ZEF_HttpFailure_reason(const ZEF_HttpFailure& failure);

// 1 when the whole body (possibly none) was written to target, 0 otherwise:
// a rejected URL, no connection, no valid answer head, a status other than
// 200, too many Location hops or one to another scheme, a body over the
// limit, a Content-Length that is negative or no number, a body that ends
// short (also a chunked one without its last chunk), a target that does not
// take the bytes, a server that fails the certificate check, or one that is
// too slow for the limits, or a stop asked for through the options. The bytes received before a
// failure stay in target. Blocks the caller; target is not closed.
[[nodiscard]] int ZEF_Http_get(const char* url, ZEF_Stream* target, ZEF_HttpProgress progress,
                               void* user);
[[nodiscard]] int ZEF_Http_get(const char* url, ZEF_Stream* target, ZEF_HttpProgress progress,
                               void* user, const ZEF_HttpOptions& options);
// The same, filling *failure (when given) with why the call failed; on
// success it is reset to none.
[[nodiscard]] int ZEF_Http_get(const char* url, ZEF_Stream* target, ZEF_HttpProgress progress,
                               void* user, const ZEF_HttpOptions& options,
                               ZEF_HttpFailure* failure);
