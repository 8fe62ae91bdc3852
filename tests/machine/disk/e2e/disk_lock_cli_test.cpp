// A disk device held by another Tarnlo (a real process holding the drive's
// lock): tarnlo-cli update and info are refused before they touch the
// drive, and go through once it is let go; an update that opened the drive
// before the other took it is refused by its job the same way, and never
// judges the device from the records the other is writing. About 0.5 s.
#include <gtest/gtest.h>

#include <memory>

#include "disk_stack.h"
#include "machine/disk/sim_fixture.h"
#include "support/child_process.h"
#include "support/env_override.h"
#include "support/gated_http_server.h"
#include "support/lock_holder.h"
#include "support/platform.h"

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
  options.input = testsupport::nullDevice();
  // Both programs find their lock files in the same runtime folder.
  testsupport::EnvOverride runtime("XDG_RUNTIME_DIR", tmp.path().string());
  // The drive as the device presents it once the first run has opened it.
  ASSERT_EQ(
      testsupport::runChild(tmp.path(), {TARNLO_CLI_PATH, "info", "--device", deviceText}, options)
          .exitCode,
      0);
  std::filesystem::remove(tmp / "log.jsonl");
  memory = readFile(tmp / "memory.bin");
  const Bytes mainFile = readFile(drive / "main.dat");

  // The other Tarnlo, in the middle of its write: the drive's main sector
  // half new (a torn file, as a real drive may show one meanwhile).
  std::unique_ptr<testsupport::LockHolder> other;
  const auto takeDrive = [&] {
    other = std::make_unique<testsupport::LockHolder>(testsupport::driveLock(drive));
    Bytes torn(mainFile.begin(), mainFile.begin() + static_cast<std::ptrdiff_t>(147));
    disktest::writeFile(drive / "main.dat", torn);
  };
  testsupport::GatedHttpServer server({{"/disk.kpx", testsupport::slurp(package)}}, "/index",
                                      takeDrive);
  ASSERT_TRUE(server.running());
  server.put("/index", "7\n" + server.url("/disk.kpx") + "\n");

  struct Case {
    std::vector<std::string> args;
    bool takenAfterOpen;  // taken while the run fetches the update index, after its open
  };
  const Case cases[] = {
      {{"update", "--device", deviceText, "--package", package.string()}, false},
      {{"info", "--device", deviceText}, false},
      {{"update", "--device", deviceText, "--online", "--index-url", server.url("/index")}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[0] + (c.takenAfterOpen ? " (taken after its open)" : ""));
    other.reset();
    disktest::writeFile(drive / "main.dat", mainFile);
    if (!c.takenAfterOpen) takeDrive();
    std::vector<std::string> args = c.args;
    args.insert(args.begin(), TARNLO_CLI_PATH);
    const testsupport::ChildRun run = testsupport::runChild(tmp.path(), args, options);
    ASSERT_TRUE(other != nullptr && other->held());
    const std::string busy = "tarnlo-cli " + c.args[0] +
                             ": the device is in use by another Tarnlo (process " +
                             std::to_string(other->pid()) + ")\n";
    EXPECT_EQ(run.exitCode, 1) << run.out << run.err;
    EXPECT_NE(run.err.find(busy), std::string::npos) << run.err;
    // That line alone: nothing judged from the torn sector ("no address in
    // the device information", "the device check refused the device").
    EXPECT_EQ(run.err.find("tarnlo-cli " + c.args[0] + ":"), run.err.find(busy)) << run.err;
    EXPECT_EQ(run.err.rfind("tarnlo-cli " + c.args[0] + ":"), run.err.find(busy)) << run.err;
    EXPECT_EQ(run.err.find("no address"), std::string::npos) << run.err;
    EXPECT_EQ(run.out.find("Update Successfully!"), std::string::npos) << run.out;
    // Nothing reached the device: no command, no client block, the memory as it was.
    EXPECT_TRUE(readLines(tmp / "log.jsonl").empty());
    EXPECT_EQ(readFile(tmp / "memory.bin"), memory);
  }

  // The other done: its sector whole again, and the drive free.
  other.reset();
  disktest::writeFile(drive / "main.dat", mainFile);
  const testsupport::ChildRun later =
      testsupport::runChild(tmp.path(), {TARNLO_CLI_PATH, "info", "--device", deviceText}, options);
  EXPECT_EQ(later.exitCode, 0) << later.err;
  EXPECT_NE(later.out.find("JL01"), std::string::npos) << later.out;
}

}  // namespace
