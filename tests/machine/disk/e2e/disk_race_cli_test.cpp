// Two tarnlo-cli updates of one disk device started together, round after
// round: each ends as it would alone, or is refused with only the reason
// that the device is held; none is judged from records the other is
// writing, and the device ends as one or two updates in a row leave it. No
// timing is assumed: any order must give one of those.
#include <gtest/gtest.h>

#include "disk_stack.h"
#include "machine/disk/sim_fixture.h"
#include "support/child_process.h"
#include "support/env_override.h"
#include "support/platform.h"

using namespace diskstack;

namespace {

namespace fs = std::filesystem;
using testsupport::ChildRun;

std::string lastLine(const std::string& text) {
  const std::size_t end = text.find_last_not_of('\n');
  if (end == std::string::npos) return {};
  const std::size_t start = text.rfind('\n', end);
  return text.substr(start == std::string::npos ? 0 : start + 1, end + 1 - (start + 1));
}

TEST(DiskRace, TheLoserSaysOnlyThatTheDeviceIsHeld) {
  TempDir tmp;
  const fs::path package = buildPackage(tmp);
  // Both programs find their lock files in the same runtime folder.
  testsupport::EnvOverride runtime("XDG_RUNTIME_DIR", tmp.path().string());
  testsupport::ChildOptions quiet;
  quiet.input = testsupport::nullDevice();
  const auto run = [&](const fs::path& drive, const fs::path& memory) {
    return testsupport::runChild(tmp.path(),
                                 {TARNLO_CLI_PATH, "update", "--device",
                                  "sim-disk:" + drive.string() + ",memory=" + memory.string(),
                                  "--package", package.string()},
                                 quiet);
  };
  // A device that was updated once (what comes before the firmware went
  // in), and what one and two more updates leave of it.
  Bytes start(kSimDiskDefaultMemory, 0xFF);
  const auto sector = ZEF_MainSector_build(disktest::seededInfo(), nullptr, ZEF_MainTail{});
  std::copy(sector.begin(), sector.end(), start.begin() + kSimDiskMainAt);
  disktest::writeFile(tmp / "start.bin", start);
  (void)run(tmp / "d-start", tmp / "start.bin");
  start = disktest::readFile(tmp / "start.bin");
  fs::copy_file(tmp / "start.bin", tmp / "once.bin");
  const ChildRun alone = run(tmp / "d-once", tmp / "once.bin");
  fs::copy_file(tmp / "once.bin", tmp / "twice.bin");
  (void)run(tmp / "d-twice", tmp / "twice.bin");
  const Bytes once = disktest::readFile(tmp / "once.bin");
  const Bytes twice = disktest::readFile(tmp / "twice.bin");

  constexpr int kRounds = 20;
  for (int round = 0; round < kRounds; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    const fs::path drive = tmp / ("d" + std::to_string(round));
    const fs::path memory = tmp / ("m" + std::to_string(round));
    disktest::writeFile(memory, start);
    const std::string deviceText = "sim-disk:" + drive.string() + ",memory=" + memory.string();
    std::vector<testsupport::StartedChild> started;
    for (const char* tag : {"-a", "-b"})
      started.push_back(testsupport::startChild(
          tmp.path(),
          {TARNLO_CLI_PATH, "update", "--device", deviceText, "--package", package.string()}, quiet,
          tag));
    int written = 0;
    for (const auto& child : started) {
      const ChildRun r = testsupport::waitChild(child);
      if (r.err.find("in use by another Tarnlo") == std::string::npos) {
        // As it ends alone (in a build without the Jieli tool's digests, at the firmware).
        ++written;
        EXPECT_EQ(r.exitCode, alone.exitCode) << r.out << r.err;
        EXPECT_EQ(lastLine(r.out), lastLine(alone.out)) << r.out << r.err;
      } else {
        EXPECT_EQ(r.exitCode, 1) << r.out << r.err;
        EXPECT_EQ(r.err.rfind("tarnlo-cli update: the device is in use by another Tarnlo", 0), 0u)
            << r.err;
        EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << r.err;  // that line alone
      }
    }
    const Bytes now = disktest::readFile(memory);
    EXPECT_GE(written, 1);
    EXPECT_TRUE(now == (written == 2 ? twice : once));
  }
}

}  // namespace
