// The HTTP client's Windows backend: one request of a hop through WinHTTP.
//
// WinHTTP's blocking calls cannot be bounded from outside: under Wine a
// call waits until its socket moves (a head dripping a byte at a time never
// ends), and closing a handle that another thread is inside of may hand its
// value to the next handle opened. So the request runs synchronously on a
// worker thread of its own, which alone touches the handles; the calling
// thread reads the head and takes the body from it, makes every progress
// call and target write, and keeps the pace. When the call ends early the
// worker is told to stop and is left to finish on its own; what it still
// receives goes nowhere.
// winsock2.h before windows.h, which would bring the old sockets header.
#include <winsock2.h>

#include <windows.h>

#include <winhttp.h>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <stop_token>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "zef_common/ca_store_win32.h"
#include "zef_common/http_exchange.h"
#include "zef_common/wide_text.h"

namespace {

using zef_http::Exchange;
using zef_http::Head;
using Clock = std::chrono::steady_clock;

// One read; what the worker may hold before the caller has taken it; and how much makes it wake
// the caller before the caller's next look (WinHTTP hands a body over in pieces of a few
// kilobytes, and under Wine every wake of a waiting thread is a trip through its server).
constexpr DWORD kReadMax = 256 * 1024;
constexpr std::size_t kPendingMax = 4 * 1024 * 1024;
constexpr std::size_t kWakeBytes = 256 * 1024;
// How long an ending call waits for its worker before leaving it behind.
constexpr auto kWorkerGrace = std::chrono::milliseconds(250);

std::wstring widened(std::string_view ascii) { return std::wstring(ascii.begin(), ascii.end()); }

// The path as WinHTTP is to send it, byte for byte: bytes above ASCII
// written as %XX, since WinHTTP would otherwise re-encode them.
std::wstring wirePath(const std::string& path) {
  static const char kHex[] = "0123456789ABCDEF";
  std::wstring out;
  for (const char c : path) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x80) {
      out += static_cast<wchar_t>(byte);
    } else {
      out += L'%';
      out += static_cast<wchar_t>(kHex[byte >> 4]);
      out += static_cast<wchar_t>(kHex[byte & 0xF]);
    }
  }
  return out;
}

ZEF_HttpError reason(DWORD error) {
  switch (error) {
    case ERROR_WINHTTP_NAME_NOT_RESOLVED:
      return ZEF_HttpError::nameNotResolved;
    // WinHTTP gives one code for every failed connect; a refusal is the one seen.
    case ERROR_WINHTTP_CANNOT_CONNECT:
      return ZEF_HttpError::refused;
    // Wine passes on its sockets' codes for some failures.
    case ERROR_WINHTTP_TIMEOUT:
    case WSAETIMEDOUT:
      return ZEF_HttpError::timedOut;
    case WSAECONNREFUSED:
      return ZEF_HttpError::refused;
    case ERROR_WINHTTP_SECURE_FAILURE:
    case ERROR_WINHTTP_SECURE_CHANNEL_ERROR:
    case ERROR_WINHTTP_SECURE_CERT_CN_INVALID:
    case ERROR_WINHTTP_SECURE_CERT_DATE_INVALID:
    case ERROR_WINHTTP_SECURE_INVALID_CA:
    case ERROR_WINHTTP_SECURE_INVALID_CERT:
    case ERROR_WINHTTP_SECURE_CERT_REVOKED:
    case ERROR_WINHTTP_SECURE_CERT_REV_FAILED:
    case ERROR_WINHTTP_SECURE_CERT_WRONG_USAGE:
    case ERROR_WINHTTP_CLIENT_AUTH_CERT_NEEDED:
      return ZEF_HttpError::tls;
    case ERROR_WINHTTP_INVALID_SERVER_RESPONSE:
    case ERROR_WINHTTP_HEADER_SIZE_OVERFLOW:
      return ZEF_HttpError::badAnswer;
    case ERROR_WINHTTP_CONNECTION_ERROR:
    case WSAECONNRESET:
    case WSAECONNABORTED:
      return ZEF_HttpError::cutShort;
    default:
      return ZEF_HttpError::failed;
  }
}

// The name of one of the codes above, for where WinHTTP has no words of its own (Wine's).
const char* codeName(DWORD code) {
  switch (code) {
    case ERROR_WINHTTP_NAME_NOT_RESOLVED:
      return "ERROR_WINHTTP_NAME_NOT_RESOLVED";
    case ERROR_WINHTTP_CANNOT_CONNECT:
      return "ERROR_WINHTTP_CANNOT_CONNECT";
    case ERROR_WINHTTP_TIMEOUT:
      return "ERROR_WINHTTP_TIMEOUT";
    case ERROR_WINHTTP_SECURE_FAILURE:
      return "ERROR_WINHTTP_SECURE_FAILURE";
    case ERROR_WINHTTP_SECURE_CHANNEL_ERROR:
      return "ERROR_WINHTTP_SECURE_CHANNEL_ERROR";
    case ERROR_WINHTTP_SECURE_CERT_CN_INVALID:
      return "ERROR_WINHTTP_SECURE_CERT_CN_INVALID";
    case ERROR_WINHTTP_SECURE_CERT_DATE_INVALID:
      return "ERROR_WINHTTP_SECURE_CERT_DATE_INVALID";
    case ERROR_WINHTTP_SECURE_INVALID_CA:
      return "ERROR_WINHTTP_SECURE_INVALID_CA";
    case ERROR_WINHTTP_INVALID_SERVER_RESPONSE:
      return "ERROR_WINHTTP_INVALID_SERVER_RESPONSE";
    case ERROR_WINHTTP_CONNECTION_ERROR:
      return "ERROR_WINHTTP_CONNECTION_ERROR";
    default:
      return nullptr;
  }
}

// WinHTTP's own words for one of its codes ("error 12029: A connection with the server could not
// be established"); its messages are in its module, not the system's table.
std::string detailOf(DWORD code) {
  wchar_t* buffer = nullptr;
  const DWORD n = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_HMODULE |
                                     FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                                 GetModuleHandleW(L"winhttp.dll"), code,
                                 MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US),
                                 reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
  std::string text = n > 0 ? ZEF_Wide_toUtf8(std::wstring_view(buffer, n)) : std::string();
  if (buffer) LocalFree(buffer);
  while (!text.empty() &&
         (text.back() == '\n' || text.back() == '\r' || text.back() == ' ' || text.back() == '.'))
    text.pop_back();
  if (text.empty() && codeName(code)) text = codeName(code);
  return "error " + std::to_string(code) + (text.empty() ? "" : ": " + text);
}

struct InternetClose {
  void operator()(void* handle) const { WinHttpCloseHandle(handle); }
};
using Internet = std::unique_ptr<void, InternetClose>;

// What the request needs, copied: the worker may outlive the call.
struct Request {
  bool secure = false;
  std::wstring host;
  std::uint16_t port = 0;
  std::wstring path;
  std::vector<std::wstring> headers;
  DWORD timeoutMs = 0;
  std::shared_ptr<const ZEF_CaStore> anchors;  // null: the system's store
};

// Between the worker and the calling thread, under `lock`.
struct Channel {
  std::mutex lock;
  std::condition_variable changed;
  // From the worker.
  bool headReady = false;
  std::string head;
  std::string pending;  // body bytes not yet taken
  bool ended = false;
  ZEF_HttpError error = ZEF_HttpError::none;
  std::string detail;     // WinHTTP's words about the error
  bool finished = false;  // the worker has let go of every handle
  // From the caller.
  bool bodyWanted = false;
  bool stop = false;
};

class Worker {
 public:
  Worker(std::shared_ptr<Channel> channel, Request request)
      : channel_(std::move(channel)), request_(std::move(request)) {}

  void operator()() {
    const ZEF_HttpError error = run();
    std::lock_guard<std::mutex> hold(channel_->lock);
    channel_->ended = true;
    channel_->error = error;
    channel_->detail = std::move(detail_);
    channel_->finished = true;
    channel_->changed.notify_all();
  }

 private:
  bool stopped() {
    std::lock_guard<std::mutex> hold(channel_->lock);
    return channel_->stop;
  }

  ZEF_HttpError lastError() {
    const DWORD code = GetLastError();
    detail_ = detailOf(code);
    return reason(code);
  }

  ZEF_HttpError run() {
    Internet session(WinHttpOpen(nullptr, WINHTTP_ACCESS_TYPE_NO_PROXY, WINHTTP_NO_PROXY_NAME,
                                 WINHTTP_NO_PROXY_BYPASS, 0));
    if (!session) return lastError();
    const int t = static_cast<int>(request_.timeoutMs);
    WinHttpSetTimeouts(session.get(), t, t, t, t);
    DWORD protocols = WINHTTP_FLAG_SECURE_PROTOCOL_TLS1_2 | WINHTTP_FLAG_SECURE_PROTOCOL_TLS1_3;
    // Systems before TLS 1.3 refuse the flag: 1.2 then.
    if (!WinHttpSetOption(session.get(), WINHTTP_OPTION_SECURE_PROTOCOLS, &protocols,
                          sizeof protocols)) {
      protocols = WINHTTP_FLAG_SECURE_PROTOCOL_TLS1_2;
      if (!WinHttpSetOption(session.get(), WINHTTP_OPTION_SECURE_PROTOCOLS, &protocols,
                            sizeof protocols))
        return ZEF_HttpError::tls;
    }
    Internet connection(WinHttpConnect(session.get(), request_.host.c_str(), request_.port, 0));
    if (!connection) return lastError();
    const DWORD flags = WINHTTP_FLAG_ESCAPE_DISABLE | WINHTTP_FLAG_ESCAPE_DISABLE_QUERY |
                        (request_.secure ? WINHTTP_FLAG_SECURE : 0);
    Internet request(WinHttpOpenRequest(connection.get(), L"GET", request_.path.c_str(), nullptr,
                                        WINHTTP_NO_REFERER, WINHTTP_DEFAULT_ACCEPT_TYPES, flags));
    if (!request) return lastError();
    if (!configure(request.get())) return ZEF_HttpError::failed;
    if (stopped()) return ZEF_HttpError::none;
    if (!WinHttpSendRequest(request.get(), WINHTTP_NO_ADDITIONAL_HEADERS, 0,
                            WINHTTP_NO_REQUEST_DATA, 0, 0, 0))
      return lastError();
    if (request_.anchors && !serverVouchedFor(request.get())) {
      detail_ = "the server's certificate chain does not end in one of the CA file's";
      return ZEF_HttpError::tls;
    }
    if (!WinHttpReceiveResponse(request.get(), nullptr)) return lastError();
    if (const ZEF_HttpError error = postHead(request.get()); error != ZEF_HttpError::none)
      return error;
    if (!awaitBodyWanted()) return ZEF_HttpError::none;
    return readBody(request.get());
  }

  bool configure(HINTERNET request) {
    DWORD off = WINHTTP_DISABLE_COOKIES | WINHTTP_DISABLE_REDIRECTS |
                WINHTTP_DISABLE_AUTHENTICATION | WINHTTP_DISABLE_KEEP_ALIVE;
    if (!WinHttpSetOption(request, WINHTTP_OPTION_DISABLE_FEATURE, &off, sizeof off)) return false;
    // Not every WinHTTP knows these; the caller's checks hold either way.
    DWORD headMax = zef_http::kHeadMax;
    WinHttpSetOption(request, WINHTTP_OPTION_MAX_RESPONSE_HEADER_SIZE, &headMax, sizeof headMax);
    if (request_.timeoutMs > 0) {
      DWORD headTime = request_.timeoutMs;
      WinHttpSetOption(request, WINHTTP_OPTION_RECEIVE_RESPONSE_TIMEOUT, &headTime,
                       sizeof headTime);
    }
    if (request_.anchors) {
      // Only the handshake lets an unknown root through; the chain is then
      // checked against the file's certificates before the answer is read.
      DWORD security = SECURITY_FLAG_IGNORE_UNKNOWN_CA;
      if (!WinHttpSetOption(request, WINHTTP_OPTION_SECURITY_FLAGS, &security, sizeof security))
        return false;
    }
    // Replacing puts each line last: the lines go out in this order.
    for (const std::wstring& line : request_.headers)
      if (!WinHttpAddRequestHeaders(request, line.c_str(), static_cast<DWORD>(line.size()),
                                    WINHTTP_ADDREQ_FLAG_ADD | WINHTTP_ADDREQ_FLAG_REPLACE))
        return false;
    return true;
  }

  bool serverVouchedFor(HINTERNET request) {
    PCCERT_CONTEXT server = nullptr;
    DWORD size = sizeof server;
    if (!WinHttpQueryOption(request, WINHTTP_OPTION_SERVER_CERT_CONTEXT, &server, &size) || !server)
      return false;
    const bool ok = request_.anchors->vouchesFor(server, request_.host);
    CertFreeCertificateContext(server);
    return ok;
  }

  ZEF_HttpError postHead(HINTERNET request) {
    DWORD size = 0;
    WinHttpQueryHeaders(request, WINHTTP_QUERY_RAW_HEADERS_CRLF, WINHTTP_HEADER_NAME_BY_INDEX,
                        WINHTTP_NO_OUTPUT_BUFFER, &size, WINHTTP_NO_HEADER_INDEX);
    if (GetLastError() != ERROR_INSUFFICIENT_BUFFER || size == 0) return ZEF_HttpError::badAnswer;
    // Not every WinHTTP bounds the head it takes in.
    if (size / sizeof(wchar_t) > zef_http::kHeadMax + 1) return ZEF_HttpError::badAnswer;
    std::wstring raw(size / sizeof(wchar_t) + 1, L'\0');
    if (!WinHttpQueryHeaders(request, WINHTTP_QUERY_RAW_HEADERS_CRLF, WINHTTP_HEADER_NAME_BY_INDEX,
                             raw.data(), &size, WINHTTP_NO_HEADER_INDEX))
      return ZEF_HttpError::badAnswer;
    raw.resize(size / sizeof(wchar_t));
    std::lock_guard<std::mutex> hold(channel_->lock);
    channel_->head = ZEF_Wide_toUtf8(raw);
    channel_->headReady = true;
    channel_->changed.notify_all();
    return ZEF_HttpError::none;
  }

  bool awaitBodyWanted() {
    std::unique_lock<std::mutex> hold(channel_->lock);
    channel_->changed.wait(hold, [&] { return channel_->bodyWanted || channel_->stop; });
    return !channel_->stop;
  }

  ZEF_HttpError readBody(HINTERNET request) {
    for (;;) {
      // What is there, so that the read returns without waiting for a full buffer.
      DWORD available = 0;
      if (!WinHttpQueryDataAvailable(request, &available)) {
        // Wine's answer once the last chunk has been read.
        if (GetLastError() == ERROR_INSUFFICIENT_BUFFER) return ZEF_HttpError::none;
        return lastError();
      }
      if (available == 0) return ZEF_HttpError::none;
      buffer_.resize(std::min(available, kReadMax));
      DWORD got = 0;
      if (!WinHttpReadData(request, buffer_.data(), static_cast<DWORD>(buffer_.size()), &got))
        return lastError();
      if (got == 0) return ZEF_HttpError::none;
      std::unique_lock<std::mutex> hold(channel_->lock);
      channel_->changed.wait(
          hold, [&] { return channel_->stop || channel_->pending.size() < kPendingMax; });
      if (channel_->stop) return ZEF_HttpError::none;
      channel_->pending.append(buffer_.data(), got);
      if (channel_->pending.size() >= kWakeBytes) channel_->changed.notify_all();
    }
  }

  std::vector<char> buffer_;

  std::shared_ptr<Channel> channel_;
  Request request_;
  std::string detail_;
};

// The calling thread's side of one request.
class Transfer {
 public:
  explicit Transfer(Exchange& exchange) : x_(exchange) {}

  void run() {
    Request request;
    if (!prepare(&request)) return;
    channel_ = std::make_shared<Channel>();
    std::thread worker;
    try {
      worker = std::thread(Worker(channel_, std::move(request)));
    } catch (...) {
      return x_.fail(ZEF_HttpError::failed);
    }
    start_ = Clock::now();
    follow();
    finishWorker(std::move(worker));
  }

 private:
  bool prepare(Request* request) {
    const zef_http::Address& address = x_.address;
    request->secure = address.secure;
    request->host = widened(address.host);
    request->port = address.port;
    request->path = wirePath(address.path);
    for (const std::string& line : zef_http::requestLines(address))
      request->headers.push_back(widened(line));
    request->timeoutMs = x_.options.timeoutMs;
    if (address.secure && !x_.options.caFile.empty()) {
      request->anchors = ZEF_CaStore::load(ZEF_Wide_fromUtf8(x_.options.caFile));
      if (!request->anchors) {
        x_.fail(ZEF_HttpError::tls, "the CA file cannot be read or holds no certificate");
        return false;
      }
    }
    return true;
  }

  // Until the body is whole, the head or the body fails, the hop moves on,
  // or the pace is broken.
  void follow() {
    bool headTaken = false;
    const auto step = std::chrono::milliseconds(x_.pace.stepMs());
    // A stop wakes the wait at once.
    const std::stop_callback wake(x_.options.stop, [channel = channel_] {
      std::lock_guard<std::mutex> hold(channel->lock);
      channel->changed.notify_all();
    });
    std::string taken;
    for (;;) {
      std::string head;
      bool headNew = false;
      bool ended = false;
      ZEF_HttpError error = ZEF_HttpError::none;
      std::string detail;
      {
        std::unique_lock<std::mutex> hold(channel_->lock);
        channel_->changed.wait_for(hold, step, [&] {
          return (channel_->headReady && !headTaken) || channel_->pending.size() >= kWakeBytes ||
                 channel_->ended || x_.stopped();
        });
        if (channel_->headReady && !headTaken) {
          headNew = true;
          headTaken = true;
          head = std::move(channel_->head);
        }
        // The worker may wait for room.
        if (channel_->pending.size() >= kPendingMax) channel_->changed.notify_all();
        taken.clear();
        taken.swap(channel_->pending);
        ended = channel_->ended;
        error = channel_->error;
        detail = channel_->detail;
      }
      if (x_.stopped()) return x_.fail(ZEF_HttpError::stopped);
      if (headNew && !takeHead(head)) return;
      if (!taken.empty() && (!x_.body.take(taken.data(), taken.size()) || x_.body.full())) return;
      if (ended) {
        x_.fail(error, std::move(detail));
        return;
      }
      const std::int64_t ms =
          std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start_).count();
      const std::int64_t expected =
          x_.head.length() ? static_cast<std::int64_t>(*x_.head.length()) : -1;
      if (x_.pace.tooSlow(ms, expected, x_.body.received())) {
        x_.fail(ZEF_HttpError::timedOut);
        return;
      }
    }
  }

  // False ends the request: a failed or cut head, a Location, or a body
  // announced over the cap.
  bool takeHead(std::string_view raw) {
    while (!raw.empty() && x_.head.state() == Head::State::reading) {
      const std::size_t end = raw.find('\n');
      const std::size_t length = end == std::string_view::npos ? raw.size() : end + 1;
      x_.head.feed(raw.substr(0, length));
      raw.remove_prefix(length);
    }
    if (x_.head.state() != Head::State::done) return false;
    if (!x_.head.location().empty()) return false;
    if (!x_.body.announce(x_.head.length())) return false;
    std::lock_guard<std::mutex> hold(channel_->lock);
    channel_->bodyWanted = true;
    channel_->changed.notify_all();
    return true;
  }

  void finishWorker(std::thread worker) {
    std::unique_lock<std::mutex> hold(channel_->lock);
    channel_->stop = true;
    channel_->changed.notify_all();
    const bool finished =
        channel_->changed.wait_for(hold, kWorkerGrace, [&] { return channel_->finished; });
    hold.unlock();
    if (finished)
      worker.join();
    else
      worker.detach();
  }

  Exchange& x_;
  std::shared_ptr<Channel> channel_;
  Clock::time_point start_;
};

}  // namespace

void ZEF_HttpBackend_fetch(Exchange& exchange) { Transfer(exchange).run(); }
