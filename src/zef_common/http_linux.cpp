// The HTTP client's Linux backend: one request of a hop through libcurl,
// which connects, speaks TLS and decodes the body's framing; what the answer
// means is decided by the shared rules (http_exchange.h).
#include <curl/curl.h>

#include <cerrno>
#include <chrono>
#include <memory>
#include <mutex>
#include <stop_token>
#include <string_view>

#include "zef_common/http_exchange.h"

namespace {

using zef_http::Exchange;
using zef_http::Head;
using Clock = std::chrono::steady_clock;

// Large writes keep the loopback and LAN case from being bound by call count.
constexpr long kBufferSize = 256 * 1024;
// The longest a transfer waits for its sockets before it looks again.
constexpr int kPollMs = 1000;

void initCurl() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

struct EasyClose {
  void operator()(CURL* curl) const { curl_easy_cleanup(curl); }
};
struct MultiClose {
  void operator()(CURLM* multi) const { curl_multi_cleanup(multi); }
};
struct ListFree {
  void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
using ListPtr = std::unique_ptr<curl_slist, ListFree>;

ListPtr requestHeaders(const zef_http::Address& address) {
  ListPtr list;
  for (const std::string& line : zef_http::requestLines(address)) {
    curl_slist* grown = curl_slist_append(list.get(), line.c_str());
    if (!grown) return nullptr;
    (void)list.release();
    list.reset(grown);
  }
  return list;
}

class Transfer {
 public:
  explicit Transfer(Exchange& exchange) : x_(exchange) {}

  void run() {
    std::unique_ptr<CURL, EasyClose> curl(curl_easy_init());
    if (!curl) return x_.fail(ZEF_HttpError::failed);
    curl_ = curl.get();
    ListPtr headers = requestHeaders(x_.address);
    if (!headers || !configure(headers.get())) return x_.fail(ZEF_HttpError::failed);
    start_ = Clock::now();
    const CURLcode result = perform();
    if (x_.stopped()) return x_.fail(ZEF_HttpError::stopped);
    // Stopped here on purpose: the head or the body said why, or the hop moves on.
    if (stopped_ || result == CURLE_OK) return;
    x_.fail(reason(result), errorText_[0] != '\0' ? errorText_ : curl_easy_strerror(result));
  }

 private:
  // The transfer on a multi handle of its own, so that a stop wakes its
  // wait at once instead of after libcurl's next look at the progress.
  CURLcode perform() {
    std::unique_ptr<CURLM, MultiClose> multi(curl_multi_init());
    if (!multi || curl_multi_add_handle(multi.get(), curl_) != CURLM_OK) return CURLE_FAILED_INIT;
    CURLcode result = CURLE_ABORTED_BY_CALLBACK;
    {
      std::stop_callback wake(x_.options.stop, [m = multi.get()] { curl_multi_wakeup(m); });
      while (!x_.stopped()) {
        int running = 0;
        if (curl_multi_perform(multi.get(), &running) != CURLM_OK) {
          result = CURLE_FAILED_INIT;
          break;
        }
        if (running == 0) {
          int left = 0;
          const CURLMsg* message = curl_multi_info_read(multi.get(), &left);
          result = message != nullptr && message->msg == CURLMSG_DONE ? message->data.result
                                                                      : CURLE_FAILED_INIT;
          break;
        }
        // libcurl shortens the wait to its own next timer.
        if (curl_multi_poll(multi.get(), nullptr, 0, kPollMs, nullptr) != CURLM_OK) {
          result = CURLE_FAILED_INIT;
          break;
        }
      }
    }
    curl_multi_remove_handle(multi.get(), curl_);
    return result;
  }

  bool configure(curl_slist* headers) {
    const std::string url = x_.address.url();
    const ZEF_HttpOptions& options = x_.options;
    bool ok = true;
    const auto set = [&](CURLoption option, auto value) {
      ok = ok && curl_easy_setopt(curl_, option, value) == CURLE_OK;
    };
    set(CURLOPT_URL, url.c_str());
    set(CURLOPT_PROTOCOLS_STR, "http,https");
    set(CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    // Only a Location on a 200 moves the fetch, and it is followed hop by hop.
    set(CURLOPT_FOLLOWLOCATION, 0L);
    set(CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
    set(CURLOPT_HTTPHEADER, headers);
    set(CURLOPT_PATH_AS_IS, 1L);
    set(CURLOPT_PROXY, "");
    set(CURLOPT_NOSIGNAL, 1L);
#if LIBCURL_VERSION_NUM >= 0x075700
    // A transfer stopped while its name lookup runs does not wait for the
    // lookup's thread (a slow DNS server would hold the stop for seconds).
    (void)curl_easy_setopt(curl_, CURLOPT_QUICK_EXIT, 1L);
#endif
    set(CURLOPT_BUFFERSIZE, kBufferSize);
    set(CURLOPT_SSL_VERIFYPEER, 1L);
    set(CURLOPT_SSL_VERIFYHOST, 2L);
    set(CURLOPT_SSLVERSION, static_cast<long>(CURL_SSLVERSION_TLSv1_2));
    if (!options.caFile.empty()) {
      set(CURLOPT_CAINFO, options.caFile.c_str());
      set(CURLOPT_CAPATH, static_cast<const char*>(nullptr));
    }
    // 0 would mean no limit to libcurl; an empty cap is kept by the shared body.
    if (options.maxBody > 0)
      set(CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(options.maxBody));
    if (options.timeoutMs > 0) set(CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(options.timeoutMs));
    set(CURLOPT_HEADERFUNCTION, &Transfer::onHeader);
    set(CURLOPT_HEADERDATA, this);
    set(CURLOPT_WRITEFUNCTION, &Transfer::onBody);
    set(CURLOPT_WRITEDATA, this);
    set(CURLOPT_NOPROGRESS, 0L);
    set(CURLOPT_XFERINFOFUNCTION, &Transfer::onTick);
    set(CURLOPT_XFERINFODATA, this);
    set(CURLOPT_ERRORBUFFER, errorText_);
    return ok;
  }

  static std::size_t onHeader(char* data, std::size_t size, std::size_t count, void* self) {
    return static_cast<Transfer*>(self)->header(std::string_view(data, size * count)) ? size * count
                                                                                      : 0;
  }
  static std::size_t onBody(char* data, std::size_t size, std::size_t count, void* self) {
    return static_cast<Transfer*>(self)->body(data, size * count) ? size * count : 0;
  }
  static int onTick(void* self, curl_off_t expected, curl_off_t received, curl_off_t, curl_off_t) {
    return static_cast<Transfer*>(self)->tick(expected, received) ? 0 : 1;
  }

  // False stops the transfer: a head that failed, or a 200 that moves the
  // fetch elsewhere.
  bool header(std::string_view raw) {
    // Trailers of a chunked body come here too; the head is over by then.
    if (x_.head.state() == Head::State::done && bodyWanted_) return true;
    switch (x_.head.feed(raw)) {
      case Head::State::reading:
        return true;
      case Head::State::failed:
        return stop();
      case Head::State::done:
        break;
    }
    if (!x_.head.location().empty()) return stop();
    if (!x_.body.announce(x_.head.length())) return stop();
    bodyWanted_ = true;
    return true;
  }

  bool body(const char* data, std::size_t n) {
    if (!bodyWanted_ || x_.stopped()) return stop();
    return x_.body.take(data, n) || stop();
  }

  bool tick(curl_off_t expected, curl_off_t received) {
    if (x_.stopped()) return stop();
    const std::int64_t ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start_).count();
    if (!x_.pace.tooSlow(ms, expected, received)) return true;
    x_.fail(ZEF_HttpError::timedOut);
    return stop();
  }

  bool stop() {
    stopped_ = true;
    return false;
  }

  ZEF_HttpError reason(CURLcode result) const {
    switch (result) {
      case CURLE_COULDNT_RESOLVE_HOST:
        return ZEF_HttpError::nameNotResolved;
      case CURLE_COULDNT_CONNECT: {
        long error = 0;
        curl_easy_getinfo(curl_, CURLINFO_OS_ERRNO, &error);
        return error == ECONNREFUSED ? ZEF_HttpError::refused : ZEF_HttpError::cannotConnect;
      }
      case CURLE_OPERATION_TIMEDOUT:
        return ZEF_HttpError::timedOut;
      case CURLE_SSL_CONNECT_ERROR:
      case CURLE_PEER_FAILED_VERIFICATION:
      case CURLE_SSL_CACERT_BADFILE:
      case CURLE_SSL_CERTPROBLEM:
      case CURLE_SSL_CIPHER:
      case CURLE_SSL_ISSUER_ERROR:
      case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
      case CURLE_SSL_INVALIDCERTSTATUS:
      case CURLE_SSL_CRL_BADFILE:
      case CURLE_SSL_ENGINE_INITFAILED:
        return ZEF_HttpError::tls;
      case CURLE_FILESIZE_EXCEEDED:
        return ZEF_HttpError::tooLarge;
      case CURLE_PARTIAL_FILE:
      case CURLE_RECV_ERROR:
      case CURLE_GOT_NOTHING:
      case CURLE_SEND_ERROR:
        return ZEF_HttpError::cutShort;
      case CURLE_WEIRD_SERVER_REPLY:
      case CURLE_UNSUPPORTED_PROTOCOL:
      case CURLE_BAD_CONTENT_ENCODING:
      case CURLE_HTTP2:
        return ZEF_HttpError::badAnswer;
      default:
        return ZEF_HttpError::failed;
    }
  }

  Exchange& x_;
  CURL* curl_ = nullptr;
  bool bodyWanted_ = false;
  bool stopped_ = false;
  char errorText_[CURL_ERROR_SIZE] = {};
  Clock::time_point start_;
};

}  // namespace

void ZEF_HttpBackend_fetch(Exchange& exchange) {
  initCurl();
  Transfer(exchange).run();
}
