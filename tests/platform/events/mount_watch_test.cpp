// The mount table watch: a table file of the test's own (re-read on the
// timer), and the kernel's table in a private mount namespace of a child
// process (signalled through POLLPRI), where the test may mount a tmpfs
// without touching the machine's mounts.
#include "platform/events/mount_watch.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <string>

namespace {

using Kind = ZEF_DeviceEvent::Kind;
using Events = std::vector<ZEF_DeviceEvent>;

std::filesystem::path makeTempDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "tarnlo-mounts-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) return {};
  return pattern;
}

// Waits (at most `ms`) for the watch as the GUI would, then drains.
Events next(ZEF_MountWatch& watch, int ms) {
  const ZEF_EventWatch w = watch.watch();
  pollfd fd{w.fd, static_cast<short>(w.priority ? POLLPRI : POLLIN), 0};
  if (::poll(&fd, 1, ms) <= 0) return {};
  return watch.drain();
}

class MountWatchFile : public ::testing::Test {
 protected:
  void SetUp() override {
    tmp_ = makeTempDir();
    ASSERT_FALSE(tmp_.empty());
    write("proc /proc proc rw 0 0\n/dev/sda1 / ext4 rw 0 0\n");
    watch_ = ZEF_MountWatch_create({tmp_ / "mounts", std::chrono::milliseconds(5)});
    ASSERT_TRUE(watch_);
  }
  void TearDown() override {
    std::error_code ec;
    std::filesystem::remove_all(tmp_, ec);
  }
  void write(const std::string& text) {
    std::ofstream(tmp_ / "mounts.new") << text;
    std::filesystem::rename(tmp_ / "mounts.new", tmp_ / "mounts");
  }
  // The events of the next timer tick.
  Events tick() { return next(*watch_, 1000); }

  std::filesystem::path tmp_;
  std::unique_ptr<ZEF_MountWatch> watch_;
};

TEST_F(MountWatchFile, APlainFileIsReadOnATimer) {
  EXPECT_FALSE(watch_->watch().priority);
  EXPECT_TRUE(tick().empty());  // nothing changed since creation
}

TEST_F(MountWatchFile, NewAndVanishedDeviceMountsBecomeEvents) {
  const std::string base = "proc /proc proc rw 0 0\n/dev/sda1 / ext4 rw 0 0\n";
  struct Step {
    const char* what;
    std::string table;
    Events expected;
  };
  const Step steps[] = {
      {"a stick is mounted (escaped blank in its mount point)",
       base + "/dev/sdb1 /media/u/JL\\040STICK vfat rw 0 0\n",
       {{Kind::arrival, ZEF_DEVICE_VOLUME, "/dev/sdb1", 0, 0}}},
      {"the same device mounted again elsewhere: a new mount",
       base + "/dev/sdb1 /media/u/JL\\040STICK vfat rw 0 0\n/dev/sdb1 /mnt/bind vfat rw 0 0\n",
       {{Kind::arrival, ZEF_DEVICE_VOLUME, "/dev/sdb1", 0, 0}}},
      {"mounts that are no device",
       base + "/dev/sdb1 /media/u/JL\\040STICK vfat rw 0 0\n"
              "/dev/sdb1 /mnt/bind vfat rw 0 0\n"
              "tmpfs /run/user/1000 tmpfs rw 0 0\n"
              "gvfsd-fuse /run/user/1000/gvfs fuse rw 0 0\n",
       {}},
      {"both mounts of the stick gone at once: one removal",
       base + "tmpfs /run/user/1000 tmpfs rw 0 0\ngvfsd-fuse /run/user/1000/gvfs fuse rw 0 0\n",
       {{Kind::removal, ZEF_DEVICE_DISK, "/dev/sdb1", 0, 0}}},
      {"one disk replaced by another in the same place",
       "proc /proc proc rw 0 0\n/dev/sdc / ext4 rw 0 0\n",
       {{Kind::removal, ZEF_DEVICE_DISK, "/dev/sda1", 0, 0},
        {Kind::arrival, ZEF_DEVICE_VOLUME, "/dev/sdc", 0, 0}}},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    write(step.table);
    EXPECT_EQ(tick(), step.expected);
    EXPECT_TRUE(tick().empty());  // reported once
  }
}

TEST_F(MountWatchFile, ATableThatCannotBeReadChangesNothing) {
  std::filesystem::remove(tmp_ / "mounts");
  EXPECT_TRUE(tick().empty());  // not "every mount vanished"
  write("proc /proc proc rw 0 0\n/dev/sda1 / ext4 rw 0 0\n");
  EXPECT_TRUE(tick().empty());
  write("garbage\n\n\t\n/dev/sdb1\n");  // no usable line: the stick's mount is not there
  EXPECT_EQ(tick(), (Events{{Kind::removal, ZEF_DEVICE_DISK, "/dev/sda1", 0, 0}}));
}

TEST_F(MountWatchFile, ALongTableIsReadToItsEnd) {
  std::string table = "proc /proc proc rw 0 0\n/dev/sda1 / ext4 rw 0 0\n";
  while (table.size() < 100 * 1024)
    table += "tmpfs /run/many/" + std::to_string(table.size()) + " tmpfs rw 0 0\n";
  write(table + "/dev/sdb1 /media/last vfat rw 0 0\n");
  EXPECT_EQ(tick(), (Events{{Kind::arrival, ZEF_DEVICE_VOLUME, "/dev/sdb1", 0, 0}}));
}

TEST(MountWatch, AMissingTableGivesNoWatch) {
  EXPECT_FALSE(ZEF_MountWatch_create({"/nonexistent/mounts", std::chrono::milliseconds(5)}));
}

// In a child: a private mount namespace, a tmpfs whose source names a
// device path mounted and unmounted under the watch of the kernel's table.
// The child reports what it saw on a pipe; 77 means it may not mount.
int watchKernelTable(int out, const std::filesystem::path& dir) {
  if (::unshare(CLONE_NEWNS) != 0) return 77;
  if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) return 77;
  auto watch = ZEF_MountWatch_create({"/proc/self/mounts", std::chrono::milliseconds(1000)});
  if (!watch) return 2;
  std::string report = watch->watch().priority ? "priority\n" : "timer\n";
  const auto record = [&](const Events& events) {
    for (const ZEF_DeviceEvent& e : events) report += ZEF_DeviceEvent_describe(e) + "\n";
    report += "--\n";
  };
  record(next(*watch, 0));  // nothing yet
  if (::mount("/dev/tarnlo-test-stick", dir.c_str(), "tmpfs", 0, "size=64k") != 0) return 77;
  record(next(*watch, 2000));
  if (::umount(dir.c_str()) != 0) return 3;
  record(next(*watch, 2000));
  (void)!::write(out, report.data(), report.size());
  return 0;
}

TEST(MountWatch, TheKernelsTableSignalsMountsThroughPollPri) {
  const std::filesystem::path dir = makeTempDir();
  ASSERT_FALSE(dir.empty());
  int pipeFds[2];
  ASSERT_EQ(::pipe(pipeFds), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::close(pipeFds[0]);
    ::_exit(watchKernelTable(pipeFds[1], dir));
  }
  ::close(pipeFds[1]);
  std::string report;
  char buffer[512];
  for (ssize_t n; (n = ::read(pipeFds[0], buffer, sizeof buffer)) > 0;) report.append(buffer, n);
  ::close(pipeFds[0]);
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  std::filesystem::remove(dir);
  ASSERT_TRUE(WIFEXITED(status));
  if (WEXITSTATUS(status) == 77) GTEST_SKIP() << "may not make a mount namespace here";
  ASSERT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(report,
            "priority\n"
            "--\n"
            "arrival volume /dev/tarnlo-test-stick\n"
            "--\n"
            "removal disk /dev/tarnlo-test-stick\n"
            "--\n");
}

}  // namespace
