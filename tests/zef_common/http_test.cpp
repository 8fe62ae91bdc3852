#include "zef_common/http.h"

#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/local_http_server.h"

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

// --- the response head, read from memory -------------------------------------

struct HeadCase {
  const char* name;
  const char* head;
  int status;
  std::uint32_t length;
  const char* location;
};

TEST(HttpReadHead, Table) {
  const HeadCase cases[] = {
      {"plain", "HTTP/1.1 200 OK\r\nContent-Length: 20000\r\n\r\nbody", 200, 20000, ""},
      {"any case", "HTTP/1.0 200 OK\r\ncontent-LENGTH: 11\r\n\r\n", 200, 11, ""},
      {"no colon is ignored", "HTTP/1.1 200 OK\r\nX Content-length 5\r\n\r\n", 200, 0, ""},
      {"no blank after the colon", "HTTP/1.1 200 OK\r\nContent-length:42\r\n\r\n", 200, 42, ""},
      {"later line wins", "HTTP/1.1 200 OK\r\nContent-length: 1\r\nContent-length: 2\r\n\r\n", 200,
       2, ""},
      {"location", "HTTP/1.1 200 OK\r\nLocation: http://127.0.0.1/x\r\n\r\n", 200, 0,
       "http://127.0.0.1/x"},
      {"404", "HTTP/1.1 404 Not Found\r\nContent-length: 5\r\n\r\nnope!", 404, 5, ""},
      {"lf only and no blank line", "http/1.1 302 Found\nLocation: /y\n", 302, 0, "/y"},
      {"status without digits", "HTTP/1.1 OK\r\n\r\n", 0, 0, ""},
      {"no space", "HTTP/1.1\r\n\r\n", -1, 0, ""},
      {"no HTTP", "ICY 200 OK\r\n\r\n", -1, 0, ""},
      {"empty", "", -1, 0, ""},
      {"length beyond 32 bits", "HTTP/1.1 200 OK\r\nContent-length: 4294967296\r\n\r\n", -1, 0, ""},
      {"largest 32-bit length", "HTTP/1.1 200 OK\r\nContent-length: 4294967295\r\n\r\n", 200,
       4294967295u, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string text = c.head;
    ZEF_StreamPtr in(ZEF_Stream_openMemory(text.data(), static_cast<std::uint32_t>(text.size()),
                                           ZEF_STREAM_READ));
    std::uint32_t length = 77;
    std::string location = "stale";
    const int status = ZEF_Http_readHead(in.get(), &length, &location);
    EXPECT_EQ(status, c.status);
    if (status < 0) continue;
    EXPECT_EQ(length, c.length);
    EXPECT_EQ(location, c.location);
  }
}

TEST(HttpReadHead, HeadPastItsLimitIsRefused) {
  std::string text = "HTTP/1.1 200 OK\r\n";
  while (text.size() < 200000) text += "X-Filler: " + std::string(100, 'f') + "\r\n";
  text += "\r\n";
  ZEF_StreamPtr in(
      ZEF_Stream_openMemory(text.data(), static_cast<std::uint32_t>(text.size()), ZEF_STREAM_READ));
  std::uint32_t length = 0;
  std::string location;
  EXPECT_EQ(ZEF_Http_readHead(in.get(), &length, &location), -1);
}

TEST(HttpReadHead, LongLocationIsCut) {
  std::string text =
      "HTTP/1.1 200 OK\r\nLocation: http://127.0.0.1/" + std::string(3000, 'l') + "\r\n\r\n";
  ZEF_StreamPtr in(
      ZEF_Stream_openMemory(text.data(), static_cast<std::uint32_t>(text.size()), ZEF_STREAM_READ));
  std::uint32_t length = 0;
  std::string location;
  EXPECT_EQ(ZEF_Http_readHead(in.get(), &length, &location), 200);
  EXPECT_EQ(location.size(), 1023u);
}

TEST(HttpReadHead, NullArguments) {
  std::uint32_t length = 5;
  std::string location = "x";
  EXPECT_EQ(ZEF_Http_readHead(nullptr, &length, &location), -1);
  EXPECT_EQ(length, 0u);
  EXPECT_TRUE(location.empty());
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
  std::ifstream in(target, std::ios::binary);
  const std::string got((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(got, pattern(20000));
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

TEST_F(HttpFixture, RequestTextIsExactlyTheFixedForm) {
  Sink sink;
  ASSERT_EQ(get("/echo", &sink), 1);
  EXPECT_EQ(sink.bytes(),
            "GET /echo HTTP/1.1\r\nAccept: */*\r\nUser-Agent: Mozilla/5.0 (compatible; MSIE 5.01; "
            "Windows NT 5.0)\r\nHost: 127.0.0.1\r\nConnection: Close\r\n\r\n");
}

struct FixtureCase {
  const char* path;
  int result;
  std::string body;
};

TEST_F(HttpFixture, Answers) {
  const FixtureCase cases[] = {
      {"/body/70000", 1, pattern(70000)},
      {"/not-found", 0, ""},
      {"/moved", 0, ""},  // a redirect status fails like any other non-200
      {"/upper-length", 1, "hello world"},
      {"/no-length", 1, ""},
      {"/no-colon", 1, ""},
      {"/tight-length", 1, "hello world"},
      {"/zero-length", 1, ""},
      {"/location/body/300", 1, pattern(300)},  // Location on a 200 is followed
      {"/hops/5", 1, "arrived"},
      {"/hops/6", 0, ""},
      {"/loop", 0, ""},
      // Peer closes after 5000 of 20000: a failure, the bytes received stay.
      {"/short/20000/5000", 0, pattern(5000)},
      // More than announced: the body stops at the announced length.
      {"/long/10/5000", 1, pattern(10)},
      {"/huge-length", 0, ""},
      {"/endless-head", 0, ""},
      {"/bad-status", 0, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    Sink sink;
    EXPECT_EQ(get(c.path, &sink), c.result);
    EXPECT_EQ(sink.bytes(), c.body);
  }
}

TEST_F(HttpFixture, NoLengthReportsZeroOfZero) {
  Sink sink;
  std::vector<Call> calls;
  ASSERT_EQ(get("/no-length", &sink, &calls), 1);
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].permyriad, 0);
  EXPECT_EQ(calls[0].received, 0u);
  EXPECT_EQ(calls[0].total, 0u);
}

TEST_F(HttpFixture, SilentPeerFailsAfterTheTimeout) {
  Sink sink;
  ZEF_HttpOptions options;
  options.timeoutMs = 300;
  EXPECT_EQ(get("/silent/1000/100", &sink, nullptr, options), 0);
  EXPECT_EQ(sink.bytes(), pattern(100));
}

TEST_F(HttpFixture, HopLimitAndBodyLimitAreOptions) {
  Sink sink;
  ZEF_HttpOptions options;
  options.maxHops = 0;
  EXPECT_EQ(get("/hops/1", &sink, nullptr, options), 0);
  options = {};
  options.maxBody = 100;
  EXPECT_EQ(get("/body/101", &sink, nullptr, options), 0);
  EXPECT_EQ(get("/body/100", &sink, nullptr, options), 1);
  EXPECT_EQ(sink.bytes(), pattern(100));
}

TEST_F(HttpFixture, TargetThatTakesNothingFails) {
  char small[8];
  ZEF_StreamPtr full(ZEF_Stream_openMemory(small, sizeof small, ZEF_STREAM_WRITE));
  EXPECT_EQ(ZEF_Http_get(server_->url("/body/1000").c_str(), full.get(), nullptr, nullptr), 0);
  EXPECT_EQ(ZEF_Http_get(server_->url("/body/10").c_str(), nullptr, nullptr, nullptr), 0);
}

TEST(HttpGet, RejectedUrlsFailWithoutConnecting) {
  Sink sink;
  EXPECT_EQ(ZEF_Http_get("http://127.0.0.1", sink.stream.get(), nullptr, nullptr), 0);
  EXPECT_EQ(ZEF_Http_get("http://127.0.0.1:0/x", sink.stream.get(), nullptr, nullptr), 0);
  EXPECT_EQ(ZEF_Http_get(nullptr, sink.stream.get(), nullptr, nullptr), 0);
}

}  // namespace
