// What the two HTTP backends (libcurl, WinHTTP) share, so that they cannot
// decide differently: the checked address of a hop and where its Location
// leads, the fixed request lines, the reading of the answer head, the body's
// size checks and progress calls, the stall and deadline arithmetic. A
// backend only moves bytes: it makes one request (ZEF_HttpBackend_fetch),
// feeds the head lines and body bytes in here and names its transport
// failures; http.cpp follows the hops and fills the failure record.
#pragma once

#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "zef_common/http.h"

namespace zef_http {

inline constexpr std::size_t kHeadMax = 64 * 1024;
inline constexpr std::size_t kLocationMax = 1023;
inline constexpr std::size_t kStatusLineMax = 80;
inline constexpr char kUserAgent[] = "Mozilla/5.0 (compatible; MSIE 5.01; Windows NT 5.0)";

// One hop's URL, from its checked parts.
struct Address {
  bool secure = false;
  std::string host;       // as written, an IPv6 literal without brackets
  std::string authority;  // host, an IPv6 literal in brackets
  std::uint16_t port = 0;
  std::string path;
  std::string url() const;
};

// False for a URL the client does not serve (see ZEF_Url_parse).
bool parseAddress(const std::string& text, Address* out);

// The next hop's URL text: a Location from the root ("/x") or without a
// scheme ("//host/x") is taken relative to the current address; any other
// text is read as a URL of its own.
std::string nextUrl(const Address& current, const std::string& location);

// The request's header lines after the request line, in the order sent; the
// Host line carries no port.
std::vector<std::string> requestLines(const Address& address);

// The answer head, line by line: interim 1xx answers are skipped; the head
// ends with its empty line.
class Head {
 public:
  enum class State { reading, done, failed };

  // One line as received, with or without its line end.
  State feed(std::string_view raw);
  State state() const { return state_; }
  // Why the head failed: a status other than 200, or a malformed head.
  ZEF_HttpError error() const { return error_; }
  std::uint16_t status() const { return status_; }
  const std::string& statusLine() const { return statusLine_; }
  // A 200 that moves the fetch elsewhere.
  const std::string& location() const { return location_; }
  // The announced length; none without one and for a chunked body.
  std::optional<std::uint64_t> length() const;

 private:
  State fail(ZEF_HttpError error);
  bool statusLine(std::string_view line);
  State headerLine(std::string_view raw, std::string_view line);

  State state_ = State::reading;
  ZEF_HttpError error_ = ZEF_HttpError::none;
  std::size_t bytes_ = 0;
  bool expectStatus_ = true;
  std::uint16_t status_ = 0;
  std::string statusLine_;
  std::string location_;
  std::optional<std::uint64_t> length_;
  bool lengthBad_ = false;
  bool chunked_ = false;
};

// The body as it reaches the target: the cap, announced or growing, the
// announced length as its end, and the progress calls.
class Body {
 public:
  Body(ZEF_Stream* target, ZEF_HttpProgress progress, void* user, std::uint32_t maxBody)
      : target_(target), progress_(progress), user_(user), maxBody_(maxBody) {}

  // The head's announced length, before any byte is taken: false (too
  // large) when it is over the cap.
  bool announce(std::optional<std::uint64_t> length);
  // Body bytes as they come; those past an announced length are dropped.
  // False when the cap is passed or the target takes fewer bytes.
  bool take(const char* data, std::size_t n);
  // The announced length has arrived: nothing more is wanted.
  bool full() const { return length_ && received_ >= *length_; }
  // The transfer ended without a transport failure: false (cut short) when
  // fewer bytes than announced came. The first progress call of an empty
  // body is made here.
  bool finish();
  std::uint32_t received() const { return received_; }
  ZEF_HttpError error() const { return error_; }

 private:
  void begin();

  ZEF_Stream* target_;
  ZEF_HttpProgress progress_;
  void* user_;
  std::uint32_t maxBody_;
  std::optional<std::uint64_t> length_;
  bool begun_ = false;
  std::uint32_t total_ = 0;
  std::uint32_t received_ = 0;
  std::int32_t reported_ = 0;
  ZEF_HttpError error_ = ZEF_HttpError::none;
};

// The stall limit and the total deadline of one hop.
class Pace {
 public:
  explicit Pace(const ZEF_HttpOptions& options);
  // ms since the hop began, the announced length (0 or less: none) and the
  // body bytes so far: true when the transfer is too slow for the limits.
  bool tooSlow(std::int64_t ms, std::int64_t expected, std::int64_t received);
  // How often a backend that drives its own waiting should look.
  std::int64_t stepMs() const;

 private:
  struct Sample {
    std::int64_t ms;
    std::int64_t bytes;
  };
  const ZEF_HttpOptions& options_;
  std::deque<Sample> samples_{{0, 0}};
};

// One request of a hop, between http.cpp and a backend.
struct Exchange {
  Exchange(const Address& address, const ZEF_HttpOptions& options, ZEF_Stream* target,
           ZEF_HttpProgress progress, void* user)
      : address(address),
        options(options),
        body(target, progress, user, options.maxBody),
        pace(options) {}

  // A transport failure as the backend saw it, with the backend's own words
  // about it when it has some; the first one stays.
  void fail(ZEF_HttpError error, std::string detail = {}) {
    if (transport != ZEF_HttpError::none) return;
    transport = error;
    transportDetail = std::move(detail);
  }
  bool stopped() const { return options.stop.stop_requested(); }
  // Why the hop failed, none when it did not: what the head or the body
  // decided comes first (a backend aborts because of it), then the transport.
  ZEF_HttpError reason() const;

  const Address& address;
  const ZEF_HttpOptions& options;
  Head head;
  Body body;
  Pace pace;
  ZEF_HttpError transport = ZEF_HttpError::none;
  std::string transportDetail;
};

}  // namespace zef_http

// The backend's one request: connect, send the fixed request, feed the head
// to exchange.head and, when it is done without a Location on a 200, the
// body to exchange.body until it ends, checking exchange.pace throughout
// and ending at once when exchange.stopped(). Failures go to exchange.fail.
void ZEF_HttpBackend_fetch(zef_http::Exchange& exchange);
