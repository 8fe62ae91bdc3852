/*
 * Checks how ZEF_MachineDisk turns the files of a drive into its information, APN record, client
 * block and settings, with plain files in place of a device. A test lays out the files in drive()
 * and then calls open(), whose new machine reads them. The presence of "upbuf.dat" selects file
 * mode, where the information is put together from "set.dat" and the data files; without it the
 * machine is in command mode and reads "main.dat". The modes also differ in how strictly they
 * check the settings page and in which source of the model wins.
 */
#include <gtest/gtest.h>

#include "disk_fixture.h"
#include "machine/device_records.h"
#include "machine/disk/disk_machine.h"
#include "zef_common/bytes.h"
#include "zef_common/mem.h"

using disktest::ListedBackend;
using disktest::seededInfo;
using disktest::TempDir;
using disktest::writeFile;

namespace {

constexpr std::uint32_t kQorvCode = 0x32314241;  // "AB12"

struct QueryFixture : ::testing::Test {
  TempDir tmp;
  std::shared_ptr<ZEF_MachineDisk> machine;

  std::filesystem::path drive() const { return tmp / "drive"; }
  void SetUp() override { std::filesystem::create_directory(drive()); }
  // May be called again within a test: it replaces the machine, so nothing read earlier carries
  // over. With a diskCode of 0, a drive that offers no model of its own ends with model code 0.
  void open(std::uint32_t diskCode = 0) {
    ZEF_DiskMachineDeps deps;
    deps.backend = std::make_shared<ListedBackend>();
    deps.stagingFolder = tmp.path();
    machine = std::make_shared<ZEF_MachineDisk>(nullptr, deps);
    ASSERT_TRUE(machine->open(drive(), diskCode));
  }
};

// A settings page whose sum fits and (when asked) carrying the marker.
std::vector<std::uint8_t> settingsPage(bool sumOk, bool marker, std::uint8_t fill = 0x21) {
  std::vector<std::uint8_t> page(256, fill);
  // The marker fills bytes 111 to 114, which lie inside the summed bytes 4 to 114, so it has to be
  // stored before the sum is taken.
  zef::bytes::storeLe32(&page[111], marker ? kZEF_RecordMarker : 0x01020304);
  // With the default fill of 0x21 and no marker, the sum is 107 * 33 + 1 + 2 + 3 + 4 = 3541; a
  // page asked to have a wrong sum stores 3542.
  std::uint32_t sum = ZEF_Mem_byteSum(&page[4], 111);
  zef::bytes::storeLe32(&page[0], sumOk ? sum : sum + 1);
  return page;
}

TEST_F(QueryFixture, CommandModeReadsTheMainSectorClientAndSettings) {
  ZEF_ApnRecord apn;
  apn.bytes.fill(0x33);
  zef::bytes::storeLe32(&apn.bytes[ZEF_ApnRecord::kMarkerAt], kZEF_RecordMarker);
  ZEF_MainTail tail;
  tail.fill(0x44);
  const auto sector = ZEF_MainSector_build(seededInfo(), &apn, tail);
  writeFile(drive() / "main.dat", {sector.begin(), sector.end()});
  std::vector<std::uint8_t> client(4096, 0x55);
  // One byte unlike the fill, far into the block, shows that the content is read to its proper
  // place and not just filled from the start.
  client[300] = 0x66;
  writeFile(drive() / "apn.dat", client);
  writeFile(drive() / "set.dat", settingsPage(true, true));
  open(kQorvCode);

  EXPECT_TRUE(machine->commandMode());
  const ZEF_DeviceInfo info = machine->info();
  EXPECT_EQ(info.modelText(), "JL01");  // the sector's, not the disk code
  EXPECT_EQ(info.platform(), ZEF_Platform::disk);
  EXPECT_EQ(info.capacity(), kSimDiskDefaultMemory);
  EXPECT_EQ(machine->apn(), apn);
  EXPECT_EQ(machine->mainTail(), tail);
  const ZEF_ClientBlock block = machine->client().value();
  EXPECT_EQ(block.bytes[0], 0x55);
  EXPECT_EQ(block.bytes[300], 0x66);
  EXPECT_EQ(machine->settings().bytes[20], 0x21);
}

TEST_F(QueryFixture, AWrongInformationSumLeavesTheInformationClearedButKeepsTheRest) {
  ZEF_ApnRecord apn;
  zef::bytes::storeLe32(&apn.bytes[ZEF_ApnRecord::kMarkerAt], kZEF_RecordMarker);
  ZEF_MainTail tail;
  tail.fill(0x44);
  auto sector = ZEF_MainSector_build(seededInfo(), &apn, tail);
  // Flipping a bit of the stored sum leaves the information bytes themselves intact, so it is the
  // check alone that rejects them.
  sector[0] ^= 1;  // the information's sum
  writeFile(drive() / "main.dat", {sector.begin(), sector.end()});
  open(kQorvCode);
  // The model stays 0 although a disk code was passed: the code steps in when "main.dat" is
  // missing, not when its information fails the sum.
  EXPECT_EQ(machine->info().modelCode(), 0u);
  EXPECT_EQ(machine->info().capacity(), kZEF_DiskDefaultCapacity);
  EXPECT_EQ(machine->apn(), apn);
  EXPECT_EQ(machine->mainTail(), tail);
}

TEST_F(QueryFixture, WithoutAMainSectorTheModelIsTheDiskCode) {
  open(kQorvCode);
  EXPECT_EQ(machine->info().modelCode(), kQorvCode);
}

// "data.dat" holds gps data: its stamp follows a version word of 1 or 2.
TEST_F(QueryFixture, FileModeGpsStampFollowsAVersionWord) {
  struct Case {
    std::vector<std::uint8_t> head;
    std::uint32_t stamp;
  };
  // Words are read lowest byte first, so 44 33 22 11 gives 0x11223344. A first word of 1 or 2 is
  // skipped and the second one is the stamp; 3 is no version and is itself the stamp. In the last
  // case the 2 stands in the second word, where it has no effect.
  for (const Case& c : {Case{{1, 0, 0, 0, 0x44, 0x33, 0x22, 0x11}, 0x11223344u},
                        Case{{2, 0, 0, 0, 0x44, 0x33, 0x22, 0x11}, 0x11223344u},
                        Case{{3, 0, 0, 0, 0x44, 0x33, 0x22, 0x11}, 3u},
                        Case{{0x44, 0x33, 0x22, 0x11, 2, 0, 0, 0}, 0x11223344u}}) {
    writeFile(drive() / "upbuf.dat", {0xFF, 0xFF, 0xFF, 0xFF, 0xFF});
    writeFile(drive() / "data.dat", c.head);
    open();
    EXPECT_EQ(machine->info().gpsStamp(), c.stamp) << int{c.head[0]};
  }
}

struct PageCase {
  bool sumOk;
  bool marker;
  bool keptInCommandMode;
};

class CommandModeSettings : public QueryFixture, public ::testing::WithParamInterface<PageCase> {};

// In command mode one fitting check is enough to keep the page. File mode is stricter: it wants
// the marker even when the sum fits.
TEST_P(CommandModeSettings, KeepsThePageWhenItsSumOrMarkerFits) {
  writeFile(drive() / "set.dat", settingsPage(GetParam().sumOk, GetParam().marker));
  open();
  const ZEF_SettingsBlock page = machine->settings();
  // Bytes 4 and 110 are the first and last fill bytes of the summed range. Bytes 111 to 114 hold
  // the marker word and cannot be compared with the fill.
  EXPECT_EQ(page.bytes[4] == 0x21, GetParam().keptInCommandMode);
  EXPECT_EQ(page.bytes[110] == 0x21, GetParam().keptInCommandMode);
  EXPECT_EQ(page.bytes[115], 0x21);  // beyond the summed bytes: always as read
}

INSTANTIATE_TEST_SUITE_P(Cases, CommandModeSettings,
                         ::testing::Values(PageCase{true, true, true}, PageCase{true, false, true},
                                           PageCase{false, true, true},
                                           PageCase{false, false, false}));

// The main sector here is valid and carries a model, yet the model comes out as 0, so file mode
// does not fall back on it.
TEST_F(QueryFixture, UpbufSelectsFileModeEvenWithAMainSector) {
  const auto sector = ZEF_MainSector_build(seededInfo(), nullptr, {});
  writeFile(drive() / "main.dat", {sector.begin(), sector.end()});
  writeFile(drive() / "upbuf.dat", {0xFF, 0xFF, 0xFF, 0xFF, 0xFF});
  open();
  EXPECT_FALSE(machine->commandMode());
  EXPECT_EQ(machine->info().modelCode(), 0u);
  EXPECT_EQ(machine->info().byte(ZEF_DeviceInfo::kByte12At), 0xFF);
  EXPECT_EQ(machine->info().platform(), ZEF_Platform::disk);
}

TEST_F(QueryFixture, FileModeTakesTheModelAndStampsFromItsFiles) {
  writeFile(drive() / "upbuf.dat", {0xFF, 0xFF, 0xFF, 0xFF, 0xFF});
  auto page = settingsPage(true, true, 0);
  const char model[] = "FM01";
  // Offset n of the page is data byte n - 4: the model takes data bytes 0 to 3, and the word
  // stored next, at page offset 8, becomes word 0 of the information. Copying 4 characters leaves
  // out the string's final zero.
  std::copy(model, model + 4, &page[4]);
  zef::bytes::storeLe32(&page[8], 0xA1B2C3D4);
  page[64] = 0x03;  // data byte 60: only its lowest bit counts
  // settingsPage() summed the page before these bytes were changed, so the sum has to be taken
  // again, last of all.
  zef::bytes::storeLe32(&page[0], ZEF_Mem_byteSum(&page[4], 111));
  writeFile(drive() / "set.dat", page);
  // The first word of a data file is its stamp and the file's length is its size: 0x11 and 6 here.
  // The two trailing bytes count towards the size alone.
  writeFile(drive() / "oled.dat", {0x11, 0, 0, 0, 9, 9});
  writeFile(drive() / "voice.dat", {0x22, 0, 0, 0});
  writeFile(drive() / "data.dat", {1, 0, 0, 0, 0x44, 0x33, 0x22, 0x11, 0});
  open();
  const ZEF_DeviceInfo info = machine->info();
  EXPECT_EQ(info.modelText(), "FM01");
  EXPECT_EQ(info.word(0), 0xA1B2C3D4u);
  EXPECT_EQ(info.byte(ZEF_DeviceInfo::kByte12At), 5);
  EXPECT_EQ(info.byte(ZEF_DeviceInfo::kGpsFormat2At), 1);
  EXPECT_EQ(info.word(ZEF_DeviceInfo::kDisplayStampAt), 0x11u);
  EXPECT_EQ(info.word(ZEF_DeviceInfo::kDisplaySizeAt), 6u);
  EXPECT_EQ(info.word(ZEF_DeviceInfo::kVoiceStampAt), 0x22u);
  EXPECT_EQ(info.word(ZEF_DeviceInfo::kRadarMuteSizeAt), 0u);  // no radar.dat
  EXPECT_EQ(info.gpsStamp(), 0x11223344u);  // a first word of 1 points to the second
  EXPECT_EQ(info.word(ZEF_DeviceInfo::kGpsSizeAt), 9u);

  // In file mode a given disk code wins over the "FM01" of the settings page; in command mode the
  // main sector's model wins over the code.
  open(kQorvCode);
  EXPECT_EQ(machine->info().modelCode(), kQorvCode);
}

// Byte 12 tells whether the settings were accepted: 5 with a valid page, 0xFF as here when the
// page is ignored.
TEST_F(QueryFixture, FileModeIgnoresSettingsWithoutTheirMarker) {
  writeFile(drive() / "upbuf.dat", {0xFF, 0xFF, 0xFF, 0xFF, 0xFF});
  writeFile(drive() / "set.dat", settingsPage(true, false));
  open();
  EXPECT_EQ(machine->info().modelCode(), 0u);
  EXPECT_EQ(machine->info().byte(ZEF_DeviceInfo::kByte12At), 0xFF);
}

// The folder and its files are still in place, so it is the connection state that makes the query
// refuse.
TEST_F(QueryFixture, AClosedMachineIsNotRead) {
  open();
  machine->setConnected(0);
  EXPECT_FALSE(machine->query(0));
}

}  // namespace
