/*
 * Checks the writing side of the disk machine: single records, whole packages through
 * ZEF_MachineDisk_writeKpx, and the codes that tell which step failed. A package test fills a
 * ZEF_UpdatePlan, setting a flag and lending the data for each section it wants written; command
 * mode also needs an address for each region. Results are read from the simulated device's memory
 * and log in command mode, and from the drive's files in file mode, where the drive is emptied
 * first. The main sector, or "upbuf.dat" and "set.dat", goes before the data, and a stop or
 * failure ends the write there.
 */
#include <gtest/gtest.h>

#include "disk_fixture.h"
#include "machine/disk/disk_frame.h"
#include "machine/disk/disk_layout.h"
#include "package/roll.h"
#include "sim_fixture.h"
#include "support/platform.h"
#include "tarnlo_settings.h"
#include "zef_common/bytes.h"
#include "zef_common/mem.h"

using disktest::readFile;
using disktest::readLines;
using disktest::seededInfo;
using disktest::SimFixture;
using disktest::writeFile;

namespace {

// The term i >> 8 keeps the data from repeating every 256 bytes, as i * 13 alone would: with seed
// 1, byte 0 is 1 and byte 256 is 2. A block written to the wrong place or written twice therefore
// shows up in a comparison.
std::vector<std::uint8_t> pattern(std::size_t n, std::uint8_t seed) {
  std::vector<std::uint8_t> bytes(n);
  for (std::size_t i = 0; i < n; ++i)
    bytes[i] = static_cast<std::uint8_t>(seed + i * 13 + (i >> 8));
  return bytes;
}

ZEF_SettingsBlock page(std::uint8_t fill) {
  ZEF_SettingsBlock p;
  p.bytes.fill(fill);
  return p;
}

// The marker is stored after the fill, which would otherwise overwrite it.
ZEF_ApnRecord markedApn(std::uint8_t fill) {
  ZEF_ApnRecord apn;
  apn.bytes.fill(fill);
  zef::bytes::storeLe32(&apn.bytes[ZEF_ApnRecord::kMarkerAt], kZEF_RecordMarker);
  return apn;
}

using CommandMode = SimFixture;

TEST_F(CommandMode, TheMainSectorLandsAtTheMainSettingsAddress) {
  makeDevice(true);
  openMachine();
  const ZEF_ApnRecord apn = markedApn(0x5C);
  // Null information stands for the machine's own, as the expected sector shows: it is built from
  // machine->info() and the tail the machine already holds.
  ASSERT_TRUE(machine->writeMain(nullptr, &apn));
  const auto expected = ZEF_MainSector_build(machine->info(), &apn, machine->mainTail());
  EXPECT_EQ(memoryAt(kSimDiskMainAt, 4096),
            std::vector<std::uint8_t>(expected.begin(), expected.end()));
  const auto lines = readLines(log());
  // A single line: unlike the client block, the main sector is not followed by an "apply". The
  // address 122880 is 0x1E000.
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0], R"({"cmd": "block", "address": 122880, "length": 4096, "xorOk": true})");
  // The device now presents it, and a query reads the APN record back.
  ASSERT_TRUE(machine->query(0));
  EXPECT_EQ(machine->apn(), apn);
}

TEST_F(CommandMode, AResetSettingsPageCarriesTheSumOf111BlankBytes) {
  makeDevice(true);
  openMachine();
  // The sum replaces the page's first four bytes: 111 * 255 = 28305, or 0x6E91, stored as 91 6E 00
  // 00. The other bytes go out as given, so a blank page gets no marker.
  ASSERT_TRUE(machine->writeSettings(page(0xFF)));
  const auto stored = memoryAt(kSimDiskSettingsAt, 256);
  EXPECT_EQ(zef::bytes::loadLe32(stored.data()), 28305u);
  EXPECT_TRUE(std::all_of(stored.begin() + 4, stored.end(), [](auto b) { return b == 0xFF; }));
}

TEST_F(CommandMode, SettingsNeedA4KiBSettingsRecord) {
  ZEF_DeviceInfo info = seededInfo();
  // 0x800 is 2048, half of the 4096 bytes the write asks for. The refusal comes before any command
  // is sent, hence the empty log.
  info.setWord(ZEF_DeviceInfo::kSettingsBlockSizeAt, 0x800);
  makeDevice(true, info);
  openMachine();
  EXPECT_FALSE(machine->writeSettings(page(0x01)));
  EXPECT_TRUE(readLines(log()).empty());
}

TEST_F(CommandMode, TheClientBlockCarriesTheBrandAndIsApplied) {
  makeDevice(true);
  openMachine();
  // Two commands go out: the block with the brand code followed by zeros, then an "apply" that has
  // neither address nor length.
  ASSERT_TRUE(machine->writeClientId());
  std::vector<std::uint8_t> expected(4096, 0);
  std::copy(zef_settings::kBrandCode.begin(), zef_settings::kBrandCode.end(), expected.begin());
  EXPECT_EQ(memoryAt(kSimDiskClientAt, 4096), expected);
  const auto lines = readLines(log());
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[1], R"({"cmd": "apply", "address": 0, "length": 0, "xorOk": true})");
  ASSERT_TRUE(machine->query(0));
  EXPECT_EQ(machine->client()->brand(), zef_settings::kBrandCode);
}

TEST_F(CommandMode, APackageGoesAsBlocksAtTheLaidOutAddresses) {
  makeDevice(true);
  openMachine();
  const auto voice = pattern(5000, 1), radar = pattern(100, 2), gps = pattern(9000, 3),
             copy = pattern(700, 4);
  ZEF_UpdatePlan plan;
  plan.deviceInfo = machine->info();
  plan.apn = markedApn(0x77);
  plan.writeVoice = plan.writeRadarMute = plan.writeGps = plan.writeTarnloCopy = true;
  plan.writeDisplay = true;  // flagged without data: nothing to write
  plan.resetSettings = plan.writeClientBlock = true;
  plan.voice.borrow(voice, true);  // sent as held, scrambled or not
  plan.radarMute.borrow(radar, false);
  plan.gps.borrow(gps, false);
  plan.tarnloCopy.borrow(copy, false);
  // The layout puts the regions' addresses into plan.deviceInfo, the information that the write
  // then follows, so it has to run after the sections are set and before the write.
  ASSERT_EQ(ZEF_MachineDisk_layout(plan.deviceInfo, plan, true, 0x1000, 0), 0);
  // Set after the layout, so that the address checked below is this one whatever the layout chose.
  plan.deviceInfo.setWord(ZEF_DeviceInfo::kTarnloCopyAddrAt, 0x50000);
  // Something at the client area, to see it blanked.
  ASSERT_TRUE(device->writeMemory(kSimDiskClientAt, std::vector<std::uint8_t>(4096, 0)));

  std::vector<std::uint32_t> values;
  progress.callback = [&](std::uintptr_t, ZEF_Progress&, int, std::uint32_t value, std::uint32_t) {
    values.push_back(value);
  };
  ASSERT_EQ(ZEF_MachineDisk_writeKpx(machine.get(), plan), 0);

  const ZEF_DeviceInfo& info = plan.deviceInfo;
  // The main sector must carry the laid-out addresses and the plan's APN record; otherwise the
  // device would report places other than those the data went to.
  const auto sector = ZEF_MainSector_build(info, &plan.apn, ZEF_MainTail{});
  EXPECT_EQ(memoryAt(kSimDiskMainAt, 4096),
            std::vector<std::uint8_t>(sector.begin(), sector.end()));
  EXPECT_EQ(info.word(ZEF_DeviceInfo::kServerAddrAt), 0x9B000u);
  // The 4 KiB at the server address read as blank, which shows that no region's data reaches into
  // them.
  EXPECT_EQ(memoryAt(0x9B000, 0x1000), std::vector<std::uint8_t>(0x1000, 0xFF));
  // The voice data is marked as scrambled yet arrives exactly as held. In file mode the same mark
  // has it descrambled on the way to "voice.dat".
  EXPECT_EQ(memoryAt(info.word(ZEF_DeviceInfo::kVoiceAddrAt), voice.size()), voice);
  EXPECT_EQ(memoryAt(info.word(ZEF_DeviceInfo::kRadarMuteAddrAt), radar.size()), radar);
  EXPECT_EQ(memoryAt(info.word(ZEF_DeviceInfo::kGpsAddrAt), gps.size()), gps);
  EXPECT_EQ(memoryAt(0x50000, copy.size()), copy);
  EXPECT_EQ(zef::bytes::loadLe32(memoryAt(kSimDiskSettingsAt, 4).data()), 28305u);
  EXPECT_EQ(memoryAt(kSimDiskClientAt, 4096), std::vector<std::uint8_t>(4096, 0xFF));
  for (const std::string& line : readLines(log()))
    EXPECT_NE(line.find("\"xorOk\": true"), std::string::npos) << line;

  ASSERT_FALSE(values.empty());
  EXPECT_EQ(values.front(), 10000u);  // the start event's full scale
  EXPECT_EQ(values.back(), 10000u);
  EXPECT_EQ(progress.mode, ZEF_PROGRESS_PER_PACKAGE);
  // Re-read afterwards: the device now carries the plan's information.
  EXPECT_EQ(machine->info().word(ZEF_DeviceInfo::kGpsAddrAt),
            info.word(ZEF_DeviceInfo::kGpsAddrAt));
}

// A stop asked for during the write (the first Ctrl-C of tarnlo-cli) ends it
// between whole regions with the next region's failure code: the regions
// before it are written whole, the ones after it not at all.
TEST_F(CommandMode, AStopEndsTheWriteBetweenRegions) {
  makeDevice(true);
  openMachine();
  const auto voice = pattern(5000, 1), gps = pattern(9000, 3);
  ZEF_UpdatePlan plan;
  plan.deviceInfo = machine->info();
  plan.writeVoice = plan.writeGps = true;
  plan.voice.borrow(voice, false);
  plan.gps.borrow(gps, false);
  ASSERT_EQ(ZEF_MachineDisk_layout(plan.deviceInfo, plan, true, 0x1000, 0), 0);
  int asked = 0;
  // The first question gets false and the second true. That `asked` ends at 2 shows the write asks
  // no further once it has been told to stop.
  progress.stopRequested = [&asked] { return ++asked > 1; };  // after the voice data
  ZEF_WriteFailure failure;
  ZEF_WriteOptions options;
  options.failure = &failure;
  EXPECT_EQ(ZEF_MachineDisk_writeKpx(machine.get(), plan, options), ZEF_DISK_WRITE_GPS_BLOCK);
  EXPECT_EQ(asked, 2);
  EXPECT_EQ(failure.step, "gps data");
  const ZEF_DeviceInfo& info = plan.deviceInfo;
  EXPECT_EQ(memoryAt(info.word(ZEF_DeviceInfo::kVoiceAddrAt), voice.size()), voice);
  // Memory that was not written reads as 0xFF, so not even a first piece of the gps data was sent.
  EXPECT_EQ(memoryAt(info.word(ZEF_DeviceInfo::kGpsAddrAt), gps.size()),
            std::vector<std::uint8_t>(gps.size(), 0xFF));
}

TEST_F(CommandMode, AMainSectorThatCannotBeWrittenGives16) {
  makeDevice(true);
  openMachine();
  // The folder goes after the open, so the machine is still in command mode. The seeded
  // information names a place for the main sector; information without one gives 16 as well, and
  // here it must be the write that fails.
  std::filesystem::remove_all(drive());
  ZEF_UpdatePlan plan;
  plan.deviceInfo = seededInfo();
  EXPECT_EQ(ZEF_MachineDisk_writeKpx(machine.get(), plan), 16);
}

TEST_F(CommandMode, FirmwareGoesToTheFlashDriverDescrambled) {
  makeDevice(true);
  const auto plain = pattern(1024, 9);
  auto scrambled = plain;
  ZEF_RollState state = ZEF_Roll_beginScramble();
  ZEF_Roll_scramble(&state, scrambled);
  std::vector<std::uint8_t> flashed;
  ZEF_DiskMachineDeps d = deps();
  // The flash function gets the program already descrambled, and its return value, 4 here, comes
  // back from ZEF_MachineDisk_writeKpx unchanged. The span is copied because the test compares it
  // after the call has ended.
  d.flash = [&](ZEF_MachineDisk* m, std::span<const std::uint8_t> bundle, const ZEF_UpdatePlan&,
                std::filesystem::path*) {
    EXPECT_NE(m, nullptr);
    flashed.assign(bundle.begin(), bundle.end());
    return 4;
  };
  // openMachine() would take fresh deps() without this flash function, so the machine is built by
  // hand.
  machine = std::make_shared<ZEF_MachineDisk>(&progress, d);
  ASSERT_TRUE(machine->open(drive(), 0));
  ZEF_UpdatePlan plan;
  plan.deviceInfo = machine->info();
  plan.writeProgram = true;
  plan.program.borrow(scrambled, true);
  EXPECT_EQ(ZEF_MachineDisk_writeKpx(machine.get(), plan), 4);
  EXPECT_EQ(flashed, plain);
}

using FileMode = SimFixture;

// No layout is needed, as file mode goes by file names instead of addresses. Voice comes before
// gps: "voice.dat" is complete when the second question stops the write, and "data.dat" is not
// even created.
TEST_F(FileMode, AStopEndsTheWriteBetweenFiles) {
  makeDevice(false);
  openMachine();
  ASSERT_FALSE(machine->commandMode());
  const auto voice = pattern(3000, 5), gps = pattern(2050, 6);
  ZEF_UpdatePlan plan;
  plan.deviceInfo = machine->info();
  plan.writeVoice = plan.writeGps = true;
  plan.voice.borrow(voice, false);
  plan.gps.borrow(gps, false);
  int asked = 0;
  progress.stopRequested = [&asked] { return ++asked > 1; };
  EXPECT_EQ(ZEF_MachineDisk_writeKpx(machine.get(), plan), ZEF_DISK_WRITE_DATA_FILE);
  EXPECT_EQ(readFile(drive() / "voice.dat"), voice);
  EXPECT_FALSE(std::filesystem::exists(drive() / "data.dat"));
}

TEST_F(FileMode, APackageReplacesTheFilesOfAnEmptiedDrive) {
  makeDevice(false);
  writeFile(drive() / "old.txt", {1, 2, 3});
  std::filesystem::create_directories(drive() / "sub" / "deeper");
  writeFile(drive() / "sub" / "deeper" / "file", {4});
  std::filesystem::create_directory(tmp / "outside");
  writeFile(tmp / "outside" / "keep.txt", {5});
  if (!testsupport::kWindows) {  // which gives a test no symbolic links
    // Links to a folder, to a file and from within a subfolder: emptying the drive has to remove
    // the link and never follow it. The file "keep.txt" outside the drive would be lost if it did.
    std::filesystem::create_directory_symlink(tmp / "outside", drive() / "link");
    std::filesystem::create_symlink(tmp / "outside" / "keep.txt", drive() / "filelink");
    std::filesystem::create_directory_symlink(tmp / "outside", drive() / "sub" / "inner-link");
  }
  ZEF_SettingsBlock kept = page(0x31);
  // File mode ignores settings without the marker, and the marker lies within the summed bytes, so
  // it is stored first and the sum after it.
  zef::bytes::storeLe32(&kept.bytes[111], kZEF_RecordMarker);
  zef::bytes::storeLe32(&kept.bytes[0], ZEF_Mem_byteSum(&kept.bytes[4], 111));
  writeFile(drive() / "set.dat", {kept.bytes.begin(), kept.bytes.end()});
  // The open reads the settings page into the machine. The write empties the drive, "set.dat"
  // included, so the page that is compared below has been put back from there.
  openMachine();
  ASSERT_FALSE(machine->commandMode());

  const auto voice = pattern(3000, 5), gps = pattern(2050, 6), display = pattern(600, 7);
  auto scrambledVoice = voice;
  ZEF_RollState state = ZEF_Roll_beginScramble();
  ZEF_Roll_scramble(&state, scrambledVoice);
  ZEF_UpdatePlan plan;
  plan.deviceInfo = machine->info();
  plan.writeVoice = plan.writeGps = plan.writeDisplay = true;
  plan.voice.borrow(scrambledVoice, true);
  plan.gps.borrow(gps, false);
  plan.display.borrow(display, false);
  ASSERT_EQ(ZEF_MachineDisk_writeKpx(machine.get(), plan), 0);

  EXPECT_EQ(readFile(drive() / "voice.dat"), voice);  // descrambled
  EXPECT_EQ(readFile(drive() / "data.dat"), gps);
  EXPECT_EQ(readFile(drive() / "oled.dat"), display);
  EXPECT_EQ(readFile(drive() / "upbuf.dat"), std::vector<std::uint8_t>(5, 0xFF));
  EXPECT_EQ(readFile(drive() / "set.dat"),
            std::vector<std::uint8_t>(kept.bytes.begin(), kept.bytes.end()));
  EXPECT_FALSE(std::filesystem::exists(drive() / "old.txt"));
  EXPECT_FALSE(std::filesystem::exists(drive() / "sub"));
  // symlink_status looks at the link itself. A plain exists() follows it and would miss a link
  // left behind whose target had been deleted.
  EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(drive() / "link")));
  EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(drive() / "filelink")));
  EXPECT_EQ(readFile(tmp / "outside" / "keep.txt"), std::vector<std::uint8_t>{5});
  // The re-read takes the settings and stamps from the new files.
  EXPECT_EQ(machine->info().word(ZEF_DeviceInfo::kVoiceSizeAt), voice.size());
  EXPECT_EQ(machine->info().byte(ZEF_DeviceInfo::kByte12At), 5);
}

TEST_F(FileMode, ADriveDetectionDoesNotFindIsNeverEmptied) {
  makeDevice(false);
  writeFile(drive() / "precious.txt", {1});
  ZEF_DiskMachineDeps d = deps();
  // Without the drive in the backend's list the write ends with its own code before anything is
  // deleted or created, which is why both the old file and the missing "voice.dat" are checked.
  d.backend = std::make_shared<disktest::ListedBackend>();  // lists no drive at all
  machine = std::make_shared<ZEF_MachineDisk>(&progress, d);
  ASSERT_TRUE(machine->open(drive(), 0));
  ZEF_UpdatePlan plan;
  const auto voice = pattern(10, 1);
  plan.writeVoice = true;
  plan.voice.borrow(voice, false);
  EXPECT_EQ(ZEF_MachineDisk_writeKpx(machine.get(), plan), ZEF_DISK_WRITE_NOT_A_DEVICE_DRIVE);
  EXPECT_TRUE(std::filesystem::exists(drive() / "precious.txt"));
  EXPECT_FALSE(std::filesystem::exists(drive() / "voice.dat"));
}

TEST_F(FileMode, SettingsGoToTheDriveWithTheirSum) {
  makeDevice(false);
  openMachine();
  ZEF_SettingsBlock p = page(0x02);
  ASSERT_TRUE(machine->writeSettings(p));
  const auto stored = readFile(drive() / "set.dat");
  ASSERT_EQ(stored.size(), 256u);
  // 111 bytes of 2 give 222. Byte 200 lies beyond the summed range and goes out unchanged, and the
  // machine's own copy of the settings takes over the new sum too.
  EXPECT_EQ(zef::bytes::loadLe32(stored.data()), 111u * 2);
  EXPECT_EQ(stored[200], 0x02);
  EXPECT_EQ(machine->settings().bytes[0], 222);
  // The main sector and the client block are command-mode records.
  EXPECT_FALSE(machine->writeMain(nullptr, nullptr));
  EXPECT_FALSE(machine->writeClientId());
}

TEST_F(FileMode, AFileWriteCountsItsPiecesAndFailsWhereItCannotWrite) {
  makeDevice(false);
  openMachine();
  // A total far above the 1300 bytes written, so that `done` ends well short of it and shows the
  // plain byte count.
  progress.total = 0xFFFFFFFFu;
  const auto bytes = pattern(1300, 3);
  ASSERT_TRUE(machine->writeFile(bytes, drive() / "x.bin", false));
  EXPECT_EQ(progress.done, 1300u);
  EXPECT_EQ(readFile(drive() / "x.bin"), bytes);
  // The folder "missing" does not exist and is not created by the write, which gives false
  // instead.
  EXPECT_FALSE(machine->writeFile(bytes, tmp / "missing" / "x.bin", false));
}

}  // namespace

namespace {

// Takes the drive away after a number of closed files, so the write after
// them fails where a device pulled out mid-update would.
class VanishingBackend : public disktest::ListedBackend {
 public:
  // Has to be set after the open and before the write. Left at 0 it never triggers, since the
  // first close takes it to -1.
  int closesLeft = 0;
  void fileClosed(const std::filesystem::path& file) override {
    ListedBackend::fileClosed(file);
    // Acts once, on the close that brings the count to 0: with 2, the first close leaves 1 and the
    // second removes the folder of the file just closed. Later closes go below 0 and do nothing.
    if (--closesLeft == 0) std::filesystem::remove_all(file.parent_path());
  }
};

// The member pointers pick the one section a case writes, so a single test body serves them all:
// `flag` is its switch in the plan and `data` its content.
struct FailureCase {
  bool commandMode;
  bool ZEF_UpdatePlan::*flag;
  ZEF_PlanData ZEF_UpdatePlan::*data;
  int expected;
};

class SectionFailure : public ::testing::TestWithParam<FailureCase> {};

TEST_P(SectionFailure, NamesTheStepThatFailed) {
  const FailureCase& c = GetParam();
  disktest::TempDir tmp;
  const auto drive = tmp / "drive";
  std::filesystem::create_directories(drive);
  std::filesystem::create_directories(tmp / "staging");
  // "upbuf.dat" is what makes the machine open in file mode; leaving it out gives command mode.
  if (!c.commandMode) writeFile(drive / "upbuf.dat", std::vector<std::uint8_t>(5, 0xFF));
  auto backend = std::make_shared<VanishingBackend>();
  // The drive has to be listed: file mode refuses to empty one that is not, and the case would
  // then get that code instead of its section's.
  backend->drives = {{drive, "sdx1", "JL  DEVI"}};
  ZEF_DiskMachineDeps deps;
  deps.backend = backend;
  deps.stagingFolder = tmp / "staging";
  ZEF_MachineDisk machine(nullptr, deps);
  ASSERT_TRUE(machine.open(drive, 0));
  // Command mode: the main sector goes; file mode: "upbuf.dat" and "set.dat" go.
  backend->closesLeft = c.commandMode ? 1 : 2;

  ZEF_UpdatePlan plan;
  plan.deviceInfo = seededInfo();
  // Placed regions, so that the failing write is what gives the code.
  for (std::size_t at : {ZEF_DeviceInfo::kTarnloCopyAddrAt, ZEF_DeviceInfo::kDisplayAddrAt,
                         ZEF_DeviceInfo::kVoiceAddrAt, ZEF_DeviceInfo::kRadarMuteAddrAt,
                         ZEF_DeviceInfo::kGpsAddrAt}) {
    // Gps data placed at 0 is refused with -7, the very code expected for its failed write, so an
    // address of 0 would hide which of the two happened. One address can serve all five because a
    // case writes a single section.
    plan.deviceInfo.setWord(at, 0x9B000);
  }
  const auto bytes = pattern(100, 1);
  plan.*c.flag = true;
  (plan.*c.data).borrow(bytes, false);
  EXPECT_EQ(ZEF_MachineDisk_writeKpx(&machine, plan), c.expected);
}

// Some sections share a code. In command mode the copy and the display both give -6, while voice,
// radar and gps have -4, -5 and -7. In file mode the copy and the display give -1 and the other
// three -2.
INSTANTIATE_TEST_SUITE_P(
    Cases, SectionFailure,
    ::testing::Values(
        FailureCase{true, &ZEF_UpdatePlan::writeTarnloCopy, &ZEF_UpdatePlan::tarnloCopy, -6},
        FailureCase{true, &ZEF_UpdatePlan::writeDisplay, &ZEF_UpdatePlan::display, -6},
        FailureCase{true, &ZEF_UpdatePlan::writeVoice, &ZEF_UpdatePlan::voice, -4},
        FailureCase{true, &ZEF_UpdatePlan::writeRadarMute, &ZEF_UpdatePlan::radarMute, -5},
        FailureCase{true, &ZEF_UpdatePlan::writeGps, &ZEF_UpdatePlan::gps, -7},
        FailureCase{false, &ZEF_UpdatePlan::writeTarnloCopy, &ZEF_UpdatePlan::tarnloCopy, -1},
        FailureCase{false, &ZEF_UpdatePlan::writeDisplay, &ZEF_UpdatePlan::display, -1},
        FailureCase{false, &ZEF_UpdatePlan::writeVoice, &ZEF_UpdatePlan::voice, -2},
        FailureCase{false, &ZEF_UpdatePlan::writeRadarMute, &ZEF_UpdatePlan::radarMute, -2},
        FailureCase{false, &ZEF_UpdatePlan::writeGps, &ZEF_UpdatePlan::gps, -2}));

}  // namespace

namespace {

TEST(FileModeRoot, ARootThatIsALinkIsNeverEmptied) {
  TARNLO_SKIP_WITHOUT_SYMLINKS();
  disktest::TempDir tmp;
  std::filesystem::create_directories(tmp / "real");
  std::filesystem::create_directories(tmp / "staging");
  writeFile(tmp / "real" / "upbuf.dat", std::vector<std::uint8_t>(5, 0xFF));
  writeFile(tmp / "real" / "keep.txt", {1});
  std::filesystem::create_directory_symlink(tmp / "real", tmp / "drive");
  auto backend = std::make_shared<disktest::ListedBackend>();
  // The link is listed as a drive and "upbuf.dat" puts the machine in file mode, so neither an
  // unlisted drive nor the wrong mode can be the reason for the refusal.
  backend->drives = {{tmp / "drive", "sdx1", "JL  DEVI"}};
  ZEF_DiskMachineDeps deps;
  deps.backend = backend;
  deps.stagingFolder = tmp / "staging";
  ZEF_MachineDisk machine(nullptr, deps);
  ASSERT_TRUE(machine.open(tmp / "drive", 0));
  ASSERT_FALSE(machine.commandMode());
  // 0 means that the drive was not emptied. Going through the link would have deleted the content
  // of "real", which "keep.txt" stands for.
  EXPECT_EQ(ZEF_MachineDisk_wipeDrive(&machine), 0);
  EXPECT_TRUE(std::filesystem::exists(tmp / "real" / "keep.txt"));
}

}  // namespace
