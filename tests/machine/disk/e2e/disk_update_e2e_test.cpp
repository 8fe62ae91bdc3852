// Packages built by the builder, written by the Update job through the disk
// machine to a simulated disk device in both modes, with the firmware going
// through the Jieli driver to the stand-in tool; the device's memory image,
// its command log and its folder are checked afterwards.
#include <gtest/gtest.h>

#include <algorithm>

#include "disk_stack.h"
#include "machine/disk/sim_fixture.h"
#include "package/package.h"
#include "package/roll.h"
#include "zef_common/env.h"

using namespace diskstack;
using disktest::readFile;
using disktest::readLines;

namespace {

using Info = ZEF_DeviceInfo;

using testsupport::allFF;
using testsupport::Expected;
using testsupport::plainOf;
using testsupport::planFor;

TEST(DiskUpdateE2E, CommandModeWritesEverySectorAndFlashesTheFirmware) {
  Stack stack(true);
  ASSERT_EQ(stack.open(), 1);  // the blank client area gets the brand
  EXPECT_EQ(stack.memory(kSimDiskClientAt, 4), Bytes({'T', 'O', 'L', 'V'}));
  const auto path = buildPackage(stack.tmp);
  Expected e;
  planFor(stack.devices(), path, e);
  const Info& planned = e.plan.deviceInfo;
  ASSERT_EQ(planned.platform(), ZEF_Platform::disk);

  const ZEF_UpdateReport report = stack.update(path);
  EXPECT_EQ(report.outcome(), ZEF_UpdateOutcome::succeeded);
  EXPECT_EQ(report.message(), u"Update Successfully!");

  // The main sector with the planned information.
  const Bytes main = stack.memory(kSimDiskMainAt, 4096);
  EXPECT_EQ(zef::bytes::le32(main, 0), ZEF_Mem_byteSum(std::span(main).subspan(4, Info::kSize)));
  EXPECT_EQ(Bytes(main.begin() + 4, main.begin() + 4 + Info::kSize),
            Bytes(planned.bytes.begin(), planned.bytes.end()));
  // Server data blanked, each section where the layout put it, as the package holds it.
  const std::uint32_t serverSize = planned.word(Info::kServerSizeAt);
  ASSERT_EQ(serverSize, 65536u);
  EXPECT_TRUE(allFF(stack.memory(planned.word(Info::kServerAddrAt), serverSize)));
  struct Region {
    const ZEF_PlanData* data;
    std::size_t addrAt;
  };
  for (const Region& r :
       {Region{&e.plan.gps, Info::kGpsAddrAt}, Region{&e.plan.voice, Info::kVoiceAddrAt},
        Region{&e.plan.radarMute, Info::kRadarMuteAddrAt}}) {
    ASSERT_FALSE(r.data->empty());
    const Bytes held(r.data->bytes().begin(), r.data->bytes().end());
    EXPECT_EQ(stack.memory(planned.word(r.addrAt), held.size()), held)
        << "section at info offset " << r.addrAt;
  }
  // The settings reset: the sum of 111 blank bytes, then blank bytes.
  const Bytes settings = stack.memory(kSimDiskSettingsAt, 256);
  EXPECT_EQ(zef::bytes::le32(settings, 0), 28305u);
  EXPECT_TRUE(allFF(Bytes(settings.begin() + 4, settings.end())));
  // The client id written at the open stays: the job does not blank it.
  EXPECT_EQ(stack.memory(kSimDiskClientAt, 4), Bytes({'T', 'O', 'L', 'V'}));

  // Every block checked out, and the device went to its loader last.
  const auto lines = readLines(stack.simLog());
  ASSERT_GE(lines.size(), 7u);
  EXPECT_EQ(lines[2], R"({"cmd": "block", "address": 122880, "length": 4096, "xorOk": true})");
  for (const std::string& line : lines) EXPECT_NE(line.find("true"), std::string::npos) << line;
  EXPECT_NE(lines.back().find("\"loader\""), std::string::npos);
  // The stand-in flashed the bundle's files and the device came back.
  EXPECT_EQ(readFile(stack.tmp / "drive.flashed" / "sdk.app"), pattern(5000, 2));
  EXPECT_TRUE(stack.sim->present());
  EXPECT_EQ(readLines(stack.toolLog()).size(), 1u);
}

TEST(DiskUpdateE2E, FileModeReplacesTheFilesDescrambled) {
  Stack stack(false);
  stack.open();  // a file-mode device has no client field to accept it by; it stays current
  ASSERT_EQ(ZEF_Machine_isConnected(stack.devices()), 1);
  disktest::writeFile(stack.drive() / "stale.dat", {1, 2, 3});
  const auto path = buildPackage(stack.tmp);
  Expected e;
  planFor(stack.devices(), path, e);

  const ZEF_UpdateReport report = stack.update(path);
  EXPECT_EQ(report.message(), u"Update Successfully!");
  EXPECT_EQ(readFile(stack.drive() / "voice.dat"), plainOf(e.plan.voice));
  EXPECT_EQ(readFile(stack.drive() / "radar.dat"), plainOf(e.plan.radarMute));
  EXPECT_EQ(readFile(stack.drive() / "data.dat"), plainOf(e.plan.gps));
  EXPECT_EQ(readFile(stack.drive() / "upbuf.dat"), Bytes(5, 0xFF));
  EXPECT_FALSE(std::filesystem::exists(stack.drive() / "stale.dat"));
  // The settings page went back onto the emptied drive, reset.
  EXPECT_EQ(zef::bytes::le32(readFile(stack.drive() / "set.dat"), 0), 28305u);
  EXPECT_TRUE(std::filesystem::exists(stack.tmp / "drive.flashed" / "ffat.bin"));
}

// The sample package the build packs for a disk device (scripts/demo --disk)
// is taken by one in either mode, firmware and all.
TEST(DiskUpdateE2E, TheDiskSamplePackageIsWrittenInBothModes) {
#if defined(TARNLO_DEMO_DISK_KPX_BUILT)
  const std::filesystem::path sample = TARNLO_DEMO_DISK_KPX_BUILT;
#else
  GTEST_SKIP() << "this build does not pack the sample packages";
  const std::filesystem::path sample;
#endif
  for (const bool commandMode : {true, false}) {
    SCOPED_TRACE(commandMode ? "command mode" : "file mode");
    Stack stack(commandMode);
    stack.open();
    ASSERT_EQ(ZEF_Machine_isConnected(stack.devices()), 1);
    const ZEF_UpdateReport report = stack.update(sample);
    EXPECT_EQ(report.message(), u"Update Successfully!");
    EXPECT_EQ(readFile(stack.tmp / "drive.flashed" / "sdk.app").size(), 6144u);
    // Opened again, the device shows the sample's data date.
    stack.open();
    EXPECT_EQ(ZEF_Machine_dateText(stack.devices()), "20210615");
  }
}

struct VerdictCase {
  const char* first;
  const char* second;  // null: as the first
  const char* message;
  std::size_t runs;
};

class DiskFlashVerdict : public ::testing::TestWithParam<VerdictCase> {};

TEST_P(DiskFlashVerdict, EndsTheUpdateWithTheFlashResult) {
  const VerdictCase& c = GetParam();
  Stack stack(true);
  ASSERT_EQ(stack.open(), 1);
  ZEF_Env_set("FAKE_ISD_VERDICT", std::string(c.first));
  if (c.second) ZEF_Env_set("FAKE_ISD_VERDICT_NOKEY", std::string(c.second));
  const ZEF_UpdateReport report = stack.update(buildPackage(stack.tmp));
  EXPECT_EQ(report.message(), std::u16string(c.message, c.message + std::strlen(c.message)));
  EXPECT_EQ(readLines(stack.toolLog()).size(), c.runs);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DiskFlashVerdict,
    ::testing::Values(VerdictCase{"complete", nullptr, "Update Successfully!", 1},
                      VerdictCase{"offline", nullptr, "Update Failed!  4", 2},
                      VerdictCase{"none", "complete", "Update Successfully!", 2},
                      VerdictCase{"none", nullptr, "Update Failed!  1", 2}));

TEST(DiskUpdateE2E, ADriveThatNeverLeavesEndsWith5) {
  // The machine sees a drive list that always shows the device.
  auto stuck = std::make_shared<disktest::ListedBackend>();
  Stack stack(true, stuck);
  stuck->drives = {{stack.drive(), "sdx1", "JL  DEVI"}};
  stack.open();
  const ZEF_UpdateReport report = stack.update(buildPackage(stack.tmp));
  EXPECT_EQ(report.message(), u"Update Failed!  5");
  EXPECT_EQ(readLines(stack.toolLog()).size(), 0u);
}

TEST(DiskUpdateE2E, AMissingOrForeignToolEndsWith3) {
  for (bool foreign : {false, true}) {
    Stack stack(true);
    ASSERT_EQ(stack.open(), 1);
    if (foreign) {
      disktest::writeFile(stack.toolFolder() / "isd_download.exe", {'#', '!', '/'});
    } else {
      std::filesystem::remove(stack.toolFolder() / "isd_download.exe");
    }
    const ZEF_UpdateReport report = stack.update(buildPackage(stack.tmp));
    EXPECT_EQ(report.message(), u"Update Failed!  3") << foreign;
    EXPECT_FALSE(std::filesystem::exists(stack.toolFolder() / "isd_download.exe"));
  }
}

}  // namespace
