// A disk device held by another Tarnlo (a real process holding the drive's
// lock): tarnlo-cli update and info are refused before they touch the
// drive, and go through once it is let go. About 0.3 s.
#include <gtest/gtest.h>

#include "disk_stack.h"
#include "machine/disk/sim_fixture.h"
#include "support/child_process.h"
#include "support/env_override.h"
#include "support/lock_holder.h"

using namespace diskstack;
using disktest::readFile;
using disktest::readLines;

namespace {

TEST(DiskLock, AnUpdateOfADriveAnotherTarnloHoldsIsRefusedBeforeItTouchesIt) {
  TempDir tmp;
  auto memory = std::vector<std::uint8_t>(kSimDiskDefaultMemory, 0xFF);
  const auto sector = ZEF_MainSector_build(disktest::seededInfo(), nullptr, ZEF_MainTail{});
  std::copy(sector.begin(), sector.end(), memory.begin() + kSimDiskMainAt);
  disktest::writeFile(tmp / "memory.bin", memory);
  const std::filesystem::path drive = tmp / "d";
  std::filesystem::create_directories(drive);
  const std::string deviceText = "sim-disk:" + drive.string() +
                                 ",memory=" + (tmp / "memory.bin").string() +
                                 ",log=" + (tmp / "log.jsonl").string();
  const auto package = buildPackage(tmp);
  testsupport::ChildOptions options;
  options.input = "/dev/null";
  // Both programs find their lock files in the same runtime folder.
  testsupport::EnvOverride runtime("XDG_RUNTIME_DIR", tmp.path().string());

  testsupport::LockHolder other(testsupport::driveLock(drive));
  ASSERT_TRUE(other.held());
  const std::string busy =
      "the device is in use by another Tarnlo (process " + std::to_string(other.pid()) + ")";
  const testsupport::ChildRun update = testsupport::runChild(
      tmp.path(),
      {TARNLO_CLI_PATH, "update", "--device", deviceText, "--package", package.string()}, options);
  EXPECT_EQ(update.exitCode, 1) << update.out << update.err;
  EXPECT_NE(update.err.find(busy), std::string::npos) << update.err;
  EXPECT_EQ(update.out.find("Update Successfully!"), std::string::npos) << update.out;
  const testsupport::ChildRun info =
      testsupport::runChild(tmp.path(), {TARNLO_CLI_PATH, "info", "--device", deviceText}, options);
  EXPECT_NE(info.exitCode, 0);
  EXPECT_NE(info.err.find(busy), std::string::npos) << info.err;
  // Nothing reached the device: no command, no client block, the memory as it was.
  EXPECT_TRUE(readLines(tmp / "log.jsonl").empty());
  EXPECT_EQ(readFile(tmp / "memory.bin"), memory);

  other.letGo();
  const testsupport::ChildRun later =
      testsupport::runChild(tmp.path(), {TARNLO_CLI_PATH, "info", "--device", deviceText}, options);
  EXPECT_EQ(later.exitCode, 0) << later.err;
}

}  // namespace
