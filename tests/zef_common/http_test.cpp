// The HTTP client against real servers on 127.0.0.1: plain files as
// Python's http.server serves them, the fixture server for the odd answers
// (over TCP and over TLS with a CA this test makes), and the limits that end
// slow transfers. The same cases run against libcurl on Linux and WinHTTP
// under Wine.
#include "zef_common/http.h"

#ifdef _WIN32
#include <windows.h>
#endif

#include <algorithm>
#include <chrono>
#include <cstring>
#include <fstream>
#include <optional>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "support/child_process.h"
#include "support/local_http_server.h"
#include "support/loopback_port.h"
#include "zef_common/path_text.h"

namespace {

using testsupport::LocalHttpServer;
using testsupport::TempDir;

std::string pattern(std::size_t n) {
  std::string out(n, '\0');
  for (std::size_t i = 0; i < n; ++i) out[i] = static_cast<char>(i & 0xFF);
  return out;
}

// A growable memory stream and its bytes.
struct Sink {
  ZEF_StreamPtr stream{ZEF_Stream_openMemory(nullptr, 0, ZEF_STREAM_WRITE)};
  std::string bytes() const {
    const auto* data = ZEF_Stream_memoryData(stream.get());
    return std::string(reinterpret_cast<const char*>(data),
                       static_cast<std::size_t>(ZEF_Stream_size(stream.get())));
  }
};

struct Call {
  std::int32_t permyriad;
  std::uint32_t received;
  std::uint32_t total;
};

void record(void* user, std::int32_t permyriad, std::uint32_t received, std::uint32_t total) {
  static_cast<std::vector<Call>*>(user)->push_back({permyriad, received, total});
}

// Wine's WinHTTP takes a chunked body that is cut at a chunk's end, or whose
// chunk size is no number, as ended, and refuses an interim 100 answer; the
// client cannot see past it (see the notes of the Windows backend).
// A server's URL by the name localhost: a TLS check under Wine matches
// names only, not addresses.
std::string byName(const LocalHttpServer& server, const std::string& scheme,
                   const std::string& path) {
  return scheme + "://localhost:" + std::to_string(server.port()) + path;
}

bool underWine() {
#ifdef _WIN32
  return GetProcAddress(GetModuleHandleW(L"ntdll"), "wine_get_version") != nullptr;
#else
  return false;
#endif
}

std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> out;
  std::size_t at = 0;
  for (std::size_t end; (end = text.find("\r\n", at)) != std::string::npos; at = end + 2)
    out.push_back(text.substr(at, end - at));
  return out;
}

// --- plain files from Python's http.server -----------------------------------

class HttpFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(folder_.path().empty());
    write("twenty.bin", pattern(20000));
    write("empty.txt", "");
    server_ = LocalHttpServer::files(folder_.path());
    ASSERT_NE(server_, nullptr);
  }
  void write(const std::string& name, const std::string& bytes) {
    std::ofstream(folder_.path() / name, std::ios::binary) << bytes;
  }
  TempDir folder_;
  std::unique_ptr<LocalHttpServer> server_;
};

TEST_F(HttpFiles, WholeBodyWithProgressToTenThousand) {
  Sink sink;
  std::vector<Call> calls;
  ASSERT_EQ(ZEF_Http_get(server_->url("/twenty.bin").c_str(), sink.stream.get(), &record, &calls),
            1);
  EXPECT_EQ(sink.bytes(), pattern(20000));
  ASSERT_GE(calls.size(), 2u);
  EXPECT_EQ(calls.front().permyriad, 0);
  EXPECT_EQ(calls.front().received, 0u);
  EXPECT_EQ(calls.front().total, 20000u);
  EXPECT_EQ(calls.back().permyriad, 10000);
  EXPECT_EQ(calls.back().received, 20000u);
  for (std::size_t i = 1; i < calls.size(); ++i) {
    EXPECT_GT(calls[i].permyriad, calls[i - 1].permyriad);
    EXPECT_EQ(calls[i].permyriad, static_cast<std::int32_t>(calls[i].received / 20000.0 * 10000));
  }
}

TEST_F(HttpFiles, IntoAFileWithoutCallback) {
  const auto target = folder_.path() / "copy.bin";
  ZEF_StreamPtr file(ZEF_Stream_openFile(target, ZEF_STREAM_WRITE));
  ASSERT_EQ(ZEF_Http_get(server_->url("/twenty.bin").c_str(), file.get(), nullptr, nullptr), 1);
  file.reset();
  EXPECT_EQ(testsupport::slurp(target), pattern(20000));
}

TEST_F(HttpFiles, MissingFileAndEmptyFile) {
  Sink sink;
  EXPECT_EQ(ZEF_Http_get(server_->url("/absent.bin").c_str(), sink.stream.get(), nullptr, nullptr),
            0);
  EXPECT_EQ(sink.bytes(), "");
  std::vector<Call> calls;
  EXPECT_EQ(ZEF_Http_get(server_->url("/empty.txt").c_str(), sink.stream.get(), &record, &calls),
            1);
  EXPECT_EQ(sink.bytes(), "");
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].permyriad, 0);
  EXPECT_EQ(calls[0].total, 0u);
}

// --- odd answers from the fixture server -------------------------------------

class HttpFixture : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { server_ = LocalHttpServer::fixture().release(); }
  static void TearDownTestSuite() {
    delete server_;
    server_ = nullptr;
  }
  void SetUp() override { ASSERT_NE(server_, nullptr); }

  int get(const std::string& path, Sink* sink, std::vector<Call>* calls = nullptr,
          const ZEF_HttpOptions& options = {}) {
    return ZEF_Http_get(server_->url(path).c_str(), sink->stream.get(), calls ? &record : nullptr,
                        calls, options);
  }
  static LocalHttpServer* server_;
};
LocalHttpServer* HttpFixture::server_ = nullptr;

// The request line and the fixed lines and nothing else (no cookie, no
// credentials, no encodings); the Host line carries no port. libcurl puts
// the Host line first, WinHTTP sends them in the order given.
TEST_F(HttpFixture, RequestTextIsExactlyTheFixedForm) {
  Sink sink;
  ASSERT_EQ(get("/echo", &sink), 1);
  std::vector<std::string> sent = lines(sink.bytes());
  ASSERT_EQ(sent.size(), 6u) << sink.bytes();
  EXPECT_EQ(sent.front(), "GET /echo HTTP/1.1");
  EXPECT_EQ(sent.back(), "");
  std::vector<std::string> headers(sent.begin() + 1, sent.end() - 1);
  std::sort(headers.begin(), headers.end());
  EXPECT_EQ(headers, (std::vector<std::string>{
                         "Accept: */*", "Connection: Close", "Host: 127.0.0.1",
                         "User-Agent: Mozilla/5.0 (compatible; MSIE 5.01; Windows NT 5.0)"}));
}

struct FixtureCase {
  const char* path;
  int result;
  std::optional<std::string> body;               // none: what a failure leaves is not looked at
  std::optional<int> wineResult = std::nullopt;  // where Wine's WinHTTP hides the fault
};

TEST_F(HttpFixture, Answers) {
  const FixtureCase cases[] = {
      {"/body/70000", 1, pattern(70000)},
      {"/not-found", 0, ""},
      {"/moved", 0, ""},  // a redirect status fails like any other non-200
      // Header names in any case, with or without a blank after the colon.
      {"/upper-length", 1, "hello world"},
      {"/tight-length", 1, "hello world"},
      {"/zero-length", 1, ""},
      {"/lf-only", 1, "hello"},
      {"/interim", 1, "hello", 0},
      // No length: the body runs to the server's close.
      {"/no-length", 1, "a body nobody announced"},
      {"/until-close/100000", 1, pattern(100000)},
      // A header line without a colon makes the head malformed.
      {"/no-colon", 0, ""},
      // Lengths that are no length fail before any byte is taken.
      {"/negative-length", 0, ""},
      {"/nan-length", 0, ""},
      {"/huge-length", 0, ""},
      // Chunked bodies are decoded; one that never ends is short.
      {"/chunked/100000", 1, pattern(100000)},
      {"/chunked/0", 1, ""},
      {"/chunked-unended/5000", 0, pattern(5000), 1},
      {"/chunked-bad", 0, std::nullopt, 1},
      // Cut short: in the head, or after 5000 of 20000 bytes (those stay).
      {"/cut-head", 0, ""},
      {"/short/20000/5000", 0, pattern(5000)},
      // More than announced: the body stops at the announced length.
      {"/long/10/5000", 1, pattern(10)},
      {"/endless-head", 0, ""},
      {"/bad-status", 0, ""},
      {"/no-status-digits", 0, ""},
      // A Location on a 200 is followed; only the whole header name counts.
      {"/location/body/300", 1, pattern(300)},
      {"/location-to//body/20", 1, pattern(20)},
      {"/content-location", 1, "here"},
      {"/cookie-location", 1, "here"},
      {"/long-location", 0, ""},
      // Five hops at most, and only to http or https.
      {"/hops/5", 1, "arrived"},
      {"/hops/6", 0, ""},
      {"/loop", 0, ""},
      {"/location-to/ftp://127.0.0.1/x", 0, ""},
      {"/location-to/file:///etc/passwd", 0, ""},
      {"/location-to/gopher://127.0.0.1:70/x", 0, ""},
      {"/location-to/http://user:secret@127.0.0.1/x", 0, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    Sink sink;
    const bool wine = underWine() && c.wineResult;
    EXPECT_EQ(get(c.path, &sink), wine ? *c.wineResult : c.result);
    if (c.body && !wine) {
      EXPECT_EQ(sink.bytes(), *c.body);
    }
  }
}

struct FailureCase {
  const char* path;
  ZEF_HttpOptions options;
  ZEF_HttpError error;
  const char* text;
  std::optional<std::uint16_t> status;  // none: differs by backend
};

ZEF_HttpOptions capped(std::uint32_t maxBody) {
  ZEF_HttpOptions o;
  o.maxBody = maxBody;
  return o;
}

ZEF_HttpOptions stallingAfter(std::uint32_t ms) {
  ZEF_HttpOptions o;
  o.timeoutMs = ms;
  o.lowSpeedBytes = 1;
  return o;
}

// The reasons a user is shown, the same words from either backend.
TEST_F(HttpFixture, FailuresSayWhy) {
  const FailureCase cases[] = {
      {"/not-found", {}, ZEF_HttpError::status, "404 Not Found", 404},
      {"/moved", {}, ZEF_HttpError::status, "302 Found", 302},
      {"/hops/6", {}, ZEF_HttpError::tooManyHops, "too many redirects", 200},
      {"/loop", {}, ZEF_HttpError::tooManyHops, "too many redirects", 200},
      {"/location-to/ftp://127.0.0.1/x",
       {},
       ZEF_HttpError::badHop,
       "redirect to a URL that is not http or https",
       200},
      {"/body/5000", capped(100), ZEF_HttpError::tooLarge, "too large", 200},
      {"/until-close/5000", capped(100), ZEF_HttpError::tooLarge, "too large", 200},
      {"/chunked/5000", capped(100), ZEF_HttpError::tooLarge, "too large", 200},
      {"/short/20000/5000", {}, ZEF_HttpError::cutShort, "cut short", 200},
      {"/silent/1000/100", stallingAfter(300), ZEF_HttpError::timedOut, "timed out", 200},
      // libcurl has seen the status line by then; WinHTTP shows no head before its end.
      {"/drip-head/100", stallingAfter(1000), ZEF_HttpError::timedOut, "timed out", std::nullopt},
      {"/negative-length", {}, ZEF_HttpError::badAnswer, "bad answer", 200},
      {"/long-location", {}, ZEF_HttpError::badAnswer, "bad answer", 200},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    Sink sink;
    ZEF_HttpFailure failure;
    EXPECT_EQ(ZEF_Http_get(server_->url(c.path).c_str(), sink.stream.get(), nullptr, nullptr,
                           c.options, &failure),
              0);
    EXPECT_EQ(failure.error, c.error);
    EXPECT_EQ(ZEF_HttpFailure_text(failure), c.text);
    if (c.status) {
      EXPECT_EQ(failure.status, *c.status);
    }
  }
}

TEST_F(HttpFixture, SuccessClearsTheFailureRecord) {
  Sink sink;
  ZEF_HttpFailure failure;
  failure.error = ZEF_HttpError::refused;
  failure.status = 7;
  EXPECT_EQ(ZEF_Http_get(server_->url("/body/10").c_str(), sink.stream.get(), nullptr, nullptr, {},
                         &failure),
            1);
  EXPECT_EQ(failure.error, ZEF_HttpError::none);
  EXPECT_EQ(failure.status, 0);
  EXPECT_EQ(ZEF_HttpFailure_text(failure), "");
}

// A server's reason text is shown to a user: what a terminal would act on is
// replaced, and a long one is cut.
TEST_F(HttpFixture, StatusLineIsPrintableAndShort) {
  Sink sink;
  ZEF_HttpFailure failure;
  ASSERT_EQ(ZEF_Http_get(server_->url("/hostile-reason").c_str(), sink.stream.get(), nullptr,
                         nullptr, {}, &failure),
            0);
  EXPECT_EQ(failure.error, ZEF_HttpError::status);
  EXPECT_EQ(failure.status, 500);
  EXPECT_EQ(failure.statusLine.rfind("500 Broken ?[2J?]0;owned?", 0), 0u) << failure.statusLine;
  EXPECT_EQ(failure.statusLine.size(), 80u);
}

// Without a length there is no percent to give: the first call only.
TEST_F(HttpFixture, UnannouncedBodiesReportZeroOfZero) {
  for (const char* path : {"/no-length", "/chunked/70000"}) {
    SCOPED_TRACE(path);
    Sink sink;
    std::vector<Call> calls;
    ASSERT_EQ(get(path, &sink, &calls), 1);
    EXPECT_FALSE(sink.bytes().empty());
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].permyriad, 0);
    EXPECT_EQ(calls[0].received, 0u);
    EXPECT_EQ(calls[0].total, 0u);
  }
}

TEST_F(HttpFixture, BodyCapHoldsWithAndWithoutALength) {
  ZEF_HttpOptions options;
  options.maxBody = 100;
  for (const char* kind : {"/body/", "/until-close/", "/chunked/"}) {
    SCOPED_TRACE(kind);
    Sink over;
    EXPECT_EQ(get(std::string(kind) + "101", &over, nullptr, options), 0);
    EXPECT_LE(over.bytes().size(), 100u);
    Sink fits;
    EXPECT_EQ(get(std::string(kind) + "100", &fits, nullptr, options), 1);
    EXPECT_EQ(fits.bytes(), pattern(100));
  }
  // An announced body over the cap is refused before any byte is written.
  Sink announced;
  EXPECT_EQ(get("/body/5000", &announced, nullptr, options), 0);
  EXPECT_EQ(announced.bytes(), "");
  options.maxBody = 0;
  Sink empty;
  EXPECT_EQ(get("/zero-length", &empty, nullptr, options), 1);
  EXPECT_EQ(get("/body/1", &empty, nullptr, options), 0);
  EXPECT_EQ(get("/until-close/1", &empty, nullptr, options), 0);
  EXPECT_EQ(empty.bytes(), "");
}

TEST_F(HttpFixture, HopLimitIsAnOption) {
  Sink sink;
  ZEF_HttpOptions options;
  options.maxHops = 0;
  EXPECT_EQ(get("/hops/1", &sink, nullptr, options), 0);
  EXPECT_EQ(get("/hops/0", &sink, nullptr, options), 1);
  EXPECT_EQ(sink.bytes(), "arrived");
}

TEST_F(HttpFixture, TargetThatTakesNothingFails) {
  char small[8];
  ZEF_StreamPtr full(ZEF_Stream_openMemory(small, sizeof small, ZEF_STREAM_WRITE));
  EXPECT_EQ(ZEF_Http_get(server_->url("/body/1000").c_str(), full.get(), nullptr, nullptr), 0);
  EXPECT_EQ(ZEF_Http_get(server_->url("/body/10").c_str(), nullptr, nullptr, nullptr), 0);
}

// --- servers too slow for the limits (each a second or two) ------------------

struct SlowCase {
  const char* name;
  const char* path;
  int result;
  ZEF_HttpOptions options;
};

ZEF_HttpOptions limits(std::uint32_t stallMs, std::uint32_t lowSpeed, std::uint32_t baseMs,
                       std::uint32_t rate) {
  ZEF_HttpOptions o;
  o.timeoutMs = stallMs;
  o.lowSpeedBytes = lowSpeed;
  o.deadlineBaseMs = baseMs;
  o.deadlineBytesPerSecond = rate;
  return o;
}

TEST_F(HttpFixture, SlowServersAreGivenUp) {
  const SlowCase cases[] = {
      // 100 bytes, then silence.
      {"silent", "/silent/1000/100", 0, limits(300, 1, 0, 0)},
      // One byte every 200 ms: 5 bytes a second where 100 are asked for.
      {"dripping body", "/drip/1000/200", 0, limits(1000, 100, 0, 0)},
      // The head itself drips; no body byte ever comes.
      {"dripping head", "/drip-head/100", 0, limits(1000, 1, 0, 0)},
      // 50 bytes a second passes the low speed, not the total time of
      // 1 s + 1 s per 1000 bytes for 1000 bytes.
      {"past the deadline", "/drip/1000/20", 0, limits(1000, 10, 1000, 1000)},
      // The same pace over 20 bytes ends in time.
      {"slow but in time", "/drip/20/20", 1, limits(1000, 10, 1000, 1000)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Sink sink;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(get(c.path, &sink, nullptr, c.options), c.result);
    // Not a speed check: without the limits each of these would run for a minute or more.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(15));
  }
}

// A program that is closing ends its downloads: a stop from another thread
// ends the call, with no limit of the options to wait for.
TEST_F(HttpFixture, AStopEndsTheTransferWhateverTheServerDoes) {
  const char* const paths[] = {"/silent/1000/100", "/drip/100000/50", "/drip-head/100"};
  for (const char* path : paths) {
    SCOPED_TRACE(path);
    std::stop_source stop;
    ZEF_HttpOptions options = limits(0, 0, 0, 0);  // nothing else would end these
    options.stop = stop.get_token();
    std::thread closer([&stop] {
      std::this_thread::sleep_for(std::chrono::milliseconds(300));
      stop.request_stop();
    });
    Sink sink;
    ZEF_HttpFailure failure;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(ZEF_Http_get(server_->url(path).c_str(), sink.stream.get(), nullptr, nullptr, options,
                           &failure),
              0);
    // Not a speed check: without the stop each of these would run for a minute.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(15));
    EXPECT_EQ(ZEF_HttpFailure_text(failure), "stopped");
    closer.join();
  }
  // Asked for before the call: nothing is fetched.
  std::stop_source stopped;
  stopped.request_stop();
  ZEF_HttpOptions options;
  options.stop = stopped.get_token();
  Sink sink;
  EXPECT_EQ(get("/short/10/10", &sink, nullptr, options), 0);
  EXPECT_EQ(sink.bytes(), "");
  // A stop that never comes changes nothing.
  std::stop_source unused;
  options.stop = unused.get_token();
  EXPECT_EQ(get("/short/10/10", &sink, nullptr, options), 1);
}

TEST_F(HttpFixture, DefaultLimitsAreTheBuildSettings) {
  const ZEF_HttpOptions o;
  EXPECT_EQ(o.timeoutMs, zef_settings::kHttpStallMs);
  EXPECT_EQ(o.lowSpeedBytes, zef_settings::kHttpLowSpeedBytes);
  EXPECT_EQ(o.deadlineBaseMs, zef_settings::kHttpDeadlineBaseMs);
  EXPECT_EQ(o.deadlineBytesPerSecond, zef_settings::kHttpDeadlineBytesPerSecond);
  EXPECT_GT(o.timeoutMs, 0u);
  EXPECT_GT(o.deadlineBytesPerSecond, 0u);
  EXPECT_EQ(o.maxHops, 5u);
  EXPECT_TRUE(o.caFile.empty());
}

TEST(HttpGet, RejectedUrlsAndRefusedConnectionsFail) {
  const std::string refused =
      "http://127.0.0.1:" + std::to_string(testsupport::closedLoopbackPort()) + "/x";
  for (const std::string& url :
       {std::string("http://127.0.0.1"), std::string("http://127.0.0.1:0/x"),
        std::string("ftp://127.0.0.1/x"), std::string("file:///etc/passwd"),
        std::string("http://user@127.0.0.1/x"), std::string("http:///x"), refused}) {
    SCOPED_TRACE(url);
    Sink sink;
    EXPECT_EQ(ZEF_Http_get(url.c_str(), sink.stream.get(), nullptr, nullptr), 0);
    EXPECT_EQ(sink.bytes(), "");
  }
  Sink sink;
  EXPECT_EQ(ZEF_Http_get(nullptr, sink.stream.get(), nullptr, nullptr), 0);
}

TEST(HttpGet, ConnectFailuresSayWhy) {
  const struct {
    std::string url;
    ZEF_HttpError error;
    std::string text;
    bool backendWords;  // the backend (libcurl, WinHTTP) adds its own
  } cases[] = {
      {"http://127.0.0.1:" + std::to_string(testsupport::closedLoopbackPort()) + "/x",
       ZEF_HttpError::refused, "connection refused", true},
      {"http://nothing.invalid/x", ZEF_HttpError::nameNotResolved, "name not resolved", true},
      {"ftp://127.0.0.1/x", ZEF_HttpError::badUrl, "not an http or https URL", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url);
    Sink sink;
    ZEF_HttpFailure failure;
    EXPECT_EQ(ZEF_Http_get(c.url.c_str(), sink.stream.get(), nullptr, nullptr, {}, &failure), 0);
    EXPECT_EQ(failure.error, c.error);
    EXPECT_EQ(ZEF_HttpFailure_text(failure), c.text);
    EXPECT_EQ(failure.status, 0);
    EXPECT_EQ(failure.detail.empty(), !c.backendWords);
    EXPECT_EQ(ZEF_HttpFailure_reason(failure),
              c.backendWords ? c.text + " (" + failure.detail + ")" : c.text);
  }
}

// --- https with a CA made here -----------------------------------------------

// A CA, a server certificate it signed for localhost (by name: a TLS check
// under Wine matches no address), one it signed for another name, and a
// second CA that signed neither; EC keys, made with the host's openssl
// command in a few tens of milliseconds.
class TestPki {
 public:
  TestPki() {
    ok_ = makeCa("ca") && makeCa("other-ca") &&
          makeServer("server", "ca", "DNS:localhost,IP:127.0.0.1") &&
          makeServer("wrong-name", "ca", "DNS:other.example");
  }
  bool ok() const { return ok_; }
  std::filesystem::path file(const std::string& name) const { return dir_ / name; }

 private:
  // A file's name as an argument (a test under Wine hands it to the host's openssl).
  std::string host(const std::string& name) const { return ZEF_Path_toUtf8(file(name)); }
  bool openssl(std::vector<std::string> args) {
    args.insert(args.begin(), "openssl");
    testsupport::ChildOptions options;
    options.searchPath = true;
    return testsupport::runChild(dir_.path(), args, options).exitCode == 0;
  }
  bool makeCa(const std::string& name) {
    return openssl({"req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1",
                    "-nodes", "-days", "2", "-subj", "/CN=Tarnlo test " + name, "-addext",
                    "basicConstraints=critical,CA:TRUE", "-addext",
                    "keyUsage=critical,keyCertSign,cRLSign", "-keyout", host(name + ".key"), "-out",
                    host(name + ".pem")});
  }
  bool makeServer(const std::string& name, const std::string& ca, const std::string& altName) {
    std::ofstream(file(name + ".ext")) << "subjectAltName=" << altName << "\n";
    return openssl({"req", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes",
                    "-subj", "/CN=" + name, "-keyout", host(name + ".key"), "-out",
                    host(name + ".csr")}) &&
           openssl({"x509", "-req", "-in", host(name + ".csr"), "-CA", host(ca + ".pem"), "-CAkey",
                    host(ca + ".key"), "-CAcreateserial", "-days", "2", "-extfile",
                    host(name + ".ext"), "-out", host(name + ".pem")});
  }

  TempDir dir_;
  bool ok_ = false;
};

class Https : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    pki_ = new TestPki;
    if (!pki_->ok()) return;
    server_ =
        LocalHttpServer::fixtureTls(pki_->file("server.pem"), pki_->file("server.key")).release();
    wrongName_ =
        LocalHttpServer::fixtureTls(pki_->file("wrong-name.pem"), pki_->file("wrong-name.key"))
            .release();
    plain_ = LocalHttpServer::fixture().release();
  }
  static void TearDownTestSuite() {
    delete server_;
    delete wrongName_;
    delete plain_;
    delete pki_;
  }
  void SetUp() override {
    ASSERT_TRUE(pki_->ok());
    ASSERT_NE(server_, nullptr);
    ASSERT_NE(wrongName_, nullptr);
    ASSERT_NE(plain_, nullptr);
  }
  static ZEF_HttpOptions trusting(const std::string& ca) {
    ZEF_HttpOptions options;
    options.caFile = ZEF_Path_toUtf8(pki_->file(ca + ".pem"));
    return options;
  }

  static TestPki* pki_;
  static LocalHttpServer* server_;
  static LocalHttpServer* wrongName_;
  static LocalHttpServer* plain_;
};
TestPki* Https::pki_ = nullptr;
LocalHttpServer* Https::server_ = nullptr;
LocalHttpServer* Https::wrongName_ = nullptr;
LocalHttpServer* Https::plain_ = nullptr;

TEST_F(Https, BodyFromAServerTheCaVouchesFor) {
  Sink sink;
  std::vector<Call> calls;
  ASSERT_EQ(ZEF_Http_get(byName(*server_, "https", "/body/70000").c_str(), sink.stream.get(),
                         &record, &calls, trusting("ca")),
            1);
  EXPECT_EQ(sink.bytes(), pattern(70000));
  ASSERT_FALSE(calls.empty());
  EXPECT_EQ(calls.back().permyriad, 10000);
  Sink chunks;
  EXPECT_EQ(ZEF_Http_get(byName(*server_, "https", "/chunked/5000").c_str(), chunks.stream.get(),
                         nullptr, nullptr, trusting("ca")),
            1);
  EXPECT_EQ(chunks.bytes(), pattern(5000));
}

TEST_F(Https, ServersTheCaDoesNotVouchForAreRefused) {
  const struct {
    const char* name;
    std::string url;
    std::string caFile;
  } cases[] = {
      {"signed by another CA", byName(*server_, "https", "/body/10"), "other-ca.pem"},
      {"signed for another name", byName(*wrongName_, "https", "/body/10"), "ca.pem"},
      {"a CA file without a certificate", byName(*server_, "https", "/body/10"), "ca.key"},
      {"no CA file", byName(*server_, "https", "/body/10"), "absent.pem"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Sink sink;
    ZEF_HttpFailure failure;
    ZEF_HttpOptions options;
    options.caFile = ZEF_Path_toUtf8(pki_->file(c.caFile));
    EXPECT_EQ(ZEF_Http_get(c.url.c_str(), sink.stream.get(), nullptr, nullptr, options, &failure),
              0);
    EXPECT_EQ(sink.bytes(), "");
    EXPECT_EQ(failure.error, ZEF_HttpError::tls);
    EXPECT_EQ(ZEF_HttpFailure_text(failure), "TLS failure");
  }
  // A plain server spoken to as https: it waits for a head that never comes.
  Sink sink;
  const std::string notTls = byName(*plain_, "https", "/body/10");
  ZEF_HttpOptions quick = trusting("ca");
  quick.timeoutMs = 500;
  EXPECT_EQ(ZEF_Http_get(notTls.c_str(), sink.stream.get(), nullptr, nullptr, quick), 0);
  EXPECT_EQ(sink.bytes(), "");
}

TEST_F(Https, LocationFromHttpToHttpsIsFollowed) {
  Sink sink;
  const std::string hop = "/location-to/" + byName(*server_, "https", "/body/50");
  EXPECT_EQ(
      ZEF_Http_get(plain_->url(hop).c_str(), sink.stream.get(), nullptr, nullptr, trusting("ca")),
      1);
  EXPECT_EQ(sink.bytes(), pattern(50));
}

}  // namespace
