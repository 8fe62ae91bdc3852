// What a disk machine does with a drive that is not what it seems, on every
// system: a file-mode device (no client area to check), and a medium that
// does not keep a file as written (a verified write finds it). Against the
// disk simulator. (Links and a full drive: drive_safety_posix_test.cpp.)
#include <gtest/gtest.h>

#include <filesystem>

#include "machine/disk/disk_frame.h"
#include "machine/disk/disk_layout.h"
#include "machine/machine_manager.h"
#include "sim_fixture.h"
#include "tarnlo_settings.h"
#include "zef_common/bytes.h"

using disktest::seededInfo;
using disktest::SimFixture;

namespace {

namespace fs = std::filesystem;

std::vector<std::uint8_t> pattern(std::size_t n, std::uint8_t seed) {
  std::vector<std::uint8_t> bytes(n);
  for (std::size_t i = 0; i < n; ++i) bytes[i] = static_cast<std::uint8_t>(seed + i * 7);
  return bytes;
}

struct FileModeDevice : SimFixture {
  void SetUp() override {
    manager = ZEF_MachineManager_create();
    ASSERT_NE(manager, nullptr);
    manager->deviceCheck = [this](zef::machine::Machine* machine, const ZEF_ClientBlock* field) {
      ++checks;
      sawField = field != nullptr;
      return ZEF_Machine_clientCheck(machine, field);
    };
    ZEF_MachineDisk_register(*manager, deps());
  }
  void TearDown() override { manager.reset(); }
  std::unique_ptr<ZEF_MachineManager> manager;
  int checks = 0;
  bool sawField = true;
};

TEST_F(FileModeDevice, HasNoClientAreaSoTheBrandsCheckTakesIt) {
  // A brand build refuses a device whose client area names nothing; a
  // file-mode device has none at all, as a dashcam.
  ASSERT_FALSE(std::string(zef_settings::kBrandCode).find_first_not_of(' ') == std::string::npos);
  makeDevice(false);
  EXPECT_EQ(ZEF_Machine_open(manager.get(), ZEF_MACHINE_DISK, "", drive(), 0), 1);
  EXPECT_EQ(checks, 1);
  EXPECT_FALSE(sawField);
  // A command-mode device still shows its client area to the check.
  testsupport::TempDir other;
  ZEF_SimDiskOptions options;
  options.folder = (other / "drive").string();
  std::string error;
  std::shared_ptr<ZEF_SimDiskDevice> commandDevice = ZEF_SimDiskDevice::open(options, &error);
  ASSERT_TRUE(commandDevice) << error;
  const auto sector = ZEF_MainSector_build(seededInfo(), nullptr, ZEF_MainTail{});
  ASSERT_TRUE(commandDevice->writeMemory(kSimDiskMainAt, sector));
  backend->add(commandDevice);
  EXPECT_EQ(ZEF_Machine_open(manager.get(), ZEF_MACHINE_DISK, "", other / "drive", 0), 1);
  EXPECT_TRUE(sawField);
}

struct WornMedium : SimFixture {
  void makeWorn(const std::string& file) {
    ZEF_SimDiskOptions options;
    options.folder = drive().string();
    options.commandMode = false;
    options.logPath = log().string();
    options.corruptFile = file;
    std::string error;
    device = ZEF_SimDiskDevice::open(options, &error);
    ASSERT_TRUE(device) << error;
    backend->add(device);
  }
};

TEST_F(WornMedium, AVerifiedWriteFindsTheFileThatWasNotKept) {
  const auto voice = pattern(3000, 5), gps = pattern(5000, 6);
  // The update marker and the settings page are files the write puts on
  // the drive too: read back like the data files.
  struct Case {
    std::string_view file;
    int code;
    std::size_t size;
  };
  for (const Case& c :
       {Case{kZEF_DiskVoiceFile, ZEF_DISK_WRITE_DATA_FILE, voice.size()},
        Case{kZEF_DiskGpsFile, ZEF_DISK_WRITE_DATA_FILE, gps.size()},
        Case{kZEF_DiskSettingsFile, ZEF_DISK_WRITE_SETTINGS_FILE, ZEF_SettingsBlock::kSize},
        Case{kZEF_DiskUpbufFile, ZEF_DISK_WRITE_SETTINGS_FILE, kZEF_DiskUpbufIdle.size()}}) {
    SCOPED_TRACE(c.file);
    fs::remove_all(drive());
    backend = std::make_shared<ZEF_SimDriveBackend>();
    makeWorn(std::string(c.file));
    openMachine();
    ZEF_UpdatePlan plan;
    plan.deviceInfo = machine->info();
    plan.writeVoice = plan.writeGps = true;
    plan.voice.borrow(voice, false);
    plan.gps.borrow(gps, false);
    // Unverified, the spoiled file passes for written.
    EXPECT_EQ(ZEF_MachineDisk_writeKpx(machine.get(), plan), 0);

    ZEF_WriteFailure failure;
    ZEF_WriteOptions options;
    options.verify = true;
    options.failure = &failure;
    EXPECT_EQ(ZEF_MachineDisk_writeKpx(machine.get(), plan, options), c.code);
    EXPECT_EQ(failure.step, c.file);
    EXPECT_TRUE(failure.verify);
    EXPECT_FALSE(failure.readBack);
    EXPECT_EQ(failure.differsAt, c.size / 2);
  }
  // A medium that keeps what it is given passes the same verified write.
  fs::remove_all(drive());
  backend = std::make_shared<ZEF_SimDriveBackend>();
  makeWorn("none.dat");
  openMachine();
  ZEF_UpdatePlan plan;
  plan.deviceInfo = machine->info();
  plan.writeVoice = plan.writeGps = true;
  plan.voice.borrow(voice, false);
  plan.gps.borrow(gps, false);
  std::vector<std::uint32_t> values;
  progress.callback = [&](std::uintptr_t, ZEF_Progress&, int event, std::uint32_t value,
                          std::uint32_t) {
    if (event == 1) values.push_back(value);
  };
  ZEF_WriteOptions options;
  options.verify = true;
  EXPECT_EQ(ZEF_MachineDisk_writeKpx(machine.get(), plan, options), 0);
  // The read-backs are counted in the total: the bar never passes its end.
  ASSERT_GE(values.size(), 2u);
  for (std::uint32_t v : values) EXPECT_LE(v, 10000u);
  EXPECT_GT(values[values.size() - 2], 5000u);
}

}  // namespace
