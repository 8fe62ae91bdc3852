// One device, one writer across the whole job. A device holds package L1; a
// full update with L2 (a voice bank large enough that the gps data moves)
// and a gps-only update with L3 meet on it. Whatever the order, the device
// ends as one writer after the other left it, and a run that says it
// succeeded did. Each writer plans from what the device holds when it has
// locked it: once in the desktop program's road (the device opened long
// before the update, another Tarnlo writing it in between), and in rounds
// of two tarnlo-cli processes started together, with no timing assumed.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "hid_stack.h"
#include "support/child_process.h"
#include "support/cli_run.h"
#include "support/platform.h"
#include "support/temp_dir.h"
#include "zef_common/str.h"

using namespace hidstack;

namespace {

namespace fs = std::filesystem;
using testsupport::ChildRun;
using testsupport::endsWith;

// A package of the stack's profile; `voiceBytes` per voice bank item.
fs::path package(const TempDir& dir, const std::string& name, std::size_t gpsPoints,
                 std::size_t voiceBytes) {
  PackageOptions o;
  o.gpsPoints = gpsPoints;
  Json m = manifest(o);
  for (auto& item : m["sections"]["voiceBank"]["items"]) item["size"] = voiceBytes;
  const auto content = ZEF_Manifest_read(m, dir.path());
  EXPECT_TRUE(content) << content.error();
  const fs::path path = dir / name;
  std::string error;
  EXPECT_TRUE(content && ZEF_Builder_writeKpxFile(*content, path, &error)) << error;
  return path;
}

std::string device(const fs::path& image) { return "sim-hid:" + image.string() + ",create"; }

ChildRun update(const TempDir& dir, const fs::path& image, const fs::path& kpx, bool onlyGps) {
  std::vector<std::string> args{"update", "--device", device(image), "--package", kpx.string()};
  if (onlyGps) args.push_back("--only-gps");
  return testsupport::cli::runCli(dir, args);
}

class OneWriter : public testing::Test {
 protected:
  void SetUp() override {
    l1 = package(dir, "l1.kpx", 40, 512);
    l2 = package(dir, "l2.kpx", 40, 100000);  // two items: 200,000 bytes of voice
    l3 = package(dir, "l3.kpx", 60000, 512);  // slow to load and plan
    // The device with L1, and what each order makes of it.
    start = dir / "start.img";
    ASSERT_EQ(update(dir, start, l1, false).exitCode, 0);
    const auto after = [&](const std::string& name, std::vector<std::pair<fs::path, bool>> runs) {
      const fs::path image = dir / name;
      fs::copy_file(start, image);
      for (const auto& [kpx, onlyGps] : runs)
        EXPECT_EQ(update(dir, image, kpx, onlyGps).exitCode, 0);
      return testsupport::readFile(image);
    };
    fullThenGps = after("full-gps.img", {{l2, false}, {l3, true}});
    gpsThenFull = after("gps-full.img", {{l3, true}, {l2, false}});
    fullOnly = after("full.img", {{l2, false}});
    gpsOnly = after("gps.img", {{l3, true}});
    // The voice moved the gps data: the orders differ, and a gps-only write
    // planned from L1's layout would land inside L2's voice.
    ASSERT_NE(fullThenGps, gpsThenFull);
  }

  TempDir dir;
  fs::path l1, l2, l3, start;
  Bytes fullThenGps, gpsThenFull, fullOnly, gpsOnly;
};

TEST_F(OneWriter, ADeviceWrittenByAnotherTarnloSinceItWasOpenedIsPlannedAsItIsNow) {
  const fs::path image = dir / "flash.img";
  fs::copy_file(start, image);
  ZEF_SimHidOptions options;
  options.image = image.string();
  Stack stack(options);
  ASSERT_EQ(stack.open(), 1);  // the device as it arrived: L1
  const ChildRun other = update(dir, image, l2, false);
  ASSERT_EQ(other.exitCode, 0) << other.out << other.err;
  const ZEF_UpdateReport report = stack.update(l3, true);
  EXPECT_EQ(report.outcome(), ZEF_UpdateOutcome::succeeded) << ZEF_Str_toNarrow(report.message());
  EXPECT_TRUE(testsupport::readFile(image) == fullThenGps);
}

TEST_F(OneWriter, TwoUpdatesStartedTogetherEndAsOneAfterTheOther) {
  constexpr int kRounds = 16;
  // The holder is named when it can be told.
  const std::string busy = "tarnlo-cli update: the device is in use by another Tarnlo";
  int both = 0;
  for (int round = 0; round < kRounds; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    const fs::path image = dir / ("race-" + std::to_string(round) + ".img");
    fs::copy_file(start, image);
    testsupport::ChildOptions quiet;
    quiet.input = testsupport::nullDevice();
    // The gps-only run first: its package is the slower to plan.
    auto gps = testsupport::startChild(dir.path(),
                                       {TARNLO_CLI_PATH, "update", "--device", device(image),
                                        "--package", l3.string(), "--only-gps"},
                                       quiet, "-gps");
    auto full = testsupport::startChild(
        dir.path(),
        {TARNLO_CLI_PATH, "update", "--device", device(image), "--package", l2.string()}, quiet,
        "-full");
    const ChildRun fullRun = testsupport::waitChild(full);
    const ChildRun gpsRun = testsupport::waitChild(gps);
    // A success is one; a refusal says that the device is held and nothing else.
    for (const ChildRun* run : {&fullRun, &gpsRun}) {
      if (run->exitCode == 0) {
        EXPECT_TRUE(endsWith(run->out, "Update Successfully!\n")) << run->out;
      } else {
        EXPECT_EQ(run->exitCode, 1) << run->out << run->err;
        EXPECT_EQ(run->err.rfind(busy, 0), 0u) << run->err;
        EXPECT_EQ(run->err.find('\n'), run->err.size() - 1) << run->err;  // one line
      }
    }
    const Bytes now = testsupport::readFile(image);
    if (fullRun.exitCode == 0 && gpsRun.exitCode == 0) {
      ++both;
      EXPECT_TRUE(now == fullThenGps || now == gpsThenFull);
    } else if (fullRun.exitCode == 0) {
      EXPECT_TRUE(now == fullOnly);
    } else if (gpsRun.exitCode == 0) {
      EXPECT_TRUE(now == gpsOnly);
    } else {
      ADD_FAILURE() << "neither wrote the device";
    }
    fs::remove(image);
  }
  RecordProperty("roundsBothWrote", both);
}

}  // namespace
