// The province map against real HTTP servers on 127.0.0.1: fetched, cached
// and loaded; the cache used without a request; answers that fail leave no
// file behind and are fetched again next time; a server that never answers
// leaves init unblocked; the slot read while the map lands.
#include "app/province_map.h"

#include <netinet/in.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "image/draw.h"
#include "support/local_http_server.h"
#include "support/log_capture.h"
#include "support/png_writer.h"
#include "support/temp_dir.h"
#include "support/wait.h"
#include "tarnlo_settings.h"
#include "zef_common/env.h"
#include "zef_common/path.h"

namespace {

using testsupport::LocalHttpServer;
using testsupport::TempDir;

constexpr const char* kMapPath = "/Update/privince_bg.png";

std::vector<std::uint8_t> mapPng(std::uint32_t width = 64, std::uint32_t height = 48) {
  testsupport::PngPicture picture;
  picture.width = width;
  picture.height = height;
  picture.colorType = PNG_COLOR_TYPE_RGB;
  for (std::uint32_t i = 0; i < width * height; ++i)
    picture.samples.insert(picture.samples.end(), {static_cast<std::uint16_t>(i & 0xFF), 120, 200});
  return testsupport::makePng(picture);
}

// A server folder with the map at the build's path, and a cache folder.
struct MapFixture {
  TempDir served;
  TempDir temp;
  std::unique_ptr<LocalHttpServer> server;

  void serve(const std::vector<std::uint8_t>& bytes) {
    served.put("Update/privince_bg.png", bytes);
  }
  void start() {
    server = LocalHttpServer::files(served.path());
    ASSERT_TRUE(server);
  }
  std::filesystem::path cacheFile() const { return temp / "kpx" / "privince_bg.png"; }
  ZEF_ProvinceMapConfig config(const std::string& url = {}) const {
    ZEF_ProvinceMapConfig c;
    c.cacheFile = cacheFile();
    c.url = url.empty() ? server->url(kMapPath) : url;
    c.http.timeoutMs = 5000;
    return c;
  }
  // A partial file of any process beside the cache.
  bool partials() const {
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(cacheFile().parent_path(), ec))
      if (e.path().extension() == ".part") return true;
    return false;
  }
  bool leftovers() const { return std::filesystem::exists(cacheFile()) || partials(); }
};

TEST(ProvinceMap, FetchedCachedAndLoadedThenTheCacheServesTheNextRun) {
  MapFixture f;
  const auto png = mapPng();
  f.serve(png);
  f.start();
  {
    ZEF_ProvinceMap map(f.config());
    EXPECT_EQ(map.current(), nullptr);
    EXPECT_EQ(map.init(), ZEF_ProvinceMapStart::downloading);
    ASSERT_TRUE(map.waitForFetch(10000));
    const auto image = map.current();
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(ZEF_Image_width(image.get()), 64);
    EXPECT_EQ(ZEF_Image_height(image.get()), 48);
    // The kpx folder was made, the file is the served one, no partial file is left.
    EXPECT_EQ(testsupport::readFile(f.cacheFile()), png);
    EXPECT_FALSE(f.partials());
  }
  // The server no longer has the map: a request would fail and, by the
  // refetch rule, delete the cache. The next run takes the cache and asks nothing.
  std::filesystem::remove(f.served / "Update/privince_bg.png");
  ZEF_ProvinceMap next(f.config());
  EXPECT_EQ(next.init(), ZEF_ProvinceMapStart::fromCache);
  ASSERT_NE(next.current(), nullptr);
  EXPECT_EQ(ZEF_Image_width(next.current().get()), 64);
  EXPECT_TRUE(next.waitForFetch(0));
  EXPECT_EQ(testsupport::readFile(f.cacheFile()), png);
}

TEST(ProvinceMap, AnswersThatAreNoMapLeaveNoFileAndAreFetchedAgainNextTime) {
  const std::string garbage = "<html>this is no picture</html>";
  struct Case {
    const char* name;
    std::vector<std::uint8_t> served;  // empty: nothing at the path (404)
    std::uint32_t maxBody;
  };
  const std::vector<std::uint8_t> png = mapPng();
  const Case cases[] = {
      {"garbage instead of a PNG", {garbage.begin(), garbage.end()}, 1u << 20},
      {"half a PNG", {png.begin(), png.begin() + static_cast<long>(png.size() / 2)}, 1u << 20},
      {"not found", {}, 1u << 20},
      {"larger than the limit", png, static_cast<std::uint32_t>(png.size() - 1)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MapFixture f;
    if (!c.served.empty()) f.serve(c.served);
    f.start();
    testsupport::LogCapture log;
    {
      ZEF_ProvinceMapConfig config = f.config();
      config.http.maxBody = c.maxBody;
      ZEF_ProvinceMap map(config);
      EXPECT_EQ(map.init(), ZEF_ProvinceMapStart::downloading);
      ASSERT_TRUE(map.waitForFetch(10000));
      EXPECT_EQ(map.current(), nullptr);
      EXPECT_FALSE(f.leftovers());
      EXPECT_FALSE(log.lines().empty());
    }
    // The server gets the real map; the next run fetches it.
    f.serve(png);
    ZEF_ProvinceMap next(f.config());
    EXPECT_EQ(next.init(), ZEF_ProvinceMapStart::downloading);
    ASSERT_TRUE(next.waitForFetch(10000));
    EXPECT_NE(next.current(), nullptr);
    EXPECT_EQ(testsupport::readFile(f.cacheFile()), png);
  }
}

// What is no map in the cache's place goes, and the map is fetched again: a
// PNG cut short, and a FIFO, which must not hold the start-up in its open.
TEST(ProvinceMap, ACacheThatIsNoMapIsDeletedAndReplaced) {
  const auto truncated = mapPng(80, 60);
  struct Case {
    const char* name;
    std::function<void(const MapFixture&)> plant;
  };
  const Case cases[] = {
      {"a map cut short",
       [&](const MapFixture& f) {
         f.temp.put("kpx/privince_bg.png",
                    std::vector<std::uint8_t>(truncated.begin(), truncated.begin() + 100));
       }},
      {"a FIFO",
       [](const MapFixture& f) {
         std::filesystem::create_directories(f.cacheFile().parent_path());
         ASSERT_EQ(::mkfifo(f.cacheFile().c_str(), 0644), 0);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MapFixture f;
    const auto png = mapPng(30, 20);
    f.serve(png);
    f.start();
    c.plant(f);
    ZEF_ProvinceMap map(f.config());
    EXPECT_EQ(map.init(), ZEF_ProvinceMapStart::downloading);
    ASSERT_TRUE(map.waitForFetch(10000));
    ASSERT_NE(map.current(), nullptr);
    EXPECT_EQ(ZEF_Image_width(map.current().get()), 30);
    EXPECT_EQ(testsupport::readFile(f.cacheFile()), png);
  }
}

// A port that takes connections and never says a word.
class SilentServer {
 public:
  SilentServer() {
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (fd_ < 0 || ::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(fd_, 8) != 0 ||
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length) != 0)
      return;
    port_ = ntohs(address.sin_port);
  }
  ~SilentServer() {
    if (fd_ >= 0) ::close(fd_);
  }
  std::string url() const { return "http://127.0.0.1:" + std::to_string(port_) + kMapPath; }
  int port() const { return port_; }

 private:
  int fd_ = -1;
  int port_ = 0;
};

TEST(ProvinceMap, AServerThatNeverAnswersLeavesInitUnblockedAndTheSlotEmpty) {
  SilentServer silent;
  ASSERT_GT(silent.port(), 0);
  TempDir temp;
  ZEF_ProvinceMapConfig config;
  config.cacheFile = temp / "kpx" / "privince_bg.png";
  config.url = silent.url();
  config.http.timeoutMs = 300;
  ZEF_ProvinceMap map(config);
  testsupport::LogCapture log;
  EXPECT_EQ(map.init(), ZEF_ProvinceMapStart::downloading);
  // init came back while the download still waits for its answer.
  EXPECT_FALSE(map.waitForFetch(0));
  EXPECT_EQ(map.current(), nullptr);
  // A second init while it runs starts nothing more.
  EXPECT_EQ(map.init(), ZEF_ProvinceMapStart::downloading);
  ASSERT_TRUE(map.waitForFetch(10000));
  EXPECT_EQ(map.current(), nullptr);
  EXPECT_FALSE(std::filesystem::exists(config.cacheFile));
  ASSERT_EQ(log.lines().size(), 1u);
  EXPECT_NE(log.lines()[0].find("could not be downloaded"), std::string::npos);
}

TEST(ProvinceMap, TheSlotIsReadWhileTheMapLands) {
  MapFixture f;
  f.serve(mapPng(200, 150));
  f.start();
  ZEF_ProvinceMap map(f.config());
  std::atomic<bool> stop{false};
  std::atomic<int> sawNone{0}, sawMap{0};
  // Reads as the dialog paints: every picture it gets is whole and stays alive while drawn.
  std::thread painter([&] {
    std::vector<std::uint32_t> words(40 * 30);
    ZEF_Canvas canvas{words.data(), 40, 30, 40 * 4};
    while (!stop) {
      const std::shared_ptr<const ZEF_Image> image = map.current();
      if (!image) {
        ++sawNone;
        std::this_thread::yield();
        continue;
      }
      ZEF_Image_draw(image.get(), canvas, 0, 0, 40, 30);
      if (ZEF_Image_width(image.get()) != 200 || words[0] >> 24 != 0xFF) ADD_FAILURE();
      ++sawMap;
    }
  });
  EXPECT_EQ(map.init(), ZEF_ProvinceMapStart::downloading);
  EXPECT_TRUE(map.waitForFetch(10000));
  EXPECT_TRUE(testsupport::eventually([&] { return sawMap > 0; }));
  stop = true;
  painter.join();
  EXPECT_GT(sawMap, 0);
}

TEST(ProvinceMap, WithoutAUsableCacheFolderNothingIsStored) {
  MapFixture f;
  f.serve(mapPng());
  f.start();
  f.temp.put("kpx", std::string_view("a file where the folder should be"));
  ZEF_ProvinceMap map(f.config());
  EXPECT_EQ(map.fetchMap(), 0);
  EXPECT_EQ(map.current(), nullptr);
  EXPECT_EQ(map.init(), ZEF_ProvinceMapStart::downloading);
  ASSERT_TRUE(map.waitForFetch(10000));
  EXPECT_EQ(map.current(), nullptr);
}

TEST(ProvinceMap, TheUrlIsTheConfigurationsThenTheEnvironmentsThenTheBuilds) {
  const std::string built = "http://" + std::string(zef_settings::kProvinceMapHost) +
                            std::string(zef_settings::kProvinceMapPath);
  ZEF_Env_set(kZEF_ProvinceMapUrlVariable, std::nullopt);
  EXPECT_EQ(ZEF_ProvinceMap_url(), built);
  ZEF_Env_set(kZEF_ProvinceMapUrlVariable, std::string(""));
  EXPECT_EQ(ZEF_ProvinceMap_url(), built);
  ZEF_Env_set(kZEF_ProvinceMapUrlVariable, std::string("http://127.0.0.1:1/map.png"));
  EXPECT_EQ(ZEF_ProvinceMap_url(), "http://127.0.0.1:1/map.png");
  EXPECT_EQ(ZEF_ProvinceMap().config().url, "http://127.0.0.1:1/map.png");
  ZEF_ProvinceMapConfig config;
  config.url = "http://127.0.0.1:2/other.png";
  EXPECT_EQ(ZEF_ProvinceMap(config).config().url, "http://127.0.0.1:2/other.png");
  ZEF_Env_set(kZEF_ProvinceMapUrlVariable, std::nullopt);

  // The cache lives in the temporary folder's kpx folder, shared by every run
  // (not in one run's own folder); the download is capped.
  EXPECT_EQ(ZEF_ProvinceMap_cacheFile(), ZEF_Path_temp("kpx") / "privince_bg.png");
  EXPECT_EQ(ZEF_ProvinceMap().config().http.maxBody, zef_settings::kProvinceMapMaxBytes);
}

}  // namespace
