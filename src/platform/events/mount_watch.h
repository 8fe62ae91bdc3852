// Mount table changes as device events: a new mount of a device path is a
// volume arrival, a vanished one a disk removal (device_events.h says why).
// The kernel's table (procfs) signals a change through POLLPRI, so its own
// descriptor is the watch; any other file (tests, or a table the kernel
// does not signal) is re-read whenever a timer descriptor fires. Either way
// drain() compares the table with the one it last saw: mounts present at
// creation are never reported, and a table that cannot be read changes
// nothing.
#pragma once

#include <chrono>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "machine/device_events.h"

struct ZEF_MountWatchOptions {
  std::filesystem::path mountTable = "/proc/self/mounts";
  // How often a table that does not signal its changes is re-read.
  std::chrono::milliseconds pollInterval{1000};
};

class ZEF_MountWatch {
 public:
  ~ZEF_MountWatch();
  ZEF_MountWatch(const ZEF_MountWatch&) = delete;
  ZEF_MountWatch& operator=(const ZEF_MountWatch&) = delete;

  // Priority for the kernel's table; the timer otherwise.
  ZEF_EventWatch watch() const { return {fd_, signalled_}; }
  std::vector<ZEF_DeviceEvent> drain();

 private:
  using Mounts = std::set<std::pair<std::string, std::string>>;  // (source, target)
  ZEF_MountWatch(std::filesystem::path table, int fd, bool signalled);
  friend std::unique_ptr<ZEF_MountWatch> ZEF_MountWatch_create(ZEF_MountWatchOptions options);

  bool read(std::string& text) const;
  static Mounts parse(const std::string& text);

  const std::filesystem::path table_;
  const int fd_;
  const bool signalled_;
  std::string lastText_;
  Mounts last_;
};

// Null when the table cannot be opened (or no timer can be made for it).
std::unique_ptr<ZEF_MountWatch> ZEF_MountWatch_create(ZEF_MountWatchOptions options = {});
