// The client's rules, shared by both backends: the hops, the head, the body's
// size checks and progress, the pace, and the words of a failure.
#include "zef_common/http.h"

#include <algorithm>
#include <chrono>

#include "zef_common/http_exchange.h"
#include "zef_common/url.h"

namespace zef_http {
namespace {

char lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool equalsNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (lower(a[i]) != lower(b[i])) return false;
  return true;
}

bool containsNoCase(std::string_view text, std::string_view word) {
  for (std::size_t i = 0; i + word.size() <= text.size(); ++i)
    if (equalsNoCase(text.substr(i, word.size()), word)) return true;
  return false;
}

bool blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

std::string_view trimmed(std::string_view text) {
  while (!text.empty() && blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && blank(text.back())) text.remove_suffix(1);
  return text;
}

bool digit(char c) { return c >= '0' && c <= '9'; }

// A server's text shown to a user: no control characters or bytes that a
// terminal would act on, and not more than a line.
std::string printable(std::string_view text) {
  std::string out;
  for (char c : text.substr(0, kStatusLineMax)) out += (c >= 0x20 && c < 0x7F) ? c : '?';
  return out;
}

}  // namespace

std::string Address::url() const {
  return (secure ? "https://" : "http://") + authority + ":" + std::to_string(port) + path;
}

bool parseAddress(const std::string& text, Address* out) {
  if (ZEF_Url_parse(text.c_str(), &out->host, &out->path, &out->port, &out->secure) != 0)
    return false;
  out->authority = out->host.find(':') != std::string::npos ? "[" + out->host + "]" : out->host;
  return true;
}

std::string nextUrl(const Address& current, const std::string& location) {
  if (location.rfind("//", 0) == 0) return (current.secure ? "https:" : "http:") + location;
  if (location.rfind('/', 0) == 0) {
    Address next = current;
    next.path = location;
    return next.url();
  }
  return location;
}

std::vector<std::string> requestLines(const Address& address) {
  return {"Accept: */*", std::string("User-Agent: ") + kUserAgent, "Host: " + address.authority,
          "Connection: Close"};
}

// --- head ----------------------------------------------------------------------

Head::State Head::fail(ZEF_HttpError error) {
  error_ = error;
  return state_ = State::failed;
}

// "HTTP/1.1 200 OK": the version's digits, a blank, three digits, then the
// reason (which may be empty).
bool Head::statusLine(std::string_view line) {
  if (line.size() < 5 || !equalsNoCase(line.substr(0, 5), "HTTP/")) return false;
  std::size_t at = 5;
  const std::size_t versionStart = at;
  while (at < line.size() && (digit(line[at]) || line[at] == '.')) ++at;
  if (at == versionStart || at >= line.size() || line[at] != ' ') return false;
  while (at < line.size() && line[at] == ' ') ++at;
  if (line.size() - at < 3 || !digit(line[at]) || !digit(line[at + 1]) || !digit(line[at + 2]))
    return false;
  if (line.size() - at > 3 && line[at + 3] != ' ') return false;
  status_ = static_cast<std::uint16_t>((line[at] - '0') * 100 + (line[at + 1] - '0') * 10 +
                                       (line[at + 2] - '0'));
  statusLine_ = printable(trimmed(line.substr(at)));
  return true;
}

Head::State Head::feed(std::string_view raw) {
  if (state_ != State::reading) return state_;
  bytes_ += raw.size();
  if (bytes_ > kHeadMax) return fail(ZEF_HttpError::badAnswer);
  const std::string_view line = trimmed(raw);
  if (expectStatus_) {
    // A new answer (the first, or the one after an interim 1xx).
    if (!statusLine(line)) return fail(ZEF_HttpError::badAnswer);
    expectStatus_ = false;
    location_.clear();
    length_.reset();
    lengthBad_ = false;
    chunked_ = false;
    return state_;
  }
  if (!line.empty()) return headerLine(raw, line);
  if (status_ >= 100 && status_ < 200) {
    expectStatus_ = true;
    return state_;
  }
  if (status_ != 200) return fail(ZEF_HttpError::status);
  if (lengthBad_) return fail(ZEF_HttpError::badAnswer);
  return state_ = State::done;
}

Head::State Head::headerLine(std::string_view raw, std::string_view line) {
  // A folded continuation of the line before: no header of its own.
  if (raw.front() == ' ' || raw.front() == '\t') return state_;
  const std::size_t colon = line.find(':');
  if (colon == std::string_view::npos || trimmed(line.substr(0, colon)).empty())
    return fail(ZEF_HttpError::badAnswer);
  const std::string_view name = trimmed(line.substr(0, colon));
  const std::string_view value = trimmed(line.substr(colon + 1));
  // The whole name: Content-Location or a cookie holding "location=" moves nothing.
  if (equalsNoCase(name, "Location")) {
    // A longer one would have to be cut, which names another resource.
    if (value.size() > kLocationMax) return fail(ZEF_HttpError::badAnswer);
    location_.assign(value);
  } else if (equalsNoCase(name, "Content-Length")) {
    std::uint64_t number = 0;
    bool ok = !value.empty() && value.size() <= 19;
    for (char c : value) {
      ok = ok && digit(c);
      if (ok) number = number * 10 + static_cast<std::uint64_t>(c - '0');
    }
    // Two lengths that disagree leave the body's end unknown.
    if (!ok || (length_ && *length_ != number))
      lengthBad_ = true;
    else
      length_ = number;
  } else if (equalsNoCase(name, "Transfer-Encoding") && containsNoCase(value, "chunked")) {
    chunked_ = true;
  }
  return state_;
}

std::optional<std::uint64_t> Head::length() const {
  if (chunked_) return std::nullopt;
  return length_;
}

// --- body ----------------------------------------------------------------------

bool Body::announce(std::optional<std::uint64_t> length) {
  length_ = length;
  if (length && *length > maxBody_) {
    error_ = ZEF_HttpError::tooLarge;
    return false;
  }
  if (length && *length > 0) total_ = static_cast<std::uint32_t>(*length);
  return true;
}

void Body::begin() {
  if (begun_) return;
  begun_ = true;
  if (progress_) progress_(user_, 0, 0, total_);
}

bool Body::take(const char* data, std::size_t n) {
  if (error_ != ZEF_HttpError::none) return false;
  begin();
  if (length_) n = static_cast<std::size_t>(std::min<std::uint64_t>(n, *length_ - received_));
  if (n == 0) return true;
  if (n > maxBody_ - received_) {
    error_ = ZEF_HttpError::tooLarge;
    return false;
  }
  const auto count = static_cast<std::int32_t>(n);
  if (ZEF_Stream_write(target_, data, count) != count) {
    error_ = ZEF_HttpError::notWritten;
    return false;
  }
  received_ += static_cast<std::uint32_t>(n);
  if (progress_ && total_ > 0) {
    const auto permyriad = static_cast<std::int32_t>(static_cast<double>(received_) /
                                                     static_cast<double>(total_) * 10000.0);
    if (permyriad != reported_) {
      reported_ = permyriad;
      progress_(user_, permyriad, received_, total_);
    }
  }
  return true;
}

bool Body::finish() {
  if (error_ != ZEF_HttpError::none) return false;
  begin();
  if (length_ && received_ < *length_) {
    error_ = ZEF_HttpError::cutShort;
    return false;
  }
  return true;
}

// --- pace ----------------------------------------------------------------------

Pace::Pace(const ZEF_HttpOptions& options) : options_(options) {}

std::int64_t Pace::stepMs() const {
  const std::int64_t window = options_.timeoutMs > 0 ? options_.timeoutMs : 1000;
  return std::clamp<std::int64_t>(window / 8, 1, 100);
}

bool Pace::tooSlow(std::int64_t ms, std::int64_t expected, std::int64_t received) {
  if (options_.deadlineBytesPerSecond > 0) {
    std::int64_t size = expected;
    if (size <= 0) size = options_.maxBody != 0xFFFFFFFFu ? options_.maxBody : received;
    const std::int64_t limit =
        options_.deadlineBaseMs + size * 1000 / options_.deadlineBytesPerSecond;
    if (ms > limit) return true;
  }
  if (options_.timeoutMs == 0) return false;
  // The bytes of the last timeoutMs, against the slowest rate allowed (and
  // at least one byte): samples every eighth of the span keep the window sliding.
  const std::int64_t window = options_.timeoutMs;
  const std::int64_t step = window / 8 > 0 ? window / 8 : 1;
  if (ms - samples_.back().ms >= step) samples_.push_back({ms, received});
  while (samples_.size() >= 2 && samples_[1].ms <= ms - window) samples_.pop_front();
  const Sample& oldest = samples_.front();
  if (ms - oldest.ms < window) return false;
  const std::int64_t needed =
      std::max<std::int64_t>(1, static_cast<std::int64_t>(options_.lowSpeedBytes) * window / 1000);
  return received - oldest.bytes < needed;
}

// --- one hop ---------------------------------------------------------------------

ZEF_HttpError Exchange::reason() const {
  if (head.state() == Head::State::failed) return head.error();
  if (body.error() != ZEF_HttpError::none) return body.error();
  if (transport != ZEF_HttpError::none) return transport;
  // The transfer ended before the head did.
  if (head.state() != Head::State::done) return ZEF_HttpError::cutShort;
  return ZEF_HttpError::none;
}

}  // namespace zef_http

// --- the call --------------------------------------------------------------------

const char* ZEF_HttpError_text(ZEF_HttpError error) {
  switch (error) {
    case ZEF_HttpError::none:
      return "";
    case ZEF_HttpError::badUrl:
      return "not an http or https URL";
    case ZEF_HttpError::nameNotResolved:
      return "name not resolved";
    case ZEF_HttpError::refused:
      return "connection refused";
    case ZEF_HttpError::cannotConnect:
      return "cannot connect";
    case ZEF_HttpError::timedOut:
      return "timed out";
    case ZEF_HttpError::tls:
      return "TLS failure";
    case ZEF_HttpError::status:
      return "answer other than 200";
    case ZEF_HttpError::badAnswer:
      return "bad answer";
    case ZEF_HttpError::tooManyHops:
      return "too many redirects";
    case ZEF_HttpError::badHop:
      return "redirect to a URL that is not http or https";
    case ZEF_HttpError::tooLarge:
      return "too large";
    case ZEF_HttpError::cutShort:
      return "cut short";
    case ZEF_HttpError::notWritten:
      return "the body could not be written";
    case ZEF_HttpError::stopped:
      return "stopped";
    case ZEF_HttpError::failed:
      break;
  }
  return "transfer failed";
}

std::string ZEF_HttpFailure_text(const ZEF_HttpFailure& failure) {
  if (failure.error == ZEF_HttpError::status && !failure.statusLine.empty())
    return failure.statusLine;
  return ZEF_HttpError_text(failure.error);
}

std::string ZEF_HttpFailure_reason(const ZEF_HttpFailure& failure) {
  std::string text = ZEF_HttpFailure_text(failure);
  if (!text.empty() && !failure.detail.empty()) text += " (" + failure.detail + ")";
  return text;
}

int ZEF_Http_get(const char* url, ZEF_Stream* target, ZEF_HttpProgress progress, void* user) {
  return ZEF_Http_get(url, target, progress, user, ZEF_HttpOptions{}, nullptr);
}

int ZEF_Http_get(const char* url, ZEF_Stream* target, ZEF_HttpProgress progress, void* user,
                 const ZEF_HttpOptions& options) {
  return ZEF_Http_get(url, target, progress, user, options, nullptr);
}

int ZEF_Http_get(const char* url, ZEF_Stream* target, ZEF_HttpProgress progress, void* user,
                 const ZEF_HttpOptions& options, ZEF_HttpFailure* failure) {
  ZEF_HttpFailure record;
  const auto failed = [&](ZEF_HttpError error) {
    record.error = error;
    if (failure) *failure = record;
    return 0;
  };
  if (!url || !target) return failed(ZEF_HttpError::badUrl);
  std::string current = url;
  for (std::uint32_t hop = 0;; ++hop) {
    if (options.stop.stop_requested()) return failed(ZEF_HttpError::stopped);
    zef_http::Address address;
    if (!zef_http::parseAddress(current, &address))
      return failed(hop == 0 ? ZEF_HttpError::badUrl : ZEF_HttpError::badHop);
    zef_http::Exchange exchange(address, options, target, progress, user);
    ZEF_HttpBackend_fetch(exchange);
    record.status = exchange.head.status();
    record.statusLine = exchange.head.statusLine();
    if (const ZEF_HttpError error = exchange.reason(); error != ZEF_HttpError::none) {
      if (error == exchange.transport) record.detail = exchange.transportDetail;
      return failed(error);
    }
    if (exchange.head.location().empty()) {
      if (!exchange.body.finish()) return failed(exchange.body.error());
      if (failure) *failure = ZEF_HttpFailure{};
      return 1;
    }
    if (hop >= options.maxHops) return failed(ZEF_HttpError::tooManyHops);
    current = zef_http::nextUrl(address, exchange.head.location());
  }
}
