#include "app/download.h"

#include <minizip/zip.h>
#include <stdlib.h>

#include <fstream>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "app/fake_window_layer.h"
#include "support/local_http_server.h"

namespace {

using testsupport::LocalHttpServer;
using testsupport::TempDir;

using testsupport::slurp;

void writeZip(const std::filesystem::path& path,
              const std::vector<std::pair<std::string, std::string>>& entries) {
  zipFile zip = zipOpen(path.c_str(), APPEND_STATUS_CREATE);
  ASSERT_NE(zip, nullptr);
  for (const auto& [name, bytes] : entries) {
    zip_fileinfo info{};
    ASSERT_EQ(zipOpenNewFileInZip(zip, name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr,
                                  Z_DEFLATED, Z_DEFAULT_COMPRESSION),
              ZIP_OK);
    const unsigned size = static_cast<unsigned>(bytes.size());
    ASSERT_EQ(size ? zipWriteInFileInZip(zip, bytes.data(), size) : ZIP_OK, ZIP_OK);
    ASSERT_EQ(zipCloseFileInZip(zip), ZIP_OK);
  }
  ASSERT_EQ(zipClose(zip, nullptr), ZIP_OK);
}

std::string packageBytes(std::size_t n) {
  std::string s(n, '\0');
  for (std::size_t i = 0; i < n; ++i) s[i] = static_cast<char>((i * 7) & 0xFF);
  return s;
}

class Download : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    served_ = new TempDir;
    const auto& dir = served_->path();
    writeZip(dir / "pkg.ZIP", {{"readme.txt", "read me"},
                               {"empty.kpx", ""},
                               {"sub/data.KPX", packageBytes(300000)},
                               {"second.kpx", "not this one"}});
    writeZip(dir / "none.zip", {{"readme.txt", "no package here"}});
    std::ofstream(dir / "plain.kpx", std::ios::binary) << packageBytes(5000);
    std::ofstream(dir / "fake.rar", std::ios::binary) << "Rar!\x1a\x07 not a zip";
    server_ = LocalHttpServer::files(dir).release();
  }
  static void TearDownTestSuite() {
    delete server_;
    delete served_;
  }
  void SetUp() override {
    ASSERT_NE(server_, nullptr);
    const char* old = std::getenv("TMPDIR");
    if (old) oldTmp_ = old;
    hadTmp_ = old != nullptr;
    setenv("TMPDIR", temp_.path().c_str(), 1);
    display_.window = &window_;
  }
  void TearDown() override {
    if (hadTmp_)
      setenv("TMPDIR", oldTmp_.c_str(), 1);
    else
      unsetenv("TMPDIR");
  }

  int download(const std::string& path) {
    online_.setPackageUrl(server_->url(path));
    return ZEF_Download_package(&display_, online_, &packagePath_);
  }

  TempDir temp_;
  std::string oldTmp_;
  bool hadTmp_ = false;
  ZEF_FakeWindowLayer window_;
  ZEF_ProgressDisplay display_;
  ZEF_OnlineState online_;
  std::filesystem::path packagePath_;
  static TempDir* served_;
  static LocalHttpServer* server_;
};
TempDir* Download::served_ = nullptr;
LocalHttpServer* Download::server_ = nullptr;

TEST_F(Download, ArchiveInCapitalsGivesItsFirstKpxEntry) {
  ASSERT_EQ(download("/pkg.ZIP"), ZEF_DOWNLOAD_OK);
  EXPECT_EQ(packagePath_, temp_.path() / "kpx" / "tmp.kpx");
  EXPECT_EQ(slurp(packagePath_), packageBytes(300000));
  // The download ran with the bar, the counters and the one-second timer.
  EXPECT_EQ(window_.calls(ZEF_FakeCall::Kind::timerStart).size(), 1u);
  EXPECT_FALSE(window_.timerRunning(kZEF_DownloadTimerId));
  EXPECT_GT(display_.counters.total, 0u);
  EXPECT_EQ(display_.counters.received, display_.counters.total);
  EXPECT_EQ(display_.counters.progress, 10000);
  // The extraction then follows the entry's size.
  EXPECT_EQ(window_.progressMaximum(), 300000u);
  EXPECT_EQ(window_.progressPosition(), 300000u);
}

TEST_F(Download, OtherExtensionsBecomeTheHandedBackPackage) {
  ASSERT_EQ(download("/plain.kpx"), ZEF_DOWNLOAD_OK);
  EXPECT_EQ(slurp(packagePath_), packageBytes(5000));
  EXPECT_FALSE(std::filesystem::exists(temp_.path() / "kpx" / "download"));
}

TEST_F(Download, Failures) {
  const std::pair<const char*, int> cases[] = {
      {"/none.zip", ZEF_DOWNLOAD_EXTRACT_FAILED},  // no kpx entry in the archive
      {"/fake.rar", ZEF_DOWNLOAD_EXTRACT_FAILED},  // a real rar is not read
      {"/absent.zip", ZEF_DOWNLOAD_HTTP_FAILED},
  };
  for (const auto& [path, result] : cases) {
    SCOPED_TRACE(path);
    packagePath_.clear();
    EXPECT_EQ(download(path), result);
    EXPECT_EQ(packagePath_, temp_.path() / "kpx" / "tmp.kpx");
    EXPECT_FALSE(window_.timerRunning(kZEF_DownloadTimerId));
  }
}

TEST_F(Download, FolderThatCannotBeMadeFailsFirst) {
  std::ofstream(temp_.path() / "kpx") << "a file where the folder should be";
  EXPECT_EQ(download("/plain.kpx"), ZEF_DOWNLOAD_CREATE_FAILED);
  EXPECT_TRUE(window_.calls(ZEF_FakeCall::Kind::timerStart).empty());
}

TEST(DownloadUrl, Extension) {
  const std::pair<const char*, const char*> cases[] = {
      {"http://127.0.0.1/a.b/pkg.zip", "zip"},
      {"http://127.0.0.1/pkg.ZIP", "ZIP"},
      {"http://localhost/pkg", "http://localhost/pkg"},
      {"http://127.0.0.1/pkg", "1/pkg"},
      {"pkg.tar.gz", "gz"},
      {"pkg.", ""},
      {"", ""},
  };
  for (const auto& [url, extension] : cases) EXPECT_EQ(ZEF_Download_urlExtension(url), extension);
}

}  // namespace
