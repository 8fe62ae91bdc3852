// What a disk machine does with a drive that is not what it seems, where
// only Linux lets a test make it so: links planted at the names of the
// device's files, a drive too full for a frame file (a real tiny tmpfs where
// this machine may mount one). Against the disk simulator.
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>

#include "machine/disk/disk_frame.h"
#include "machine/disk/disk_layout.h"
#include "machine/machine_manager.h"
#include "sim_fixture.h"
#include "support/log_capture.h"
#include "tarnlo_settings.h"
#include "zef_common/bytes.h"

using disktest::readLines;
using disktest::seededInfo;
using disktest::SimFixture;

namespace {

namespace fs = std::filesystem;

std::vector<std::uint8_t> pattern(std::size_t n, std::uint8_t seed) {
  std::vector<std::uint8_t> bytes(n);
  for (std::size_t i = 0; i < n; ++i) bytes[i] = static_cast<std::uint8_t>(seed + i * 7);
  return bytes;
}

bool logged(testsupport::LogCapture& log, const std::string& text) {
  for (const std::string& line : log.lines())
    if (line.find(text) != std::string::npos) return true;
  return false;
}

struct DriveSafety : SimFixture {
  testsupport::LogCapture logLines;
  // What a planted link points at, outside the drive.
  fs::path outside() const { return tmp / "outside.dat"; }
  void plant(std::string_view name) {
    testsupport::writeFile(outside(), {'k', 'e', 'e', 'p'});
    fs::remove(drive() / name);
    fs::create_symlink(outside(), drive() / name);
  }
  bool outsideKept() const { return testsupport::slurp(outside()) == "keep"; }
};

TEST_F(DriveSafety, ALinkAtTheFrameFileIsRefusedAndWhatItPointsAtIsKept) {
  makeDevice(true);
  openMachine();
  plant(kZEF_DiskCommandFile);
  ZEF_UpdatePlan plan;
  plan.deviceInfo = machine->info();
  plan.writeGps = true;
  const auto gps = pattern(3000, 1);
  plan.gps.borrow(gps, false);
  ASSERT_EQ(ZEF_MachineDisk_layout(plan.deviceInfo, plan, true, 0, 0), 0);
  ZEF_WriteFailure failure;
  ZEF_WriteOptions options;
  options.failure = &failure;
  EXPECT_EQ(ZEF_MachineDisk_writeKpx(machine.get(), plan, options), ZEF_DISK_WRITE_MAIN_FAILED);
  EXPECT_EQ(failure.step, "main settings");
  EXPECT_EQ(failure.address, kSimDiskMainAt);
  EXPECT_TRUE(outsideKept());
  EXPECT_TRUE(logged(logLines, "temp.bin is a link: refused"));
  // The other writers through the frame file are refused the same way.
  EXPECT_FALSE(machine->apply());
  EXPECT_FALSE(machine->writeClientId());
  EXPECT_TRUE(outsideKept());
  EXPECT_TRUE(readLines(log()).empty());  // the device took no command
}

TEST_F(DriveSafety, LinksAtTheFilesAQueryReadsAreNotFollowed) {
  makeDevice(true);
  // A main sector of another model, where a link points.
  ZEF_DeviceInfo other = seededInfo("ZZ99");
  const auto sector = ZEF_MainSector_build(other, nullptr, ZEF_MainTail{});
  for (const char* name : {kZEF_DiskMainFile.data(), kZEF_DiskSettingsFile.data()}) {
    SCOPED_TRACE(name);
    testsupport::writeBytes(outside(), sector);
    fs::remove(drive() / name);
    fs::create_symlink(outside(), drive() / name);
  }
  openMachine();
  EXPECT_NE(machine->info().modelText(), "ZZ99");
  EXPECT_TRUE(logged(logLines, "main.dat is a link: refused"));
  EXPECT_TRUE(logged(logLines, "set.dat is a link: refused"));
  // A settings file that is a link is no sign of a present device either.
  EXPECT_FALSE(machine->stillPresent());
  // "upbuf.dat" as a link does not make the drive a file-mode one.
  fs::create_symlink(outside(), drive() / kZEF_DiskUpbufFile);
  ASSERT_TRUE(machine->query(0));
  EXPECT_TRUE(machine->commandMode());
}

TEST_F(DriveSafety, FileModeWritesAreRefusedAtALinkWithItsName) {
  makeDevice(false);
  openMachine();
  struct Case {
    std::string name;
    std::function<int()> write;
  };
  const auto voice = pattern(700, 3);
  const Case cases[] = {
      {std::string(kZEF_DiskSettingsFile),
       [&] {
         ZEF_SettingsBlock page;
         page.bytes.fill(0x11);
         return machine->writeSettings(page);
       }},
      {std::string(kZEF_DiskUpbufFile), [&] { return machine->putUpbuf(kZEF_DiskUpbufIdle); }},
      {std::string(kZEF_DiskVoiceFile),
       [&] { return machine->writeFile(voice, drive() / kZEF_DiskVoiceFile, false); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    plant(c.name);
    EXPECT_EQ(c.write(), 0);
    EXPECT_TRUE(outsideKept());
    EXPECT_TRUE(fs::is_symlink(drive() / c.name));
    EXPECT_TRUE(logged(logLines, c.name + " is a link: refused"));
  }
  // A whole package write empties the drive first, links and all, and the
  // files it writes are its own.
  ZEF_UpdatePlan plan;
  plan.deviceInfo = machine->info();
  plan.writeVoice = true;
  plan.voice.borrow(voice, false);
  plan.resetSettings = true;
  EXPECT_EQ(ZEF_MachineDisk_writeKpx(machine.get(), plan), 0);
  EXPECT_TRUE(outsideKept());
  EXPECT_FALSE(fs::is_symlink(drive() / kZEF_DiskVoiceFile));
  EXPECT_EQ(disktest::readFile(drive() / kZEF_DiskVoiceFile), voice);
}

// In a child: a drive on a tmpfs with room for the frame file's first part
// but not its last frame (or, where mounts are not allowed, a file size
// limit at the same place). Exit code: 0 the block failed and the device
// took none of it; 1 the block was reported written; 2 the device stored
// it; 3 the frame file was left holding part of a block; 10+ set-up failed.
int writeBlockOnAFullDrive(const fs::path& base) {
  const fs::path mountPoint = base / "small";
  fs::create_directories(mountPoint);
  // A frame file holds 41 data frames of 512 bytes and the begin frame
  // before it is made anew: the drive takes 40 of them.
  constexpr std::size_t kRoom = 40 * 512;
  bool mounted = ::unshare(CLONE_NEWNS) == 0 &&
                 ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
                 ::mount("tarnlo-full", mountPoint.c_str(), "tmpfs", 0, "size=64k") == 0;
  const fs::path folder = mountPoint / "drive";
  ZEF_SimDiskOptions options;
  options.folder = folder.string();
  std::string error;
  std::shared_ptr<ZEF_SimDiskDevice> device = ZEF_SimDiskDevice::open(options, &error);
  if (!device) return 10;
  const auto sector = ZEF_MainSector_build(seededInfo(), nullptr, ZEF_MainTail{});
  if (!device->writeMemory(kSimDiskMainAt, sector)) return 11;
  if (mounted) {
    // Fill the drive up to the room that is to be left.
    struct statvfs st {};
    if (::statvfs(mountPoint.c_str(), &st) != 0) return 12;
    const std::uint64_t free = std::uint64_t{st.f_bavail} * st.f_frsize;
    if (free < kRoom + 4096) return 13;
    std::vector<std::uint8_t> filler(free - kRoom, 0);
    testsupport::writeBytes(mountPoint / "filler", filler);
  } else {
    std::signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{kRoom, kRoom};
    if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) return 14;
  }
  auto backend = std::make_shared<ZEF_SimDriveBackend>();
  backend->add(device);
  ZEF_Progress progress;
  ZEF_DiskMachineDeps deps;
  deps.backend = backend;
  deps.stagingFolder = base;
  deps.recheckDelayMs = 0;
  ZEF_MachineDisk machine(&progress, deps);
  if (machine.open(folder, 0) != 1 || !machine.commandMode()) return 15;
  const auto data = pattern(60000, 9);
  const std::uint32_t at = 0x100000;
  const std::vector<std::uint8_t> before = device->memory();
  const int written = machine.writeBlock(at, data, false);
  const std::vector<std::uint8_t> after = device->memory();
  if (written != 0) return 1;
  if (after != before) return 2;
  std::error_code ec;
  if (fs::file_size(folder / kZEF_DiskCommandFile, ec) != 0) return 3;
  return 0;
}

TEST(DriveFull, AFrameFileThatDoesNotReachTheDriveWholeFailsTheBlock) {
  testsupport::TempDir dir;
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) ::_exit(writeBlockOnAFullDrive(dir.path()));
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace
