// The packages an online update downloads stay in the cache by version:
// tarnlo-cli packages lists them, update --online --package-version N
// writes one with the server gone, and one that was altered or never kept
// is refused. Real processes, a real HTTP server, a simulated HID device.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "support/cli_run.h"
#include "support/hid_package.h"
#include "support/local_http_server.h"
#include "support/platform.h"
#include "support/temp_dir.h"
#include "zef_common/sha256.h"

namespace {

namespace fs = std::filesystem;
using namespace hidstack;

class CliPackages : public testing::Test {
 protected:
  testsupport::ChildRun cli(std::vector<std::string> args) const {
    testsupport::ChildOptions options;
    options.env = {std::string(testsupport::kCacheHomeVariable) + "=" + (dir / "cache").string(),
                   "TMPDIR=" + (dir / "tmp").string()};
    fs::create_directories(dir / "tmp");
    return testsupport::cli::runCli(dir, std::move(args), options);
  }
  std::string device() const { return "sim-hid:" + (dir / "flash.img").string(); }
  fs::path kept(const std::string& name) const {
    return dir / "cache" / testsupport::kHomeFolderName / "packages" / name;
  }

  TempDir dir;
};

TEST_F(CliPackages, AnOnlinePackageIsKeptAndWrittenAgainWithoutADownload) {
  fs::create_directories(dir / "www");
  const fs::path served = buildPackage(dir, PackageOptions{}, "www/new.kpx");
  {
    auto server = testsupport::LocalHttpServer::files(dir / "www");
    ASSERT_TRUE(server);
    std::ofstream(dir / "www" / "TOLV.txt") << "7\n" << server->url("/new.kpx") << "\n";
    const auto online =
        cli({"update", "--device", device(), "--online", "--index-url", server->url("/TOLV.txt")});
    ASSERT_EQ(online.exitCode, 0) << online.err;
  }
  EXPECT_EQ(testsupport::slurp(kept("7.kpx")), testsupport::slurp(served));

  const auto list = cli({"packages", "--json"});
  ASSERT_EQ(list.exitCode, 0) << list.err;
  const auto j = nlohmann::json::parse(list.out);
  ASSERT_EQ(j["packages"].size(), 1u);
  EXPECT_EQ(j["packages"][0]["version"], 7);
  EXPECT_EQ(j["packages"][0]["intact"], true);
  EXPECT_EQ(j["packages"][0]["sha256"], ZEF_Sha256_hex(*ZEF_Sha256_ofFile(served)));

  // The server is gone: the kept package is written all the same.
  const auto again = cli({"update", "--device", device(), "--online", "--package-version", "7"});
  ASSERT_EQ(again.exitCode, 0) << again.err;
  EXPECT_TRUE(testsupport::endsWith(again.out, "Update Successfully!\n")) << again.out;

  struct Case {
    std::vector<std::string> args;
    const char* reason;
  };
  const Case refused[] = {
      {{"--online", "--package-version", "8"}, "no package of version 8 is kept"},
      {{"--package", served.string(), "--package-version", "7"}, "goes with --online"},
      {{"--online", "--package-version", "seven"}, "a version number above 0"},
  };
  for (const Case& c : refused) {
    std::vector<std::string> args = {"update", "--device", device()};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const auto r = cli(args);
    EXPECT_EQ(r.exitCode, 2) << c.reason;
    EXPECT_NE(r.err.find(c.reason), std::string::npos) << r.err;
  }

  std::ofstream(kept("7.kpx"), std::ios::app) << "x";
  const auto altered = cli({"update", "--device", device(), "--online", "--package-version", "7"});
  EXPECT_EQ(altered.exitCode, 2);
  EXPECT_NE(altered.err.find("no longer matches its checksum"), std::string::npos) << altered.err;
  const auto listed = cli({"packages"});
  EXPECT_NE(listed.out.find("(altered since: not used)"), std::string::npos) << listed.out;
}

}  // namespace
