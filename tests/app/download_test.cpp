#include "app/download.h"

#include <cctype>
#include <fstream>
#include <optional>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "app/fake_window_layer.h"
#include "support/env_override.h"
#include "support/local_http_server.h"
#include "support/platform.h"
#include "support/small_tmpfs.h"
#include "support/zip_bomb.h"
#include "support/zip_writer.h"
#include "tarnlo_settings.h"
#include "zef_common/path.h"
#include "zef_common/path_text.h"
#include "zef_common/sha256.h"

namespace {

using testsupport::LocalHttpServer;
using testsupport::TempDir;

using testsupport::slurp;

void writeZip(const std::filesystem::path& path,
              const std::vector<std::pair<std::string, std::string>>& entries) {
  std::vector<testsupport::ZipItem> items;
  for (const auto& [name, bytes] : entries) items.push_back({name, bytes});
  ASSERT_TRUE(testsupport::writeZip(path, items));
}

// Gives bytes that step by 7 and wrap at 256 (0, 7, 14, up to 252, then 3), so content that is
// shifted or cut differs from what is expected.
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
    // Just over the build's unpack bound, and one whose headers say 1000 bytes.
    testsupport::writeZipBomb(dir / "bomb.zip", "bomb.kpx",
                              zef_settings::kUnpackMaxBytes / testsupport::kBombPiece + 1);
    testsupport::writeZipBomb(dir / "liar.zip", "liar.kpx", 64, 1000u);
    testsupport::writeZipBomb(dir / "32mib.zip", "big.kpx", 32);
    // A sparse file one byte over the download cap: refused by its length.
    std::ofstream(dir / "huge.kpx").close();
    std::filesystem::resize_file(dir / "huge.kpx", ZEF_Download_maxBody() + 1ull);
    server_ = LocalHttpServer::files(dir).release();
  }
  static void TearDownTestSuite() {
    delete server_;
    delete served_;
  }
  void SetUp() override {
    ASSERT_NE(server_, nullptr);
    tmp_.emplace("TMPDIR", ZEF_Path_toUtf8(temp_.path()));
    display_.window = &window_;
  }

  // Replaces the package in the online state on each call, so a test can run several downloads in
  // a row. packagePath_ is shared between them and keeps the last path handed back.
  int download(const std::string& path, std::optional<std::string> sha256 = std::nullopt) {
    online_.setPackage({server_->url(path), std::move(sha256)});
    return ZEF_Download_package(&display_, online_, &packagePath_);
  }
  static std::string digestOf(const std::string& served) {
    return ZEF_Sha256_hex(ZEF_Sha256_ofFile(served_->path() / served).value());
  }
  // What the download folder holds, by name.
  std::vector<std::string> leftovers() const {
    std::vector<std::string> names;
    std::error_code ec;
    // With the error code, a folder that does not exist gives an empty list instead of an
    // exception, so callers cannot tell it from an empty folder.
    for (const auto& e : std::filesystem::directory_iterator(ZEF_Download_folder(), ec))
      names.push_back(e.path().filename().string());
    return names;
  }

  TempDir temp_;
  std::optional<testsupport::EnvOverride> tmp_;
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
  // In this run's own folder of the temporary folder, never at a name another Tarnlo uses.
  EXPECT_EQ(packagePath_, ZEF_Download_folder() / "tmp.kpx");
  // Three steps up from tmp.kpx pass the download folder and the run's folder and reach the
  // temporary folder.
  EXPECT_EQ(packagePath_.parent_path().parent_path().parent_path(), temp_.path());
  EXPECT_FALSE(std::filesystem::exists(temp_.path() / "kpx"));
  EXPECT_EQ(slurp(packagePath_), packageBytes(300000));
  // The download ran with the bar, the counters and the one-second timer.
  EXPECT_EQ(window_.calls(ZEF_FakeCall::Kind::timerStart).size(), 1u);
  EXPECT_FALSE(window_.timerRunning(kZEF_DownloadTimerId));
  // Without this check the next one would also hold for a download that counted nothing, as 0
  // equals 0.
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
  EXPECT_FALSE(std::filesystem::exists(ZEF_Download_folder() / "download"));
}

TEST_F(Download, Failures) {
  const std::pair<const char*, int> cases[] = {
      {"/none.zip", ZEF_DOWNLOAD_EXTRACT_FAILED},  // no kpx entry in the archive
      {"/fake.rar", ZEF_DOWNLOAD_EXTRACT_FAILED},  // a real rar is not read
      {"/absent.zip", ZEF_DOWNLOAD_HTTP_FAILED},
      {"/huge.kpx", ZEF_DOWNLOAD_HTTP_FAILED},  // larger than any package may be
  };
  for (const auto& [path, result] : cases) {
    SCOPED_TRACE(path);
    // Cleared so that the path found below must come from this call: it is handed back even when
    // the download fails and no file exists there.
    packagePath_.clear();
    EXPECT_EQ(download(path), result);
    EXPECT_EQ(packagePath_, ZEF_Download_folder() / "tmp.kpx");
    EXPECT_FALSE(window_.timerRunning(kZEF_DownloadTimerId));
    EXPECT_EQ(leftovers(), std::vector<std::string>{});
  }
}

// A digest in the index: the download is checked before anything is
// unpacked or written, and a mismatch has its own result and text.
TEST_F(Download, TheIndexDigestIsCheckedBeforeAnythingIsWritten) {
  std::string upper = digestOf("pkg.ZIP");
  // toupper is undefined for negative values other than EOF, hence the cast to unsigned char
  // first.
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  struct Case {
    const char* name;
    const char* path;
    std::string sha256;
    int result;
  };
  // An empty digest is still a digest that is present, so it fails as a mismatch; only an absent
  // one skips the check. One of 63 digits fails too, although it is a true prefix.
  const Case cases[] = {
      {"plain package, its digest", "/plain.kpx", digestOf("plain.kpx"), ZEF_DOWNLOAD_OK},
      {"archive, its digest in capitals", "/pkg.ZIP", upper, ZEF_DOWNLOAD_OK},
      {"plain package, another digest", "/plain.kpx", std::string(64, '0'),
       ZEF_DOWNLOAD_DIGEST_MISMATCH},
      {"archive, another digest", "/pkg.ZIP", digestOf("plain.kpx"), ZEF_DOWNLOAD_DIGEST_MISMATCH},
      {"empty digest", "/plain.kpx", "", ZEF_DOWNLOAD_DIGEST_MISMATCH},
      {"short digest", "/plain.kpx", digestOf("plain.kpx").substr(0, 63),
       ZEF_DOWNLOAD_DIGEST_MISMATCH},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The cases share one folder, and a package left by an earlier success would otherwise show up
    // among the leftovers of a later mismatch.
    std::filesystem::remove_all(ZEF_Download_folder());
    ASSERT_EQ(download(c.path, c.sha256), c.result);
    if (c.result == ZEF_DOWNLOAD_OK) {
      EXPECT_TRUE(std::filesystem::file_size(packagePath_) > 0);
      continue;
    }
    EXPECT_EQ(leftovers(), std::vector<std::string>{});
  }
  EXPECT_NE(ZEF_Download_failureText(ZEF_DOWNLOAD_DIGEST_MISMATCH),
            ZEF_Download_failureText(ZEF_DOWNLOAD_HTTP_FAILED));
  EXPECT_EQ(ZEF_Download_failureText(ZEF_DOWNLOAD_EXTRACT_FAILED),
            u"Error! Please update by local file!");
}

// A bomb past the unpack bound, one that lies about its size, and one that
// fills a small temporary folder: each fails and leaves nothing there.
TEST_F(Download, ArchivesThatWouldFillTheDiskLeaveNothingBehind) {
  for (const char* path : {"/bomb.zip", "/liar.zip"}) {
    SCOPED_TRACE(path);
    EXPECT_EQ(download(path), ZEF_DOWNLOAD_EXTRACT_FAILED);
    EXPECT_EQ(leftovers(), std::vector<std::string>{});
  }
  testsupport::SmallTmpfs disk(4);
  // Mounting may not be possible for this user; the two archives above have been checked by then,
  // and only the full-disk part is skipped.
  if (!disk.mounted()) GTEST_SKIP() << "cannot mount a tmpfs here";
  // Declared after disk and so destroyed before it, which takes TMPDIR off the small disk while
  // that still exists.
  testsupport::EnvOverride tmp("TMPDIR", disk.path().string());
  EXPECT_EQ(download("/32mib.zip"), ZEF_DOWNLOAD_EXTRACT_FAILED);
  // The run folder's own mark aside, only the empty download folder is left.
  EXPECT_EQ(disk.contents(), (std::vector<std::filesystem::path>{
                                 ZEF_Path_run(), ZEF_Download_folder(), ZEF_Path_run(".alive")}));
}

TEST_F(Download, FolderThatCannotBeMadeFailsFirst) {
  // A plain file at the folder's path makes creating the folder fail.
  std::ofstream(ZEF_Download_folder()) << "a file where the folder should be";
  EXPECT_EQ(download("/plain.kpx"), ZEF_DOWNLOAD_CREATE_FAILED);
  // The failure comes before the timer is started, so there is none to stop.
  EXPECT_TRUE(window_.calls(ZEF_FakeCall::Kind::timerStart).empty());
}

// What tarnlo-cli download keeps for the user: moved whole to kpx/tmp.kpx of
// the temporary folder, replacing what was there (a link there is replaced,
// never written through).
TEST_F(Download, AKeptPackageReplacesTheSharedOneWhole) {
  ASSERT_EQ(download("/plain.kpx"), ZEF_DOWNLOAD_OK);
  std::filesystem::create_directories(temp_.path() / "kpx");
  std::ofstream(temp_.path() / "elsewhere") << "not to be touched";
  // A link at the shared name is replaced, not followed; mingw makes no links, so on Windows an
  // older package stands there instead.
  if (testsupport::kWindows)
    std::ofstream(temp_.path() / "kpx" / "tmp.kpx") << "an older package";
  else
    std::filesystem::create_symlink(temp_.path() / "elsewhere", temp_.path() / "kpx" / "tmp.kpx");
  const std::filesystem::path kept = ZEF_Download_keep(packagePath_);
  EXPECT_EQ(kept, temp_.path() / "kpx" / "tmp.kpx");
  EXPECT_FALSE(std::filesystem::is_symlink(kept));
  EXPECT_EQ(slurp(kept), packageBytes(5000));
  EXPECT_EQ(slurp(temp_.path() / "elsewhere"), "not to be touched");
  EXPECT_FALSE(std::filesystem::exists(packagePath_));
  EXPECT_EQ(leftovers(), std::vector<std::string>{});
  // Nothing to keep: nothing is made up.
  EXPECT_EQ(ZEF_Download_keep(packagePath_), std::filesystem::path());
  EXPECT_EQ(slurp(kept), packageBytes(5000));
}

TEST(DownloadUrl, Extension) {
  // The extension is whatever follows the last dot, with its case kept. That dot may lie in the
  // host, which gives "1/pkg"; without a dot the whole text comes back, and a dot at the end gives
  // an empty one.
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
