// tarnlo-cli backup, restore and update --backup as real processes against
// a simulated HID device over an image file: a device updated with package
// A, backed up, updated with B and restored holds A's image byte for byte;
// a backup of another device, a damaged one and one larger than the device
// are refused and the device keeps what it holds.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>

#include "hid_stack.h"
#include "machine/backup_file.h"
#include "support/cli_run.h"

using namespace hidstack;

namespace {

namespace fs = std::filesystem;

using testsupport::slurp;
using testsupport::cli::runCli;

class CliBackup : public testing::Test {
 protected:
  void SetUp() override {
    // Two packages of one model: the larger writes another program and
    // places more gps data, past where the smaller's layout ends.
    PackageOptions larger;
    larger.imageSize = 12 * 1024;
    larger.gpsPoints = 400;
    smaller = buildPackage(dir, PackageOptions{}, "smaller.kpx");
    this->larger = buildPackage(dir, larger, "larger.kpx");
  }

  std::string device(const std::string& image = "flash.img") const {
    return "sim-hid:" + (dir / image).string();
  }
  std::string image(const std::string& name = "flash.img") const { return slurp(dir / name); }
  testsupport::ChildRun cli(std::vector<std::string> args) const { return runCli(dir, args); }
  // The update, then a connection: a device that moves its records to the
  // upper layout gets its client id there at the next one, as when it is
  // plugged in again.
  void update(const fs::path& package, const std::string& image = "flash.img") const {
    const auto r = cli({"update", "--device", device(image), "--package", package.string()});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    ASSERT_EQ(cli({"info", "--device", device(image)}).exitCode, 0);
  }

  TempDir dir;
  fs::path smaller;
  fs::path larger;
};

TEST_F(CliBackup, RestoreAfterAnotherUpdateGivesTheImageAfterTheFirstBack) {
  update(larger);
  const std::string afterA = image();
  const auto backup = cli({"backup", "--device", device(), "-o", (dir / "a.tbk").string()});
  ASSERT_EQ(backup.exitCode, 0) << backup.err;
  EXPECT_NE(backup.out.find("backup of RQ17 (hid) written to"), std::string::npos) << backup.out;
  EXPECT_EQ(differs(image(), afterA), "") << "a backup writes nothing";

  update(smaller);
  ASSERT_NE(differs(image(), afterA), "");
  const auto restore = cli({"restore", "--device", device(), (dir / "a.tbk").string()});
  ASSERT_EQ(restore.exitCode, 0) << restore.err;
  EXPECT_EQ(differs(image(), afterA), "");

  // The records the device reports are A's again.
  const auto info = cli({"info", "--device", device(), "--json"});
  ASSERT_EQ(info.exitCode, 0) << info.err;
  EXPECT_EQ(nlohmann::json::parse(info.out)["dataDate"], "2021-06-15");
}

TEST_F(CliBackup, UpdateWithBackupCoversWhereTheNewPackageWritesToo) {
  update(smaller);
  const std::string before = image();
  // The larger package writes past the smaller's layout: the backup covers it.
  const fs::path file = dir / "before-larger.tbk";
  const auto r = cli(
      {"update", "--device", device(), "--package", larger.string(), "--backup", file.string()});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_NE(r.err.find("backup written to"), std::string::npos) << r.err;
  auto backup = ZEF_Backup_read(file);
  ASSERT_TRUE(backup) << backup.error();
  ASSERT_TRUE(backup->header.package);
  EXPECT_EQ(backup->header.package->name, "larger.kpx");
  EXPECT_EQ(backup->header.package->sha256, *ZEF_Sha256_ofFile(larger));

  const auto restore = cli({"restore", "--device", device(), file.string()});
  ASSERT_EQ(restore.exitCode, 0) << restore.err;
  EXPECT_EQ(differs(image(), before), "");
}

TEST_F(CliBackup, AFailedBackupWritesNothing) {
  update(smaller);
  const std::string afterA = image();
  // The device leaves as the backup's first read goes out: the host's
  // reports before it are counted in the log of the same update of a copy.
  fs::copy_file(dir / "flash.img", dir / "probe.img");
  const fs::path log = dir / "probe.jsonl";
  ASSERT_EQ(cli({"update", "--device", device("probe.img") + ",log=" + log.string(), "--package",
                 larger.string(), "--backup", (dir / "probe.tbk").string()})
                .exitCode,
            0);
  std::size_t before = 0;
  std::istringstream lines(slurp(log));
  for (std::string line; std::getline(lines, line); ++before) {
    if (line.find("\"cmd\": \"read\", \"code\": 242, \"address\": 0,") != std::string::npos) break;
  }
  const auto r =
      cli({"update", "--device", device() + ",unplug-after=" + std::to_string(before + 1),
           "--package", larger.string(), "--backup", (dir / "x.tbk").string()});
  EXPECT_EQ(r.exitCode, 1) << r.err;
  EXPECT_NE(r.err.find("the backup failed"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("nothing was written"), std::string::npos) << r.err;
  EXPECT_EQ(differs(image(), afterA), "");
  EXPECT_FALSE(fs::exists(dir / "x.tbk"));
}

TEST_F(CliBackup, ABackupOfAnotherDeviceIsRefusedUnlessForced) {
  update(smaller);
  ASSERT_EQ(cli({"backup", "--device", device(), "-o", (dir / "a.tbk").string()}).exitCode, 0);
  PackageOptions other;
  other.model = "RQ18";
  update(buildPackage(dir, other, "other.kpx"), "other.img");
  const std::string before = image("other.img");

  const auto refused = cli({"restore", "--device", device("other.img"), (dir / "a.tbk").string()});
  EXPECT_EQ(refused.exitCode, 1);
  EXPECT_NE(refused.err.find("a backup of another device (model RQ17"), std::string::npos)
      << refused.err;
  EXPECT_NE(refused.err.find("this device: model RQ18"), std::string::npos) << refused.err;
  EXPECT_EQ(differs(image("other.img"), before), "") << "nothing was written";

  const auto forced = cli(
      {"restore", "--device", device("other.img"), (dir / "a.tbk").string(), "--force", "--json"});
  ASSERT_EQ(forced.exitCode, 0) << forced.err;
  EXPECT_EQ(nlohmann::json::parse(forced.out)["restored"], true);
}

TEST_F(CliBackup, DamagedOrOversizedBackupsAreRefusedWithTheReason) {
  update(smaller);
  const fs::path whole = dir / "whole.tbk";
  ASSERT_EQ(cli({"backup", "--device", device(), "-o", whole.string(), "--all"}).exitCode, 0);
  const std::string good = slurp(whole);
  std::string altered = good;
  altered[altered.size() / 2] ^= 0x01;
  dir.put("cut.tbk", std::string_view(good).substr(0, good.size() - 1000));
  dir.put("altered.tbk", altered);
  // The same device, with half the memory.
  update(smaller, "small.img");
  fs::resize_file(dir / "small.img", 0x400000);
  const std::string small = image("small.img");
  const std::string afterA = image();

  struct Case {
    const char* file;
    std::string device;
    int exitCode;
    const char* reason;
  };
  const Case cases[] = {
      {"cut.tbk", device(), 2, "cut short"},
      {"altered.tbk", device(), 2, "do not match their SHA-256"},
      {"whole.tbk", device("small.img"), 1, "larger than the device"},
  };
  for (const Case& c : cases) {
    const auto r = cli({"restore", "--device", c.device, (dir / c.file).string(), "--yes"});
    EXPECT_EQ(r.exitCode, c.exitCode) << c.file << ": " << r.err;
    EXPECT_NE(r.err.find(c.reason), std::string::npos) << c.file << ": " << r.err;
  }
  EXPECT_EQ(differs(image(), afterA), "");
  EXPECT_EQ(differs(image("small.img"), small), "");
}

}  // namespace
