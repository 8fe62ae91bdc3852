// tarnlo-cli as real processes against simulated devices: two updates of one
// device at once (the second is refused before it sends anything and the
// device holds the first one's package whole), a device that leaves while
// it is read at connection, and --verify. About 6 s, most of it the paced
// write the second run meets.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <thread>

#include "app/settings_task.h"
#include "hid_stack.h"
#include "support/child_process.h"
#include "support/cli_run.h"
#include "support/env_override.h"
#include "support/gated_http_server.h"
#include "support/lock_holder.h"
#include "support/platform.h"
#include "zef_common/bytes.h"
#include "zef_common/str.h"

using namespace hidstack;

namespace {

namespace fs = std::filesystem;
using testsupport::ChildRun;
using testsupport::slurp;

testsupport::ChildOptions quiet() {
  testsupport::ChildOptions options;
  options.input = testsupport::nullDevice();  // no dialog ever waits for a terminal
  return options;
}

using testsupport::endsWith;
using testsupport::cli::runCli;

Bytes imageBytes(const fs::path& image, std::size_t at, std::size_t n) {
  const std::string bytes = slurp(image);
  if (bytes.size() < at + n) return {};
  return Bytes(bytes.begin() + static_cast<std::ptrdiff_t>(at),
               bytes.begin() + static_cast<std::ptrdiff_t>(at + n));
}

class CliOneWriter : public testing::Test {
 protected:
  fs::path image() const { return dir / "flash.img"; }
  std::string device(const std::string& options = "") const {
    return "sim-hid:" + image().string() + options;
  }
  TempDir dir;
};

TEST_F(CliOneWriter, ASecondUpdateOfTheSameDeviceIsRefusedAndTheFirstIsWrittenWhole) {
  // Two packages told apart by their program's length (in its flag record).
  PackageOptions first;
  first.imageSize = 64 * 1024;  // long enough a paced write for the second run to meet
  first.gpsPoints = 2000;
  PackageOptions second = first;
  second.imageSize = 32 * 1024;
  const auto flagLength = [this] {
    const Bytes flag = imageBytes(image(), kZEF_HidProgramFlagAddr, 8);
    return flag.size() == 8 ? zef::bytes::le32(flag, 4) : 0u;
  };
  const fs::path firstPackage = buildPackage(dir, first);
  fs::rename(firstPackage, dir / "first.kpx");
  const fs::path secondPackage = buildPackage(dir, second);
  // The device check writes the client id at the first connection; done
  // here, the first update's first write is its main sector.
  ASSERT_EQ(runCli(dir, {"info", "--device", device()}).exitCode, 0);

  const fs::path firstLog = dir / "first.jsonl";
  testsupport::StartedChild writer = testsupport::startChild(
      dir.path(),
      {TARNLO_CLI_PATH, "update", "--device", device(",pace=usb-fs,log=" + firstLog.string()),
       "--package", (dir / "first.kpx").string()},
      quiet(), "-first");
  ASSERT_GT(writer.pid, 0);
  // Until the first update is writing.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (slurp(firstLog).find("\"write\"") == std::string::npos &&
         std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ASSERT_NE(slurp(firstLog).find("\"write\""), std::string::npos);

  const fs::path secondLog = dir / "second.jsonl";
  const ChildRun refused = runCli(dir, {"update", "--device", device(",log=" + secondLog.string()),
                                        "--package", secondPackage.string()});
  const ChildRun written = testsupport::waitChild(writer);

  EXPECT_EQ(refused.exitCode, 1) << refused.out << refused.err;
  EXPECT_NE(refused.err.find("the device is in use by another Tarnlo (process " +
                             std::to_string(writer.pid) + ")"),
            std::string::npos)
      << refused.err;
  // Refused before it sent anything: its device log has no command at all.
  EXPECT_EQ(slurp(secondLog), "");
  EXPECT_EQ(refused.out.find("Update Successfully!"), std::string::npos) << refused.out;

  EXPECT_EQ(written.exitCode, 0) << written.out << written.err;
  EXPECT_TRUE(endsWith(written.out, "Update Successfully!\n")) << written.out;
  // The device holds the first package.
  EXPECT_EQ(flagLength(), first.imageSize);
  EXPECT_EQ(imageBytes(image(), kZEF_HidProgramAddr, first.imageSize), programImage(first));

  // Once the first is done, the second goes through.
  const ChildRun later =
      runCli(dir, {"update", "--device", device(), "--package", secondPackage.string()});
  EXPECT_EQ(later.exitCode, 0) << later.out << later.err;
  EXPECT_EQ(flagLength(), second.imageSize);
}

// Another Tarnlo holding the device is the same refusal in every command
// that opens it: exit 1 and the held line alone, nothing sent to the
// device. That holds too for the loser of a race that opened the device
// before the other took it: its job meets the lock (the other takes it
// while the run fetches the update index, the point a race loses at).
TEST_F(CliOneWriter, EveryCommandRefusedByAnotherTarnloExitsWithOne) {
  const fs::path packageFile = buildPackage(dir, PackageOptions{});
  const std::string package = packageFile.string();
  ASSERT_EQ(runCli(dir, {"info", "--device", device()}).exitCode, 0);
  const fs::path node = image();
  std::unique_ptr<testsupport::LockHolder> other;
  const auto takeDevice = [&] {
    other = std::make_unique<testsupport::LockHolder>(testsupport::nodeLock(node));
  };
  testsupport::GatedHttpServer server({{"/pkg.kpx", slurp(packageFile)}}, "/index", takeDevice);
  ASSERT_TRUE(server.running());
  server.put("/index", "7\n" + server.url("/pkg.kpx") + "\n");
  struct Case {
    std::vector<std::string> args;
    bool takenAfterOpen;  // taken while the run fetches the index, after its open
  };
  const Case cases[] = {
      {{"info", "--device", device()}, false},
      {{"check", "--device", device(), "--package", package}, false},
      {{"update", "--device", device(), "--package", package}, false},
      {{"settings", "--device", device()}, false},
      {{"update", "--device", device(), "--online", "--index-url", server.url("/index")}, true},
  };
  const std::string before = slurp(image());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[0] + (c.takenAfterOpen ? " (taken after its open)" : ""));
    other.reset();
    if (!c.takenAfterOpen) takeDevice();
    const ChildRun run = runCli(dir, c.args, quiet());
    ASSERT_TRUE(other != nullptr && other->held());
    const std::string held =
        "the device is in use by another Tarnlo (process " + std::to_string(other->pid()) + ")";
    const std::string busy = "tarnlo-cli " + c.args[0] + ": " + held + "\n";
    EXPECT_EQ(run.exitCode, 1) << run.out << run.err;
    // The held line and no other reason (before, a loser's job added "a
    // package of another brand").
    EXPECT_NE(run.err.find(busy), std::string::npos) << run.err;
    EXPECT_EQ(run.err.find("tarnlo-cli " + c.args[0] + ":"), run.err.find(busy)) << run.err;
    EXPECT_EQ(run.err.rfind("tarnlo-cli " + c.args[0] + ":"), run.err.find(busy)) << run.err;
    EXPECT_EQ(run.err.find("another brand"), std::string::npos) << run.err;
    // update's last line on stdout is the window's message, here the refusal.
    if (c.args[0] == "update") {
      EXPECT_TRUE(endsWith(run.out, "): " + held + "\n")) << run.out;
    }
  }
  other.reset();
  EXPECT_TRUE(slurp(image()) == before);
}

TEST_F(CliOneWriter, AnUpdateJobRefusedByAnotherTarnloSaysWhoHasTheDevice) {
  // The desktop program's road: the job itself meets the lock.
  ZEF_SimHidOptions options;
  options.image = image().string();
  options.capacity = 0x100000;
  Stack stack(options);
  ASSERT_EQ(stack.open(), 1);

  const fs::path node = image();
  testsupport::LockHolder other(testsupport::nodeLock(node));
  ASSERT_TRUE(other.held());
  const Bytes before = stack.flash(0, 0x100000);
  stack.tap.clear();
  const ZEF_UpdateReport report = stack.update(buildPackage(dir, PackageOptions{}));
  const std::string busy =
      "the device is in use by another Tarnlo (process " + std::to_string(other.pid()) + ")";
  EXPECT_EQ(report.outcome(), ZEF_UpdateOutcome::failed);
  EXPECT_EQ(report.message(), ZEF_Str_toWide(busy));
  EXPECT_EQ(report.reason, busy);
  const auto boxes = stack.window.calls(ZEF_FakeCall::Kind::messageBox);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, ZEF_Str_toWide(busy));
  EXPECT_EQ(boxes[0].id, ZEF_MB_ERROR);
  EXPECT_TRUE(stack.tap.writes().empty());
  EXPECT_EQ(stack.flash(0, 0x100000), before);
}

TEST_F(CliOneWriter, ASettingsWriteWhileAnotherTarnloHoldsTheDeviceStoresNothing) {
  // A blank device with a version 5 settings block, so that the task asks.
  {
    Bytes flash(0x100000, 0xFF);
    ZEF_SettingsBlock block;
    block.bytes.fill(0);
    zef::bytes::storeLe32(&block.bytes[111], kZEF_RecordMarker);
    ZEF_SettingsBlock_seal(block, 5);
    std::copy(block.bytes.begin(), block.bytes.end(), flash.begin() + kZEF_HidSettingsLower);
    std::ofstream(image(), std::ios::binary)
        .write(reinterpret_cast<const char*>(flash.data()),
               static_cast<std::streamsize>(flash.size()));
  }
  ZEF_SimHidOptions options;
  options.image = image().string();
  Stack stack(options);
  ASSERT_EQ(stack.open(), 1);
  ASSERT_EQ(stack.machine()->settingsVersion(), 5);
  stack.window.onSettings = [](ZEF_SettingsChoice&) { return kZEF_DialogConfirmed; };

  const fs::path node = image();
  testsupport::LockHolder other(testsupport::nodeLock(node));
  ASSERT_TRUE(other.held());
  const Bytes before = stack.flash(0, 0x100000);
  stack.tap.clear();
  const ZEF_SettingsReport report = ZEF_SettingsTask_inWindow(stack.window, stack.devices());
  EXPECT_EQ(report.outcome, ZEF_SettingsOutcome::failed);
  EXPECT_EQ(report.message(), ZEF_Str_toWide("the device is in use by another Tarnlo (process " +
                                             std::to_string(other.pid()) + ")"));
  EXPECT_TRUE(stack.tap.writes().empty());
  EXPECT_EQ(stack.flash(0, 0x100000), before);

  // The device free again, the same OK is stored.
  other.letGo();
  EXPECT_EQ(ZEF_SettingsTask_inWindow(stack.window, stack.devices()).outcome,
            ZEF_SettingsOutcome::succeeded);
}

TEST_F(CliOneWriter, ADeviceThatLeavesWhileItIsReadFailsWithoutAskingAnything) {
  // Data that does not fit: on a readable device the job would ask for regions.
  PackageOptions options;
  options.gpsPoints = 600;
  options.regions = true;
  const std::string package = buildPackage(dir, options).string();
  for (const std::string fault : {",unplug-after=4", ",stall-after=4", ",corrupt-ack=3"}) {
    SCOPED_TRACE(fault);
    const ChildRun run = runCli(
        dir, {"update", "--device", device(",capacity=212992" + fault), "--package", package});
    EXPECT_EQ(run.exitCode, 1) << run.out << run.err;
    EXPECT_TRUE(endsWith(run.out, "Update Failed!\n")) << run.out;
    EXPECT_NE(run.err.find("stopped answering while its information was read"), std::string::npos)
        << run.err;
    EXPECT_EQ(run.err.find("selection dialog"), std::string::npos) << run.err;
    EXPECT_EQ(run.err.find("the write failed"), std::string::npos) << run.err;  // none began
    EXPECT_EQ(run.out.find("Regions"), std::string::npos) << run.out;
    fs::remove(image());
  }
}

TEST_F(CliOneWriter, VerifyFindsAWriteTheDeviceDidNotKeep) {
  const std::string package = buildPackage(dir, PackageOptions{}).string();
  // Write 1 is the client id of the device check, 2 the main sector, 3 the gps data.
  const std::string spoiled = device(",corrupt-write=3");
  ChildRun run = runCli(dir, {"update", "--device", spoiled, "--package", package});
  EXPECT_EQ(run.exitCode, 0) << run.out << run.err;  // unverified, it passes for done
  fs::remove(image());
  run = runCli(dir, {"update", "--device", spoiled, "--package", package, "--verify"});
  EXPECT_EQ(run.exitCode, 1) << run.out << run.err;
  EXPECT_TRUE(endsWith(run.out, "Update Failed!  -7\n")) << run.out;
  EXPECT_NE(run.err.find("verify: the gps data at 0x"), std::string::npos) << run.err;
  EXPECT_NE(run.err.find("does not hold what was written (first difference at 0x"),
            std::string::npos)
      << run.err;
  // The device answered every transfer: it did not keep the data.
  EXPECT_EQ(run.err.find("stopped answering"), std::string::npos) << run.err;
  EXPECT_NE(run.err.find("did not keep what it was sent"), std::string::npos) << run.err;
  fs::remove(image());
  run = runCli(dir, {"update", "--device", device(), "--package", package, "--verify"});
  EXPECT_EQ(run.exitCode, 0) << run.out << run.err;
  EXPECT_TRUE(endsWith(run.out, "Update Successfully!\n")) << run.out;
}

}  // namespace
