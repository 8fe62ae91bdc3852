// The Settings task on a simulated disk device in both modes: command mode
// takes the page as a block at the settings address (the APN record in the
// main sector) and then the apply command; file mode gets "set.dat" on the
// drive and the apply frame too.
#include <gtest/gtest.h>

#include <fstream>

#include "app/settings_task.h"
#include "dialogs/settings_form.h"
#include "disk_stack.h"

using namespace diskstack;

namespace {

// A version 5 page with two X entries (the first reported) and the zone in byte 93.
ZEF_SettingsBlock page() {
  ZEF_SettingsBlock block;
  auto& b = block.bytes;
  for (std::size_t i = 4; i < b.size(); ++i) b[i] = static_cast<std::uint8_t>(i * 5 + 1);
  std::copy_n("JL01", 4, b.begin() + 4);
  for (const ZEF_Band& band : kZEF_Bands) b[band.countAt] = 0;
  b[19] = 2;
  for (std::size_t i = 24; i < 40; ++i) b[i] = 0;
  b[24] = 0x01;
  b[ZEF_SettingsFields::kZoneModeAt] = 0x00;
  b[ZEF_SettingsFields::kZoneAt] = 0xFE;  // -2
  zef::bytes::storeLe32(&b[111], kZEF_RecordMarker);
  ZEF_SettingsBlock_seal(block, 5);
  return block;
}

std::vector<std::string> simCommands(const std::filesystem::path& log) {
  std::vector<std::string> out;
  std::ifstream in(log);
  std::string line;
  while (std::getline(in, line)) out.push_back(Json::parse(line)["cmd"].get<std::string>());
  return out;
}

Bytes bytesOf(const ZEF_SettingsBlock& block) {
  return Bytes(block.bytes.begin(), block.bytes.end());
}

Bytes fileBytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

// The user ticks the second X entry and picks zone +5.
int edit(ZEF_SettingsChoice& choice) {
  ZEF_SettingsForm form = ZEF_SettingsDialog_build(choice);
  EXPECT_EQ(form.bands.size(), 2u);
  EXPECT_EQ(form.zoneItem, 10);
  form.bands[1].checked = true;
  form.zoneItem = 17;
  return ZEF_SettingsDialog_collect(form, choice);
}

ZEF_SettingsBlock edited() {
  ZEF_SettingsBlock want = page();
  want.bytes[24] = 0x03;
  want.bytes[ZEF_SettingsFields::kZoneAt] = 5;
  ZEF_SettingsBlock_seal(want, 5);
  return want;
}

TEST(DiskSettingsTask, CommandModeStoresTheBlockTheApnRecordAndApplies) {
  Stack stack(true);
  ZEF_DeviceInfo info = disktest::seededInfo();
  info.setByte(ZEF_DeviceInfo::kPlatformAt, 2);
  info.setByte(ZEF_DeviceInfo::kKeepsApnAt, 1);
  ZEF_ApnRecord apn;
  for (std::size_t i = 0; i < apn.bytes.size(); ++i) apn.bytes[i] = static_cast<std::uint8_t>(i);
  zef::bytes::storeLe32(apn.bytes.data() + ZEF_ApnRecord::kMarkerAt, kZEF_RecordMarker);
  ASSERT_TRUE(stack.sim->writeMemory(kSimDiskMainAt, ZEF_MainSector_build(info, &apn, {})));
  ASSERT_TRUE(stack.sim->writeMemory(kSimDiskSettingsAt, page().bytes));
  ASSERT_EQ(stack.open(), 1);
  const Bytes mainBefore = stack.memory(kSimDiskMainAt, kSimDiskSectorSize);
  const std::size_t opened = simCommands(stack.simLog()).size();

  ZEF_SettingsChoice seen;
  stack.window.onSettings = [&](ZEF_SettingsChoice& choice) {
    seen = choice;
    return edit(choice);
  };
  const ZEF_SettingsReport report = ZEF_SettingsTask_inWindow(stack.window, stack.devices());
  EXPECT_EQ(report.outcome, ZEF_SettingsOutcome::succeeded);
  EXPECT_EQ(seen.version, 5);
  EXPECT_EQ(seen.modelText, "JL01");
  EXPECT_EQ(seen.bootNumber, 0u);
  EXPECT_EQ(seen.apn, apn.bytes);

  const ZEF_SettingsBlock want = edited();
  EXPECT_EQ(stack.memory(kSimDiskSettingsAt, 256), Bytes(want.bytes.begin(), want.bytes.end()));
  EXPECT_EQ(stack.memory(kSimDiskMainAt, kSimDiskSectorSize), mainBefore);
  const auto cmds = simCommands(stack.simLog());
  ASSERT_GE(cmds.size(), opened + 3);
  EXPECT_EQ(
      std::vector<std::string>(cmds.begin() + static_cast<std::ptrdiff_t>(opened), cmds.end()),
      (std::vector<std::string>{"block", "block", "apply"}));
  const auto boxes = stack.window.calls(ZEF_FakeCall::Kind::messageBox);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, u"Configuration success!");
}

TEST(DiskSettingsTask, FileModePutsThePageOnTheDrive) {
  Stack stack(false);
  disktest::writeFile(stack.drive() / "set.dat", bytesOf(page()));
  (void)stack.open();
  ASSERT_EQ(ZEF_Machine_isConnected(stack.devices()), 1);
  stack.window.onSettings = edit;
  EXPECT_EQ(ZEF_SettingsTask_inWindow(stack.window, stack.devices()).outcome,
            ZEF_SettingsOutcome::succeeded);
  const ZEF_SettingsBlock want = edited();
  EXPECT_EQ(fileBytes(stack.drive() / "set.dat"), Bytes(want.bytes.begin(), want.bytes.end()));
  // The apply frame went out in "temp.bin" as in command mode.
  EXPECT_TRUE(std::filesystem::exists(stack.drive() / "temp.bin"));
  EXPECT_EQ(stack.window.calls(ZEF_FakeCall::Kind::messageBox).at(0).text,
            u"Configuration success!");
}

TEST(DiskSettingsTask, APageTheDriveDoesNotKeepIsAFailureAndIsNotApplied) {
  Stack stack(false, nullptr, std::string(kZEF_DiskSettingsFile));
  disktest::writeFile(stack.drive() / "set.dat", bytesOf(page()));
  (void)stack.open();
  stack.window.onSettings = edit;
  const ZEF_SettingsReport report = ZEF_SettingsTask_inWindow(stack.window, stack.devices());
  EXPECT_EQ(report.outcome, ZEF_SettingsOutcome::failed);
  EXPECT_EQ(report.failedStep, "reading the settings block back");
  EXPECT_EQ(report.reason,
            "set.dat on the drive does not hold what was written (first difference at offset "
            "0x80)");
  // No apply frame: the device is not told to take a page it does not hold.
  EXPECT_FALSE(std::filesystem::exists(stack.drive() / "temp.bin"));
  EXPECT_EQ(stack.window.calls(ZEF_FakeCall::Kind::messageBox).at(0).text,
            u"Configuration failed!");
}

TEST(DiskSettingsTask, ADriveThatIsGoneShowsAFailure) {
  Stack stack(false);
  disktest::writeFile(stack.drive() / "set.dat", bytesOf(page()));
  (void)stack.open();
  // The drive goes away as OK is pressed, before any event says so.
  stack.window.onSettings = [&](ZEF_SettingsChoice& choice) {
    std::filesystem::remove_all(stack.drive());
    return edit(choice);
  };
  const ZEF_SettingsReport report = ZEF_SettingsTask_inWindow(stack.window, stack.devices());
  EXPECT_EQ(report.outcome, ZEF_SettingsOutcome::failed);
  EXPECT_EQ(stack.window.calls(ZEF_FakeCall::Kind::messageBox).at(0).text,
            u"Configuration failed!");
}

}  // namespace
