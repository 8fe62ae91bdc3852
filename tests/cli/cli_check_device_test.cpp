// tarnlo-cli check --device: the package check against a connected device's
// own records, run as a child process against simulated devices.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "support/child_process.h"
#include "support/cli_run.h"
#include "support/hid_package.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using namespace hidstack;

// The temporary folder is the test's own: a disk device's start-up prepares
// the flash tool's folder there.
testsupport::ChildRun runCli(const TempDir& dir, std::vector<std::string> args) {
  testsupport::ChildOptions options;
  options.env = {"TMPDIR=" + dir.path().string()};
  return testsupport::cli::runCli(dir, std::move(args), options);
}

TEST(CliCheckDevice, ChecksAgainstTheDevicesRecordsAndWritesNoData) {
  TempDir dir;
  const fs::path package = buildPackage(dir, PackageOptions{});
  const std::string device =
      "sim-hid:" + (dir / "flash.img").string() + ",log=" + (dir / "log.jsonl").string();
  const auto run =
      runCli(dir, {"check", "--device", device, "--package", package.string(), "--json"});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  const Json j = Json::parse(run.out);
  EXPECT_EQ(j["result"], 0);
  EXPECT_EQ(j["profile"], "RQ17");
  // The device's own capacity, not a record file's.
  EXPECT_EQ(j["layout"]["capacity"], 8388608);

  // Opening it ran the device check (a blank device gets its client id),
  // but the check itself erased and wrote nothing.
  std::ifstream log(dir / "log.jsonl");
  int writes = 0;
  for (std::string line; std::getline(log, line);) {
    const Json entry = Json::parse(line);
    EXPECT_NE(entry["cmd"], "erase") << line;
    if (entry["cmd"] == "write") ++writes;
  }
  EXPECT_EQ(writes, 1);
}

TEST(CliCheckDevice, ADiskDeviceIsCheckedAsItsOwnPlatform) {
  TempDir dir;
  const fs::path package = buildPackage(dir, PackageOptions{});
  // The package has a profile for a HID device only.
  const auto run = runCli(dir, {"check", "--device", "sim-disk:" + (dir / "drive").string(),
                                "--package", package.string(), "--json"});
  ASSERT_EQ(run.exitCode, 1) << run.err;
  EXPECT_EQ(Json::parse(run.out)["result"], 32);
}

TEST(CliCheckDevice, UnusableArgumentsOrNoDeviceGive2) {
  TempDir dir;
  const fs::path package = buildPackage(dir, PackageOptions{});
  const std::string device = "sim-hid:" + (dir / "flash.img").string();
  std::ofstream(dir / "info.bin", std::ios::binary) << std::string(231, '\0');
  const std::vector<std::vector<std::string>> cases = {
      {"--device", device, "--apn", (dir / "info.bin").string()},
      {"--device", device, "--platform-code", "1"},
      {"--device", device, "--erase-default", "1"},
      {"--device", device, "--device-info", (dir / "info.bin").string()},
      {"--device", "nothing:here"},
      {"--device", "disk:" + (dir / "no-such-drive").string()},
      {},
  };
  for (std::vector<std::string> args : cases) {
    std::string shown;
    for (const std::string& a : args) shown += a + " ";
    args.insert(args.begin(), {"check", "--package", package.string()});
    const auto run = runCli(dir, args);
    EXPECT_EQ(run.exitCode, 2) << shown << run.out;
  }
}

}  // namespace
