// The device lock across real processes: a second holder is refused at once
// with the first one's process id, the lock goes with its process, and a
// drive is locked through its lock file and its root folder.
#include "zef_common/device_lock.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "support/env_override.h"
#include "support/lock_holder.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using testsupport::EnvOverride;
using testsupport::LockHolder;
using testsupport::TempDir;

class DeviceLock : public testing::Test {
 protected:
  DeviceLock() : runtime_("XDG_RUNTIME_DIR", (dir / "run").string()) {
    fs::create_directories(dir / "run");
    fs::create_directories(dir / "drive");
    std::ofstream(dir / "node.img") << "flash";
  }
  TempDir dir;
  EnvOverride runtime_;
};

TEST_F(DeviceLock, ASecondHolderOfANodeIsRefusedWithTheFirstOnesProcess) {
  const fs::path node = dir / "node.img";
  LockHolder first([&] { return ZEF_DeviceLock_onNode(node, nullptr); });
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
  LockHolder fourth([&] { return ZEF_DeviceLock_onNode(node, nullptr); });
  EXPECT_TRUE(fourth.held());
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
  LockHolder first([&] { return ZEF_DeviceLock_onDrive(drive, nullptr); });
  ASSERT_TRUE(first.held());

  const fs::path file = ZEF_DeviceLock_driveFile(drive);
  EXPECT_EQ(file.parent_path(), dir / "run" / "tarnlo");
  struct stat st {};
  ASSERT_EQ(::lstat(file.parent_path().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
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
  LockHolder first([&] {
    ::setenv("XDG_RUNTIME_DIR", (dir / "elsewhere").c_str(), 1);
    return ZEF_DeviceLock_onDrive(drive, nullptr);
  });
  ASSERT_TRUE(first.held());
  ZEF_DeviceLockRefusal why;
  EXPECT_FALSE(ZEF_DeviceLock_onDrive(drive, &why).held());
  EXPECT_TRUE(why.busy);
  EXPECT_EQ(why.holder, first.pid());
  // The refused lock let its own lock file go again.
  first.letGo();
  EXPECT_TRUE(ZEF_DeviceLock_onDrive(drive, &why).held());
}

TEST_F(DeviceLock, TheFolderIsTheRuntimeOneOnlyWhenItIsPrivate) {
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
  for (const Case& c : {
           Case{"/media/u/DEV", "drive-_2Fmedia_2Fu_2FDEV.lock"},
           Case{"/media/u/DEV/", "drive-_2Fmedia_2Fu_2FDEV.lock"},
           Case{"/media/u/My_Stick 2", "drive-_2Fmedia_2Fu_2FMy_5FStick_202.lock"},
           Case{"/", "drive-_2F.lock"},
       }) {
    EXPECT_EQ(ZEF_DeviceLock_driveFile(c.root), folder / c.name) << c.root;
  }
  // A root whose name would be too long is named by its digest.
  const std::string deep = "/media/" + std::string(120, 'x') + "/" + std::string(120, 'y');
  const std::string name = ZEF_DeviceLock_driveFile(deep).filename().string();
  EXPECT_EQ(name.size(), std::string("drive-").size() + 64 + std::string(".lock").size()) << name;
  EXPECT_NE(ZEF_DeviceLock_driveFile(deep + "z"), ZEF_DeviceLock_driveFile(deep));
  EXPECT_TRUE(ZEF_DeviceLock_driveFile("").empty());
}

}  // namespace
