/*
 * Turns the difference between two readings of the mount table into device events. The create
 * function picks the descriptor to wait on: the table's own when it lies on procfs, otherwise a
 * periodic timer. The constructor takes the first reading as the baseline, and a drain() that
 * finds a change replaces it, so a change is reported once. The descriptor just tells when to
 * look; the contents come through a separate stream.
 */
#include "platform/events/mount_watch.h"

#include <fcntl.h>
#include <linux/magic.h>
#include <sys/timerfd.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <fstream>

#include "platform/drives/mount_table.h"

ZEF_MountWatch::ZEF_MountWatch(std::filesystem::path table, int fd, bool signalled)
    : table_(std::move(table)), fd_(fd), signalled_(signalled) {
  if (read(lastText_)) last_ = parse(lastText_);
}

ZEF_MountWatch::~ZEF_MountWatch() { ::close(fd_); }

bool ZEF_MountWatch::read(std::string& text) const {
  // A fresh stream starts at the top of the table, whatever the position of fd_.
  std::ifstream in(table_, std::ios::binary);
  if (!in) return false;
  // Read as it comes (a few kilobytes, re-read on every change), up to the limit.
  text.clear();
  std::array<char, 16384> chunk;
  while (text.size() < kZEF_MountTableLimit) {
    in.read(chunk.data(), static_cast<std::streamsize>(chunk.size()));
    const auto got = static_cast<std::size_t>(in.gcount());
    text.append(chunk.data(), std::min(got, kZEF_MountTableLimit - text.size()));
    if (got < chunk.size()) break;
  }
  // A short last chunk sets the eof and fail bits but not bad, so reaching the end counts as
  // success.
  return !in.bad();
}

// Only mounts of a device path can be drives (the drive list matches a
// mount's source against block device nodes); proc, tmpfs and the like are not.
ZEF_MountWatch::Mounts ZEF_MountWatch::parse(const std::string& text) {
  Mounts mounts;
  for (const ZEF_MountEntry& entry : ZEF_MountTable_parse(text)) {
    if (!entry.source.empty() && entry.source[0] == '/') {
      // The set merges identical pairs: a source mounted twice on one target shows no change when
      // one of the two goes.
      mounts.emplace(entry.source, entry.target.string());
    }
  }
  return mounts;
}

std::vector<ZEF_DeviceEvent> ZEF_MountWatch::drain() {
  // The timer is non-blocking, so a drain() before it has expired just gets an error here and goes
  // on to compare.
  if (!signalled_) {
    std::uint64_t expirations = 0;
    (void)!::read(fd_, &expirations, sizeof expirations);  // re-arms the timer's readiness
  }
  std::string text;
  if (!read(text) || text == lastText_) return {};
  lastText_ = std::move(text);
  Mounts now = parse(lastText_);

  std::vector<ZEF_DeviceEvent> events;
  const auto add = [&](ZEF_DeviceEvent::Kind kind, int interfaceClass, const std::string& source) {
    ZEF_DeviceEvent event{kind, interfaceClass, source, 0, 0};
    // One event per device even when several of its mounts changed.
    for (const ZEF_DeviceEvent& seen : events)
      if (seen == event) return;
    events.push_back(std::move(event));
  };
  // Removals come before arrivals: /dev/sdb1 moved from /mnt/a to /mnt/b gives a disk removal,
  // then a volume arrival.
  for (const auto& mount : last_)
    if (!now.count(mount)) add(ZEF_DeviceEvent::Kind::removal, ZEF_DEVICE_DISK, mount.first);
  for (const auto& mount : now)
    if (!last_.count(mount)) add(ZEF_DeviceEvent::Kind::arrival, ZEF_DEVICE_VOLUME, mount.first);
  last_ = std::move(now);
  return events;
}

std::unique_ptr<ZEF_MountWatch> ZEF_MountWatch_create(ZEF_MountWatchOptions options) {
  const int table = ::open(options.mountTable.c_str(), O_RDONLY | O_CLOEXEC);
  if (table < 0) return nullptr;
  struct statfs fs {};
  if (::fstatfs(table, &fs) == 0 && fs.f_type == PROC_SUPER_MAGIC) {
    return std::unique_ptr<ZEF_MountWatch>(new ZEF_MountWatch(options.mountTable, table, true));
  }
  ::close(table);
  const int timer = ::timerfd_create(CLOCK_MONOTONIC, TFD_CLOEXEC | TFD_NONBLOCK);
  if (timer < 0) return nullptr;
  // At least 1 ms, because a zero it_value would disarm the timer. The nanosecond field must stay
  // below one second, hence the split: 1500 ms becomes 1 s and 500000000 ns.
  const auto ms = std::max<std::int64_t>(1, options.pollInterval.count());
  itimerspec period{};
  period.it_interval.tv_sec = static_cast<time_t>(ms / 1000);
  period.it_interval.tv_nsec = static_cast<long>(ms % 1000) * 1000000L;
  period.it_value = period.it_interval;
  if (::timerfd_settime(timer, 0, &period, nullptr) != 0) {
    ::close(timer);
    return nullptr;
  }
  return std::unique_ptr<ZEF_MountWatch>(new ZEF_MountWatch(options.mountTable, timer, false));
}
