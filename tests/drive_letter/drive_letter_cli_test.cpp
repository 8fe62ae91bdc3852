// tarnlo-cli.exe on a removable drive letter: the test prefix's E:, a folder
// of the build tree that Wine gives as a removable drive. The system's drive
// list sees it; a simulated disk device and a dashcam on it are named by the
// drive's root, and the dashcam's update runs the stand-in tool as the
// Windows program it is, reaching its windows in process.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "machine/ait/e2e/dashcam_expected.h"
#include "machine/ait/e2e/dashcam_stack.h"
#include "machine/disk/e2e/disk_stack.h"
#include "package/device_records.h"
#include "support/ait_standin.h"
#include "support/child_process.h"
#include "support/platform.h"
#include "support/update_harness.h"
#include "tarnlo_settings.h"
#include "zef_common/bytes.h"
#include "zef_common/mem.h"

namespace {

namespace fs = std::filesystem;
using Json = nlohmann::json;
using dashcamstack::Bytes;
using dashcamstack::TempDir;

const fs::path kDrive = "E:\\";

class DriveLetter : public testing::Test {
 protected:
  void SetUp() override {
    std::error_code error;
    ASSERT_TRUE(fs::is_directory(kDrive, error)) << "the test prefix has no drive E:";
    clearDrive();
  }
  void TearDown() override {
    ZEF_Ait_configure({});
    clearDrive();
  }
  static void clearDrive() {
    std::error_code error;
    for (const fs::directory_entry& entry : fs::directory_iterator(kDrive, error))
      fs::remove_all(entry.path(), error);
  }

  fs::path dataHome() const { return tmp / "home"; }
  fs::path userTool() const {
    return dataHome() / testsupport::kHomeFolderName / "tools" / "dashcam";
  }

  testsupport::ChildRun cli(std::vector<std::string> args) const {
    args.insert(args.begin(), TARNLO_CLI_PATH);
    testsupport::ChildOptions options;
    options.env = {std::string(testsupport::kDataHomeVariable) + "=" + dataHome().string(),
                   "TMP=" + (tmp / "tmp").string(), "TEMP=" + (tmp / "tmp").string()};
    options.input = testsupport::nullDevice();
    fs::create_directories(tmp / "tmp");
    const auto start = std::chrono::steady_clock::now();
    testsupport::ChildRun run = testsupport::runChild(tmp.path(), args, options);
    std::printf("tarnlo-cli %s took %.1f s\n", args[1].c_str(),
                std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    return run;
  }

  TempDir tmp;
};

// A file-mode disk device's settings page: model JL01, its sum and marker.
Bytes settingsPage() {
  Bytes page(256, 0);
  std::copy_n("JL01", 4, page.begin() + 4);
  zef::bytes::storeLe32(&page[111], kZEF_RecordMarker);
  zef::bytes::storeLe32(&page[0], ZEF_Mem_byteSum(&page[4], 111));
  return page;
}

// The system's list sees E: and asks for its vendor text, which Wine does
// not answer for a drive over a folder: without one a drive is never taken
// for a device, so the plain scan lists nothing and `disk:E:\` is refused
// with the reason. A simulated disk device and a dashcam on the drive are
// listed under its root, in the system's own form.
TEST_F(DriveLetter, TheDriveIsNamedByItsRoot) {
  dashcamstack::makeDrive(kDrive);

  const testsupport::ChildRun scan = cli({"scan", "--json"});
  ASSERT_EQ(scan.exitCode, 0) << scan.err;
  EXPECT_EQ(scan.err.find("cannot be listed"), std::string::npos) << scan.err;
  for (const Json& entry : Json::parse(scan.out)) {
    EXPECT_NE(entry["root"], "E:\\") << entry.dump();
  }

  for (const char* text : {"disk:E:\\", "disk:e:"}) {
    SCOPED_TRACE(text);
    const testsupport::ChildRun info = cli({"info", "--device", text, "--json"});
    EXPECT_EQ(info.exitCode, 2) << info.out << info.err;
    EXPECT_NE(info.err.find("no disk device of this program at"), std::string::npos) << info.err;
  }

  const testsupport::ChildRun simDisk =
      cli({"scan", "--device", "sim-disk:E:\\,vendor=qorvAB12", "--json"});
  ASSERT_EQ(simDisk.exitCode, 0) << simDisk.err;
  const Json disks = Json::parse(simDisk.out);
  ASSERT_EQ(disks.size(), 1u) << simDisk.out;
  EXPECT_EQ(disks[0]["kind"], "disk");
  EXPECT_EQ(disks[0]["root"], "E:\\");
  EXPECT_EQ(disks[0]["deviceText"], "sim-disk:E:\\,vendor=qorvAB12");
  EXPECT_EQ(disks[0]["diskCodeText"], "AB12");

  const testsupport::ChildRun dashcam = cli({"scan", "--device", "ait:E:\\", "--json"});
  ASSERT_EQ(dashcam.exitCode, 0) << dashcam.err;
  const Json cams = Json::parse(dashcam.out);
  ASSERT_EQ(cams.size(), 1u) << dashcam.out;
  EXPECT_EQ(cams[0]["kind"], "dashcam");
  EXPECT_EQ(cams[0]["root"], "E:\\");
  EXPECT_EQ(cams[0]["deviceText"], "ait:E:\\");
  EXPECT_EQ(cams[0]["model"], dashcamstack::kModel);
}

// A file-mode disk device whose files are the drive's own: info reads its
// settings page at E:\set.dat, a backup takes its data files and not the
// user's, a restore puts the drive back as it was, and an update writes the
// package's data onto the drive up to the firmware, whose tool this build
// may not run.
TEST_F(DriveLetter, AFileModeDiskDeviceOnTheDriveIsReadBackedUpAndRestored) {
  testsupport::writeBytes(kDrive / "set.dat", settingsPage());
  testsupport::writeBytes(kDrive / "upbuf.dat", Bytes(5, 0xFF));
  testsupport::writeBytes(kDrive / "voice.dat", Bytes(3000, 'v'));
  testsupport::writeBytes(kDrive / "data.dat", Bytes(7000, 'g'));
  testsupport::writeBytes(kDrive / "notes.txt", Bytes(14, 'n'));
  const std::string device = "sim-disk:E:\\,mode=file";

  const testsupport::ChildRun info = cli({"info", "--device", device, "--json"});
  ASSERT_EQ(info.exitCode, 0) << info.err;
  const Json j = Json::parse(info.out);
  EXPECT_EQ(j["model"], "JL01");
  EXPECT_EQ(j["commandMode"], false);

  const fs::path backupFile = tmp / "d.tbk";
  const testsupport::ChildRun backup =
      cli({"backup", "--device", device, "-o", backupFile.string(), "--json"});
  ASSERT_EQ(backup.exitCode, 0) << backup.err;
  const Json regions = Json::parse(backup.out)["regions"];
  std::vector<std::string> names;
  for (const Json& region : regions) names.push_back(region["name"]);
  EXPECT_EQ(names, (std::vector<std::string>{"upbuf.dat", "set.dat", "voice.dat", "data.dat"}))
      << backup.out;

  testsupport::writeBytes(kDrive / "voice.dat", Bytes(10, 'w'));
  fs::remove(kDrive / "data.dat");
  const testsupport::ChildRun restore =
      cli({"restore", "--device", device, backupFile.string(), "--yes"});
  ASSERT_EQ(restore.exitCode, 0) << restore.err;
  EXPECT_EQ(testsupport::readFile(kDrive / "voice.dat"), Bytes(3000, 'v'));
  EXPECT_EQ(testsupport::readFile(kDrive / "data.dat"), Bytes(7000, 'g'));
  EXPECT_EQ(testsupport::readFile(kDrive / "notes.txt"), Bytes(14, 'n'));

  if (!zef_settings::kJieliToolSha256.empty()) GTEST_SKIP() << "this build carries digests";
  const testsupport::ChildRun update =
      cli({"update", "--device", device, "--package", diskstack::buildPackage(tmp).string()});
  EXPECT_EQ(update.exitCode, 1) << update.out << update.err;
  EXPECT_NE(update.out.find("Update Failed!  3"), std::string::npos) << update.out << update.err;
  EXPECT_EQ(update.err.find("stopped answering"), std::string::npos) << update.err;
  // The drive was emptied (the user's notes.txt with it, as the device
  // wants) and given the package's data; the settings page went back onto
  // it, reset.
  std::vector<std::string> files;
  for (const fs::directory_entry& entry : fs::directory_iterator(kDrive))
    files.push_back(entry.path().filename().string());
  std::sort(files.begin(), files.end());
  EXPECT_EQ(files, (std::vector<std::string>{"data.dat", "radar.dat", "set.dat", "upbuf.dat",
                                             "voice.dat"}));
  EXPECT_EQ(testsupport::readFile(kDrive / "radar.dat"), testsupport::pattern(1024, 0x77));
  EXPECT_EQ(zef::bytes::le32(testsupport::readFile(kDrive / "set.dat"), 0), 28305u);
  EXPECT_NE(testsupport::readFile(kDrive / "voice.dat"), Bytes(3000, 'v'));
  EXPECT_NE(testsupport::readFile(kDrive / "data.dat"), Bytes(7000, 'g'));
}

// The dashcam on E: updated end to end: the stand-in tool installed in the
// user's tool folder, started and driven through its windows by
// tarnlo-cli.exe itself; the card image it writes holds the tool's own
// resource and the package's three files, plain.
TEST_F(DriveLetter, TheDashcamUpdateWritesThePackagesDataThroughTheToolRunNatively) {
  dashcamstack::makeDrive(kDrive);
  const fs::path package = dashcamstack::buildPackage(tmp, "");
  dashcamstack::writeBundleFolder(userTool(), {});
  testsupport::installStandin(TARNLO_AIT_STANDIN_EXE, userTool(), {});

  testsupport::Expected e;
  ASSERT_NO_FATAL_FAILURE(dashcamstack::planWithScriptedTool(kDrive, userTool(), package, e));
  ASSERT_TRUE(e.plan.display.scrambled());

  const testsupport::ChildRun run =
      cli({"update", "-v", "--device", "ait:E:\\", "--package", package.string()});
  EXPECT_EQ(run.exitCode, 0) << run.out << run.err;
  EXPECT_NE(run.out.find("Update Successfully!"), std::string::npos) << run.out << run.err;

  dashcamstack::expectTheCardHoldsThePackage(kDrive, e, run.err);
  // The tool ran from the program's copy, gone with the command; the
  // user's folder is as it was.
  EXPECT_FALSE(fs::exists(tmp / "tmp" / "Sevrin"));
  EXPECT_FALSE(fs::exists(userTool() / "CodeRes" / "Photo.dat"));
  EXPECT_FALSE(fs::exists(userTool() / "standin.log"));
}

}  // namespace
