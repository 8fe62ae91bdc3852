/*
 * Runs the online version query against a local HTTP server and checks what reaches the window and
 * the online state. A test writes an index file into the served folder and overrides the index
 * URL; the query then fetches and parses it, shows the version or a failure text, and stores
 * version, URL and digest. The server and its folder are shared by the whole suite, while window
 * and state are new for each test. The URL override outlives a test unless it is reset, so
 * TearDown clears it.
 */
#include "app/version_query.h"

#include <chrono>
#include <fstream>
#include <thread>

#include <gtest/gtest.h>

#include "app/brand.h"
#include "app/fake_window_layer.h"
#include "support/local_http_server.h"

namespace {

using testsupport::LocalHttpServer;
using testsupport::TempDir;

const char16_t* kFailure = u"Access database failed,please updated by local file!";

class VersionQuery : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    folder_ = new TempDir;
    // Ownership passes to the static pointer until the suite's teardown. A server that did not
    // start leaves it null, which SetUp turns into a failure of each test.
    server_ = LocalHttpServer::files(folder_->path()).release();
  }
  static void TearDownTestSuite() {
    // The server goes first, since it serves files from the folder.
    delete server_;
    delete folder_;
  }
  void SetUp() override { ASSERT_NE(server_, nullptr); }
  void TearDown() override { ZEF_Brand_setIndexUrlOverride(std::nullopt); }

  // Serves `index` and points this run's index URL at it.
  void serve(const std::string& name, const std::string& index) {
    // The temporary stream closes at the end of this statement, so the file is complete before the
    // query can ask for it.
    std::ofstream(folder_->path() / name, std::ios::binary) << index;
    ZEF_Brand_setIndexUrlOverride(server_->url("/" + name));
  }

  ZEF_FakeWindowLayer window_;
  ZEF_OnlineState online_;
  static TempDir* folder_;
  static LocalHttpServer* server_;
};
TempDir* VersionQuery::folder_ = nullptr;
LocalHttpServer* VersionQuery::server_ = nullptr;

struct IndexCase {
  std::string index;
  std::int32_t version;
  const char* url;
  const char16_t* text;
};

TEST_F(VersionQuery, Indexes) {
  const IndexCase cases[] = {
      {"  +7abc\nhttp://127.0.0.1/p.zip\nignored\n", 7, "http://127.0.0.1/p.zip",
       u"Internet vesion:7"},
      {"7\r\nhttp://127.0.0.1/p.zip\r\n", 7, "http://127.0.0.1/p.zip", u"Internet vesion:7"},
      {"12.7\nhttp://127.0.0.1/q.kpx", 12, "http://127.0.0.1/q.kpx", u"Internet vesion:12"},
      // One line: the version shows, the URL stays empty.
      {"9\n", 9, "", u"Internet vesion:9"},
      {"0\nhttp://127.0.0.1/p.zip\n", 0, "", kFailure},
      {"-3\nhttp://127.0.0.1/p.zip\n", -3, "", kFailure},
      {"", 0, "", kFailure},
      {"version 7\n", 0, "", kFailure},
      // 5,000 sevens do not fit: no version, not a wrapped one.
      {std::string(5000, '7') + "\nhttp://127.0.0.1/p.zip\n", 0, "", kFailure},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.index.substr(0, 40));
    // New objects for each row, so the call counts and the stored answer cannot come from the row
    // before.
    ZEF_FakeWindowLayer window;
    ZEF_OnlineState online;
    serve("index" + std::to_string(n++) + ".txt", c.index);
    // The result is 0 for failures too; only the window text and the state tell them apart.
    EXPECT_EQ(ZEF_VersionQuery_run(&window, &online), 0);
    EXPECT_EQ(window.text(ZEF_ID_ONLINE_VERSION), c.text);
    // A negative version is stored as read, -3 here, although it counts as a failure and its URL
    // is withheld.
    EXPECT_EQ(online.version(), c.version);
    EXPECT_EQ(online.packageUrl(), c.url);
    // Only a version above 0 enables the two buttons; otherwise neither is touched.
    const bool found = c.version > 0;
    EXPECT_EQ(window.calls(ZEF_FakeCall::Kind::enabled).size(), found ? 2u : 0u);
    if (found) {
      EXPECT_TRUE(window.isEnabled(ZEF_ID_ONLY_GPS));
      EXPECT_TRUE(window.isEnabled(ZEF_ID_UPDATE));
    }
  }
}

// The digest line goes with the URL into the online state; an index
// without one leaves none from an earlier answer.
TEST_F(VersionQuery, TheDigestGoesWithTheUrl) {
  const std::string hex(64, 'c');
  serve("digest.txt", "6\nhttp://127.0.0.1/d.zip\nsha256=" + hex + "\n");
  ZEF_VersionQuery_run(&window_, &online_);
  EXPECT_EQ(online_.package().url, "http://127.0.0.1/d.zip");
  EXPECT_EQ(online_.package().sha256, hex);
  serve("plain.txt", "7\nhttp://127.0.0.1/e.zip\n");
  ZEF_VersionQuery_run(&window_, &online_);
  EXPECT_EQ(online_.package().url, "http://127.0.0.1/e.zip");
  EXPECT_EQ(online_.package().sha256, std::nullopt);
}

TEST_F(VersionQuery, LongUrlLineIsCut) {
  serve("long.txt", "3\nhttp://127.0.0.1/" + std::string(2000, 'u') + "\n");
  ZEF_VersionQuery_run(&window_, &online_);
  EXPECT_EQ(online_.packageUrl().size(), 1023u);
}

TEST_F(VersionQuery, FailedFetchKeepsTheEarlierAnswer) {
  // Seeds an earlier answer. A fetch that fails leaves it alone, whereas an index that arrives
  // without a usable version is stored as 0.
  online_.setVersion(5);
  online_.setPackageUrl("http://127.0.0.1/old.zip");
  ZEF_Brand_setIndexUrlOverride(server_->url("/missing.txt"));
  ZEF_VersionQuery_run(&window_, &online_);
  EXPECT_EQ(window_.text(ZEF_ID_ONLINE_VERSION), kFailure);
  EXPECT_EQ(online_.version(), 5);
  EXPECT_EQ(online_.packageUrl(), "http://127.0.0.1/old.zip");
}

TEST_F(VersionQuery, OversizedIndexIsRefused) {
  // The two good lines come on top of the maximum, so the body is over the limit.
  serve("huge.txt", "7\nhttp://127.0.0.1/p.zip\n" + std::string(kZEF_IndexMaxBytes, 'x'));
  ZEF_VersionQuery_run(&window_, &online_);
  EXPECT_EQ(window_.text(ZEF_ID_ONLINE_VERSION), kFailure);
  // Still the initial -1, not 7: the index was refused as a whole, although its first line is a
  // valid version.
  EXPECT_EQ(online_.version(), -1);
}

// The device the query was started for went away while the index was read:
// neither an answer nor a failure may touch the window or the online state.
TEST_F(VersionQuery, AnAnswerNoLongerWantedChangesNothing) {
  serve("late.txt", "8\nhttp://127.0.0.1/late.zip\n");
  for (const char* url : {"/late.txt", "/missing.txt"}) {
    SCOPED_TRACE(url);
    ZEF_FakeWindowLayer window;
    ZEF_OnlineState online;
    ZEF_Brand_setIndexUrlOverride(server_->url(url));
    int asked = 0;
    // The callback says whether the answer is still wanted. It is asked exactly once, whether the
    // fetch succeeded or failed, and before anything is shown or stored.
    EXPECT_EQ(ZEF_VersionQuery_run(&window, &online,
                                   [&asked] {
                                     ++asked;
                                     return false;
                                   }),
              0);
    EXPECT_EQ(asked, 1);
    EXPECT_TRUE(window.calls().empty());
    EXPECT_EQ(online.version(), -1);
    EXPECT_EQ(online.packageUrl(), "");
  }
}

TEST_F(VersionQuery, RunsOnAWorkerThread) {
  serve("thread.txt", "4\nhttp://127.0.0.1/t.zip\n");
  ZEF_ThreadPtr query = ZEF_VersionQuery_start(&window_, &online_);
  ASSERT_NE(query, nullptr);
  // Ended before the fixture goes: the thread writes into the window and the state.
  ZEF_Thread_stop(std::move(query), true, 20000);
  // Read only after the stop, so the worker is no longer writing to the window or the state.
  EXPECT_EQ(window_.text(ZEF_ID_ONLINE_VERSION), u"Internet vesion:4");
  EXPECT_EQ(online_.packageUrl(), "http://127.0.0.1/t.zip");
}

}  // namespace
