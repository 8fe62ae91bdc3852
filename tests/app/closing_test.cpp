// Closing the program while its workers wait on a server: the package
// download, the version query and the province map's fetch each end on the
// closing's stop, with none of the options' limits to wait for, and leave
// nothing behind; and the close and a write's start exclude each other.
#include "app/closing.h"

#include <chrono>
#include <filesystem>
#include <thread>

#include <gtest/gtest.h>

#include "app/brand.h"
#include "app/download.h"
#include "app/fake_window_layer.h"
#include "app/province_map.h"
#include "app/version_query.h"
#include "support/env_override.h"
#include "support/local_http_server.h"

namespace {

using testsupport::LocalHttpServer;
using testsupport::TempDir;

// A head and 100 of 1000 bytes, then a minute of silence.
constexpr char kSilentPath[] = "/silent/1000/100";

// Nothing but the stop ends a call with these.
ZEF_HttpOptions withoutLimits(ZEF_HttpOptions options = {}) {
  options.timeoutMs = 0;
  options.deadlineBytesPerSecond = 0;
  return options;
}

class ClosingWhileWaiting : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { server_ = LocalHttpServer::fixture().release(); }
  static void TearDownTestSuite() {
    delete server_;
    server_ = nullptr;
  }
  void SetUp() override { ASSERT_NE(server_, nullptr); }
  void TearDown() override {
    if (closer_.joinable()) closer_.join();
    ZEF_Brand_setIndexUrlOverride(std::nullopt);
  }

  // The window closes a moment after the worker began to wait.
  void closeSoon() {
    closer_ = std::thread([this] {
      std::this_thread::sleep_for(std::chrono::milliseconds(300));
      std::atomic<int> updating{0};
      ASSERT_TRUE(closing_.begin(updating));
    });
  }

  ZEF_Closing closing_;
  std::thread closer_;
  static LocalHttpServer* server_;
};
LocalHttpServer* ClosingWhileWaiting::server_ = nullptr;

// Not a speed check: without the stop each of these waits a minute for its server.
constexpr auto kLongBeforeTheServer = std::chrono::seconds(15);

TEST_F(ClosingWhileWaiting, ThePackageDownloadEndsAndLeavesNothing) {
  TempDir temp;
  testsupport::EnvOverride tmpdir("TMPDIR", temp.path().string());
  ZEF_FakeWindowLayer window;
  ZEF_ProgressDisplay display;
  display.window = &window;
  display.stop = closing_.token();
  ZEF_OnlineState online;
  online.setPackage({server_->url(kSilentPath), std::nullopt});
  std::filesystem::path package;
  closeSoon();
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(ZEF_Download_package(&display, online, &package), ZEF_DOWNLOAD_HTTP_FAILED);
  EXPECT_LT(std::chrono::steady_clock::now() - start, kLongBeforeTheServer);
  EXPECT_FALSE(window.timerRunning(kZEF_DownloadTimerId));
  EXPECT_TRUE(std::filesystem::is_empty(ZEF_Download_folder()));
}

TEST_F(ClosingWhileWaiting, TheVersionQueryEndsAndTellsNobody) {
  ZEF_Brand_setIndexUrlOverride(server_->url(kSilentPath));
  ZEF_FakeWindowLayer window;
  window.setText(ZEF_ID_ONLINE_VERSION, u"Searching");
  ZEF_OnlineState online;
  closeSoon();
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(ZEF_VersionQuery_run(&window, &online, {}, closing_.token()), 0);
  EXPECT_LT(std::chrono::steady_clock::now() - start, kLongBeforeTheServer);
  // No failure text over a window that is going.
  EXPECT_EQ(window.text(ZEF_ID_ONLINE_VERSION), u"Searching");
  EXPECT_EQ(online.version(), -1);
}

TEST_F(ClosingWhileWaiting, TheMapFetchEndsAndLeavesNoFile) {
  TempDir temp;
  ZEF_ProvinceMapConfig config;
  config.cacheFile = temp / "kpx" / "privince_bg.png";
  config.url = server_->url(kSilentPath);
  config.http = withoutLimits(config.http);
  config.http.stop = closing_.token();
  ZEF_ProvinceMap map(config);
  EXPECT_EQ(map.init(), ZEF_ProvinceMapStart::downloading);
  closeSoon();
  const auto start = std::chrono::steady_clock::now();
  ASSERT_TRUE(map.waitForFetch(-1));
  EXPECT_LT(std::chrono::steady_clock::now() - start, kLongBeforeTheServer);
  EXPECT_EQ(map.current(), nullptr);
  EXPECT_TRUE(std::filesystem::is_empty(temp / "kpx"));
}

TEST(Closing, AWriteThatBegunRefusesTheCloseAndAClosedProgramBeginsNoWrite) {
  std::atomic<int> updating{0};
  {
    ZEF_Closing closing;
    ASSERT_TRUE(closing.beginWrite(updating));
    EXPECT_EQ(updating.load(), 1);
    EXPECT_FALSE(closing.begin(updating));
    EXPECT_FALSE(closing.began());
    // The write is over: the close goes through and stops the rest.
    updating = 0;
    EXPECT_TRUE(closing.begin(updating));
    EXPECT_TRUE(closing.token().stop_requested());
    EXPECT_FALSE(closing.beginWrite(updating));
    EXPECT_EQ(updating.load(), 0);
  }
  // The end of the run stops everything, a write or not.
  ZEF_Closing closing;
  ASSERT_TRUE(closing.beginWrite(updating));
  closing.force();
  EXPECT_TRUE(closing.began());
}

}  // namespace
