// The device lock across real processes: a second holder is refused at once
// with the first one's process id, the lock goes with its process, and a
// drive is locked through its lock file (removed as the lock goes) and its
// root folder.
#include "zef_common/device_lock.h"

#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/env_override.h"
#include "support/lock_holder.h"
#include "support/platform.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using testsupport::EnvOverride;
using testsupport::LockHolder;
using testsupport::TempDir;

// The variable that names the lock folder's place: the runtime folder, on Windows the
// temporary one (whose lock folder is "tarnlo" in it there as well).
constexpr const char* kLockPlace = testsupport::kWindows ? "TMPDIR" : "XDG_RUNTIME_DIR";

class DeviceLock : public testing::Test {
 protected:
  DeviceLock() : runtime_(kLockPlace, (dir / "run").string()) {
    fs::create_directories(dir / "run");
    fs::create_directories(dir / "drive");
    std::ofstream(dir / "node.img") << "flash";
  }
  TempDir dir;
  EnvOverride runtime_;
};

TEST_F(DeviceLock, ASecondHolderOfANodeIsRefusedWithTheFirstOnesProcess) {
  const fs::path node = dir / "node.img";
  LockHolder first(testsupport::nodeLock(node));
  ASSERT_TRUE(first.held());

  ZEF_DeviceLockRefusal why;
  ZEF_DeviceLock second = ZEF_DeviceLock_onNode(node, &why);
  EXPECT_FALSE(second.held());
  EXPECT_TRUE(why.busy);
  EXPECT_EQ(why.holder, first.pid());
  EXPECT_EQ(why.text,
            "the device is in use by another Tarnlo (process " + std::to_string(first.pid()) + ")");

  // The lock goes with its process: nothing stale is left behind.
  first.letGo();
  ZEF_DeviceLock third = ZEF_DeviceLock_onNode(node, &why);
  EXPECT_TRUE(third.held());
  // And a lock let go in this process frees the node too.
  third = ZEF_DeviceLock();
  LockHolder fourth(testsupport::nodeLock(node));
  EXPECT_TRUE(fourth.held());
}

// A HID interface of Windows is a device name, not a file: it is locked
// through its lock file alone, and every spelling of the name (the system's
// names are case-blind) is the one lock.
TEST_F(DeviceLock, AHidInterfaceIsLockedThroughAFileNamedAfterIt) {
  if (!testsupport::kWindows) GTEST_SKIP() << "a name of the Windows device namespace";
  const std::string interface =
      R"(\\?\hid#vid_0416&pid_b500#7&1&0&0000#{4d1e55b2-f16f-11cf-88cb-001111000030})";
  std::string upper = interface;
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  LockHolder first(testsupport::nodeLock(fs::path(upper)));
  ASSERT_TRUE(first.held());
  EXPECT_TRUE(fs::exists(dir / "run" / "tarnlo" /
                         "node-_5C_5C_3F_5Chid_23vid_5F0416_26pid_5Fb500_237_261_260_260000_23_"
                         "7B4d1e55b2-f16f-11cf-88cb-001111000030_7D.lock"));

  ZEF_DeviceLockRefusal why;
  EXPECT_FALSE(ZEF_DeviceLock_onNode(fs::path(interface), &why).held());
  EXPECT_TRUE(why.busy);
  EXPECT_EQ(why.holder, first.pid());
  EXPECT_EQ(why.text,
            "the device is in use by another Tarnlo (process " + std::to_string(first.pid()) + ")");
  // Another interface is another device.
  std::string other = interface;
  other.replace(other.find("pid_b500"), 8, "pid_b501");
  EXPECT_TRUE(ZEF_DeviceLock_onNode(fs::path(other), &why).held());

  first.letGo();
  EXPECT_TRUE(ZEF_DeviceLock_onNode(fs::path(interface), &why).held());
}

TEST_F(DeviceLock, ANodeThatCannotBeOpenedIsRefusedButNotBusy) {
  ZEF_DeviceLockRefusal why;
  const ZEF_DeviceLock lock = ZEF_DeviceLock_onNode(dir / "gone", &why);
  EXPECT_FALSE(lock.held());
  EXPECT_FALSE(why.busy);
  EXPECT_NE(why.text.find("cannot be locked"), std::string::npos) << why.text;
  EXPECT_NE(why.text.find((dir / "gone").string()), std::string::npos) << why.text;
}

TEST_F(DeviceLock, ADriveIsLockedThroughItsFileInThePrivateRuntimeFolder) {
  const fs::path drive = dir / "drive";
  LockHolder first(testsupport::driveLock(drive));
  ASSERT_TRUE(first.held());

  const fs::path file = ZEF_DeviceLock_driveFile(drive);
  EXPECT_EQ(file.parent_path(), dir / "run" / "tarnlo");
  if (!testsupport::kWindows) {  // whose temporary folder is the user's alone
    EXPECT_EQ(fs::status(file.parent_path()).permissions() & fs::perms::all, fs::perms::owner_all);
  }
  // The holder wrote its process id for people to read.
  EXPECT_EQ(testsupport::slurp(file), std::to_string(first.pid()) + "\n");

  ZEF_DeviceLockRefusal why;
  EXPECT_FALSE(ZEF_DeviceLock_onDrive(drive, &why).held());
  EXPECT_TRUE(why.busy);
  EXPECT_EQ(why.holder, first.pid());
  // The same drive by another spelling of its root.
  EXPECT_FALSE(ZEF_DeviceLock_onDrive(dir / "drive" / "." / "", &why).held());
  // Another drive is free.
  fs::create_directories(dir / "other");
  EXPECT_TRUE(ZEF_DeviceLock_onDrive(dir / "other", &why).held());
}

TEST_F(DeviceLock, TwoProgramsWithDifferentRuntimeFoldersStillMeetAtTheDrive) {
  const fs::path drive = dir / "drive";
  fs::create_directories(dir / "elsewhere");
  LockHolder first(testsupport::driveLock(
      drive, {std::string(kLockPlace) + "=" + (dir / "elsewhere").string()}));
  ASSERT_TRUE(first.held());
  ZEF_DeviceLockRefusal why;
  EXPECT_FALSE(ZEF_DeviceLock_onDrive(drive, &why).held());
  EXPECT_TRUE(why.busy);
  // Windows tells no one who holds the drive's folder: the holder's id is in its lock file,
  // which this one does not see.
  EXPECT_EQ(why.holder, testsupport::kWindows ? 0 : first.pid());
  // The refused lock let its own lock file go again.
  first.letGo();
  EXPECT_TRUE(ZEF_DeviceLock_onDrive(drive, &why).held());
}

// Lock files do not pile up: a lock let go removes its drive's file; one a
// process that ended without letting go left behind goes with the next lock
// of the drive; a refused lock leaves the holder's file alone.
TEST_F(DeviceLock, ADrivesLockFileGoesWhenItsLockIsLetGo) {
  const fs::path drive = dir / "drive";
  const fs::path file = ZEF_DeviceLock_driveFile(drive);
  {
    ZEF_DeviceLock lock = ZEF_DeviceLock_onDrive(drive, nullptr);
    ASSERT_TRUE(lock.held());
    EXPECT_TRUE(fs::exists(file));
  }
  EXPECT_FALSE(fs::exists(file));

  {
    LockHolder other(testsupport::driveLock(drive));
    ASSERT_TRUE(other.held());
    ZEF_DeviceLockRefusal why;
    EXPECT_FALSE(ZEF_DeviceLock_onDrive(drive, &why).held());
    EXPECT_TRUE(why.busy);
    EXPECT_TRUE(fs::exists(file));  // still the holder's
    other.letGo();
    EXPECT_FALSE(fs::exists(file));  // it let go
  }
  // One left by a process that ended without letting go (a crash).
  std::ofstream(file) << "4711\n";
  {
    ZEF_DeviceLock next = ZEF_DeviceLock_onDrive(drive, nullptr);
    ASSERT_TRUE(next.held());
  }
  EXPECT_FALSE(fs::exists(file));
  EXPECT_TRUE(fs::is_empty(file.parent_path()));

  // A file that another Tarnlo put under the same name while this lock was
  // held (after removing the held one, or moving it away) is not this lock's
  // to remove. Windows keeps the name of a held file until its last handle
  // closes, so there it can only have been moved.
  for (const bool moved : {false, true}) {
    if (testsupport::kWindows && !moved) continue;
    SCOPED_TRACE(moved ? "moved away" : "removed");
    ZEF_DeviceLock held = ZEF_DeviceLock_onDrive(drive, nullptr);
    ASSERT_TRUE(held.held());
    if (moved) {
      fs::rename(file, dir / "moved.lock");
    } else {
      fs::remove(file);
    }
    std::ofstream(file, std::ios::binary) << "4711\n";
    held = ZEF_DeviceLock();
    EXPECT_EQ(testsupport::slurp(file), "4711\n");
    fs::remove(file);
  }
}

// No lock, of a node or a drive, taken and let go or refused, leaves a file
// in the lock folder (on Windows a node is locked through a lock file too).
TEST_F(DeviceLock, NoLockLeavesAFileInTheLockFolder) {
  const fs::path node = dir / "node.img";
  const fs::path drive = dir / "drive";
  {
    ZEF_DeviceLock first = ZEF_DeviceLock_onNode(node, nullptr);
    ASSERT_TRUE(first.held());
    ZEF_DeviceLock second = ZEF_DeviceLock_onDrive(drive, nullptr);
    ASSERT_TRUE(second.held());
  }
  {
    LockHolder other(testsupport::nodeLock(node));
    ASSERT_TRUE(other.held());
    ZEF_DeviceLockRefusal why;
    EXPECT_FALSE(ZEF_DeviceLock_onNode(node, &why).held());
    EXPECT_TRUE(why.busy);
  }
  // The holder's process ended: the system let its lock go, and the next lock takes it.
  EXPECT_TRUE(ZEF_DeviceLock_onNode(node, nullptr).held());
  const fs::path folder = ZEF_DeviceLock_driveFile(drive).parent_path();
  if (fs::exists(folder)) {
    std::vector<std::string> left;
    for (const auto& entry : fs::directory_iterator(folder)) left.push_back(entry.path().string());
    EXPECT_TRUE(left.empty()) << left.front();
  }
}

TEST_F(DeviceLock, TheFolderIsTheRuntimeOneOnlyWhenItIsPrivate) {
  if (testsupport::kWindows) GTEST_SKIP() << "Windows has no runtime folder: the temporary one";
  EXPECT_EQ(ZEF_DeviceLock_folder(), dir / "run" / "tarnlo");
  {
    // A link in its place is not ours to trust: the private temporary folder instead.
    fs::remove_all(dir / "run" / "tarnlo");
    fs::create_directories(dir / "planted");
    fs::create_directory_symlink(dir / "planted", dir / "run" / "tarnlo");
    EnvOverride tmp("TMPDIR", dir.path().string());
    const fs::path folder = ZEF_DeviceLock_folder();
    EXPECT_EQ(folder.parent_path(), dir.path());
    EXPECT_EQ(folder.filename().string().rfind("tarnlo-", 0), 0u) << folder;
  }
  EnvOverride noRuntime("XDG_RUNTIME_DIR", std::nullopt);
  EnvOverride tmp("TMPDIR", dir.path().string());
  EXPECT_EQ(ZEF_DeviceLock_folder().parent_path(), dir.path());
}

TEST_F(DeviceLock, TheLockFileIsNamedAfterTheDrive) {
  const fs::path folder = dir / "run" / "tarnlo";
  struct Case {
    std::string root;
    std::string name;
  };
  const std::vector<Case> cases =
      testsupport::kWindows
          ? std::vector<Case>{
                // Windows names a drive in any case and with either separator.
                Case{"E:\\", "drive-e_3A_5C.lock"},
                Case{"e:/", "drive-e_3A_5C.lock"},
                Case{"C:\\Media\\DEV\\", "drive-c_3A_5Cmedia_5Cdev.lock"},
                Case{"c:/media/dev", "drive-c_3A_5Cmedia_5Cdev.lock"},
                Case{"C:\\My_Stick 2", "drive-c_3A_5Cmy_5Fstick_202.lock"},
            }
          : std::vector<Case>{
                Case{"/media/u/DEV", "drive-_2Fmedia_2Fu_2FDEV.lock"},
                Case{"/media/u/DEV/", "drive-_2Fmedia_2Fu_2FDEV.lock"},
                Case{"/media/u/My_Stick 2", "drive-_2Fmedia_2Fu_2FMy_5FStick_202.lock"},
                Case{"/", "drive-_2F.lock"},
            };
  for (const Case& c : cases) {
    EXPECT_EQ(ZEF_DeviceLock_driveFile(c.root), folder / c.name) << c.root;
  }
  // A root whose name would be too long is named by its digest.
  const std::string deep = (testsupport::kWindows ? "C:/media/" : "/media/") +
                           std::string(120, 'x') + "/" + std::string(120, 'y');
  const std::string name = ZEF_DeviceLock_driveFile(deep).filename().string();
  EXPECT_EQ(name.size(), std::string("drive-").size() + 64 + std::string(".lock").size()) << name;
  EXPECT_NE(ZEF_DeviceLock_driveFile(deep + "z"), ZEF_DeviceLock_driveFile(deep));
  EXPECT_TRUE(ZEF_DeviceLock_driveFile("").empty());
}

}  // namespace
