#include "zef_common/http.h"

#include <curl/curl.h>

#include <algorithm>
#include <chrono>
#include <deque>
#include <memory>
#include <mutex>
#include <stop_token>
#include <string_view>

#include "zef_common/url.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr std::size_t kHeadMax = 64 * 1024;
constexpr std::size_t kLocationMax = 1023;
// Large writes keep the loopback and LAN case from being bound by call count.
constexpr long kBufferSize = 256 * 1024;
// The longest a transfer waits for its sockets before it looks again.
constexpr int kPollMs = 1000;
constexpr char kUserAgent[] = "Mozilla/5.0 (compatible; MSIE 5.01; Windows NT 5.0)";

char lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool equalsNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (lower(a[i]) != lower(b[i])) return false;
  return true;
}

std::string_view trimmed(std::string_view text) {
  const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
  while (!text.empty() && blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && blank(text.back())) text.remove_suffix(1);
  return text;
}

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

// One hop's URL as handed to libcurl, rebuilt from its checked parts.
struct Address {
  bool secure = false;
  std::string authority;  // host, an IPv6 literal in brackets
  std::uint16_t port = 0;
  std::string path;
  std::string url() const {
    return (secure ? "https://" : "http://") + authority + ":" + std::to_string(port) + path;
  }
};

bool parseAddress(const std::string& text, Address* out) {
  std::string host;
  if (ZEF_Url_parse(text.c_str(), &host, &out->path, &out->port, &out->secure) != 0) return false;
  out->authority = host.find(':') != std::string::npos ? "[" + host + "]" : host;
  return true;
}

// The next hop's URL text: a Location from the root ("/x") or without a
// scheme ("//host/x") is taken relative to the current address; any other
// text is read as a URL of its own.
std::string nextUrl(const Address& current, const std::string& location) {
  if (location.rfind("//", 0) == 0) return (current.secure ? "https:" : "http:") + location;
  if (location.rfind('/', 0) == 0) {
    Address next = current;
    next.path = location;
    return next.url();
  }
  return location;
}

enum class Outcome { done, failed, redirected };

class Transfer {
 public:
  Transfer(ZEF_Stream* target, ZEF_HttpProgress progress, void* user,
           const ZEF_HttpOptions& options)
      : target_(target), progress_(progress), user_(user), options_(options) {}

  Outcome run(const Address& address, std::string* location) {
    std::unique_ptr<CURL, EasyClose> curl(curl_easy_init());
    if (!curl) return Outcome::failed;
    curl_ = curl.get();
    ListPtr headers = requestHeaders(address);
    if (!headers || !configure(address, headers.get())) return Outcome::failed;
    start_ = Clock::now();
    samples_.push_back({0, 0});
    const CURLcode result = perform();
    if (redirect_) {
      *location = location_;
      return Outcome::redirected;
    }
    if (result != CURLE_OK || !headEnded_) return Outcome::failed;
    // An empty body reaches no write: the first progress call comes here.
    return begin() ? Outcome::done : Outcome::failed;
  }

 private:
  struct Sample {
    std::int64_t ms;
    std::int64_t bytes;
  };

  // The transfer on a multi handle of its own, so that a stop wakes its
  // wait at once instead of after libcurl's next look at the progress.
  CURLcode perform() {
    std::unique_ptr<CURLM, MultiClose> multi(curl_multi_init());
    if (!multi || curl_multi_add_handle(multi.get(), curl_) != CURLM_OK) return CURLE_FAILED_INIT;
    CURLcode result = CURLE_ABORTED_BY_CALLBACK;
    {
      std::stop_callback wake(options_.stop, [m = multi.get()] { curl_multi_wakeup(m); });
      while (!stopped()) {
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

  bool stopped() const { return options_.stop.stop_requested(); }

  // The fixed request head: the Host line without the port, as always sent.
  static ListPtr requestHeaders(const Address& address) {
    ListPtr list;
    for (const std::string& line :
         {std::string("Accept: */*"), std::string("User-Agent: ") + kUserAgent,
          "Host: " + address.authority, std::string("Connection: Close")}) {
      curl_slist* grown = curl_slist_append(list.get(), line.c_str());
      if (!grown) return nullptr;
      (void)list.release();
      list.reset(grown);
    }
    return list;
  }

  bool configure(const Address& address, curl_slist* headers) {
    const std::string url = address.url();
    bool ok = true;
    const auto set = [&](CURLoption option, auto value) {
      ok = ok && curl_easy_setopt(curl_, option, value) == CURLE_OK;
    };
    set(CURLOPT_URL, url.c_str());
    set(CURLOPT_PROTOCOLS_STR, "http,https");
    set(CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    // Only a Location on a 200 moves the fetch, and it is followed here, hop by hop.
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
    if (!options_.caFile.empty()) {
      set(CURLOPT_CAINFO, options_.caFile.c_str());
      set(CURLOPT_CAPATH, static_cast<const char*>(nullptr));
    }
    // 0 would mean no limit to libcurl; an empty cap is kept by the write below.
    if (options_.maxBody > 0)
      set(CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(options_.maxBody));
    if (options_.timeoutMs > 0)
      set(CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(options_.timeoutMs));
    set(CURLOPT_HEADERFUNCTION, &Transfer::onHeader);
    set(CURLOPT_HEADERDATA, this);
    set(CURLOPT_WRITEFUNCTION, &Transfer::onBody);
    set(CURLOPT_WRITEDATA, this);
    set(CURLOPT_NOPROGRESS, 0L);
    set(CURLOPT_XFERINFOFUNCTION, &Transfer::onTick);
    set(CURLOPT_XFERINFODATA, this);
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
    auto* transfer = static_cast<Transfer*>(self);
    return transfer->stopped() || transfer->tooSlow(expected, received) ? 1 : 0;
  }

  // False stops the transfer: a head too large, an answer other than 200,
  // or a 200 that moves the fetch elsewhere.
  bool header(std::string_view raw) {
    // Trailers of a chunked body come here too; the head is over by then.
    if (headEnded_) return true;
    headBytes_ += raw.size();
    if (headBytes_ > kHeadMax) return false;
    const std::string_view line = trimmed(raw);
    if (line.size() >= 5 && equalsNoCase(line.substr(0, 5), "HTTP/")) {
      location_.clear();  // a new answer (after an interim 1xx)
      return true;
    }
    if (line.empty()) {
      long status = 0;
      curl_easy_getinfo(curl_, CURLINFO_RESPONSE_CODE, &status);
      if (status >= 100 && status < 200) return true;
      if (status != 200) return false;
      if (!location_.empty()) {
        redirect_ = true;
        return false;
      }
      headEnded_ = true;
      return true;
    }
    // The whole name: Content-Location or a cookie holding "location=" moves nothing.
    const std::size_t colon = line.find(':');
    if (colon == std::string_view::npos ||
        !equalsNoCase(trimmed(line.substr(0, colon)), "Location"))
      return true;
    const std::string_view value = trimmed(line.substr(colon + 1));
    // A longer one would have to be cut, which names another resource.
    if (value.size() > kLocationMax) return false;
    location_.assign(value);
    return true;
  }

  // The first body byte, or the end of an empty body: the announced length
  // is known and the first progress call goes out.
  bool begin() {
    if (begun_) return true;
    begun_ = true;
    curl_off_t length = -1;
    curl_easy_getinfo(curl_, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
    if (length > static_cast<curl_off_t>(options_.maxBody)) return false;
    if (length > 0) total_ = static_cast<std::uint32_t>(length);
    if (progress_) progress_(user_, 0, 0, total_);
    return true;
  }

  bool body(const char* data, std::size_t n) {
    if (stopped() || !begin()) return false;
    if (n > options_.maxBody - received_) return false;
    const auto count = static_cast<std::int32_t>(n);
    if (ZEF_Stream_write(target_, data, count) != count) return false;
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

  bool tooSlow(curl_off_t expected, curl_off_t received) {
    const std::int64_t ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start_).count();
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
    const std::int64_t needed = std::max<std::int64_t>(
        1, static_cast<std::int64_t>(options_.lowSpeedBytes) * window / 1000);
    return received - oldest.bytes < needed;
  }

  ZEF_Stream* target_;
  ZEF_HttpProgress progress_;
  void* user_;
  const ZEF_HttpOptions& options_;
  CURL* curl_ = nullptr;
  std::size_t headBytes_ = 0;
  std::string location_;
  bool redirect_ = false;
  bool headEnded_ = false;
  bool begun_ = false;
  std::uint32_t total_ = 0;
  std::uint32_t received_ = 0;
  std::int32_t reported_ = 0;
  Clock::time_point start_;
  std::deque<Sample> samples_;
};

}  // namespace

int ZEF_Http_get(const char* url, ZEF_Stream* target, ZEF_HttpProgress progress, void* user) {
  return ZEF_Http_get(url, target, progress, user, ZEF_HttpOptions{});
}

int ZEF_Http_get(const char* url, ZEF_Stream* target, ZEF_HttpProgress progress, void* user,
                 const ZEF_HttpOptions& options) {
  if (!url || !target) return 0;
  initCurl();
  std::string current = url;
  for (std::uint32_t hop = 0;; ++hop) {
    if (options.stop.stop_requested()) return 0;
    Address address;
    if (!parseAddress(current, &address)) return 0;
    std::string location;
    switch (Transfer(target, progress, user, options).run(address, &location)) {
      case Outcome::done:
        return 1;
      case Outcome::failed:
        return 0;
      case Outcome::redirected:
        if (hop >= options.maxHops) return 0;
        current = nextUrl(address, location);
        break;
    }
  }
}
