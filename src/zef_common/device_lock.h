// One writer per device across processes. A Tarnlo that writes a device
// (a package, settings) holds an exclusive advisory lock on it for the whole
// exchange; a second Tarnlo is refused at once, before it sends anything,
// and told which process holds the device.
//
// A HID device is locked on its node (the hidraw file, or a simulator's
// image file): every user of the node sees the same lock. A drive (a disk
// or dashcam device) is locked on a lock file named after the drive in the
// program's private runtime folder, and on the drive's root folder itself,
// so two programs whose runtime folders differ (another user, another
// environment) still meet. The locks are flock(2) locks: they go with the
// process, so a crashed Tarnlo leaves no stale lock behind; a drive's lock
// file is removed when its lock is let go (one a crash left behind goes with
// the next lock of that drive).
//
// On Windows the locks are LockFileEx byte-range locks on the lock file (and
// on a node that is a file), which the system also drops with the process;
// a node is locked through a lock file named after it, a HID interface
// ("\\?\hid#vid_…", a device name rather than a file) through that alone;
// the drive's root folder is held open in a way a second Tarnlo's open of it
// conflicts with and no other program's does. Every lock file, a node's too,
// is deleted as its lock is let go.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "zef_common/os_file.h"

// Why a lock could not be had.
struct ZEF_DeviceLockRefusal {
  bool busy = false;  // another process holds it (else the lock itself failed)
  long holder = 0;    // the holder's process id, 0 when it cannot be told
  std::string text;   // the one-line reason
};

class ZEF_DeviceLock {
 public:
  ZEF_DeviceLock() = default;
  ZEF_DeviceLock(ZEF_DeviceLock&& other) noexcept;
  ZEF_DeviceLock& operator=(ZEF_DeviceLock&& other) noexcept;
  ZEF_DeviceLock(const ZEF_DeviceLock&) = delete;
  ZEF_DeviceLock& operator=(const ZEF_DeviceLock&) = delete;
  // Lets the device go.
  ~ZEF_DeviceLock();

  bool held() const { return !files_.empty(); }

 private:
  friend ZEF_DeviceLock ZEF_DeviceLock_onNode(const std::filesystem::path&, ZEF_DeviceLockRefusal*);
  friend ZEF_DeviceLock ZEF_DeviceLock_onDrive(const std::filesystem::path&,
                                               ZEF_DeviceLockRefusal*);
  void release();
  std::vector<ZEF_OsFile> files_;
  // A drive's lock file (on Windows also a node's; files_ first), removed
  // when the lock is let go.
  std::filesystem::path file_;
};

// "the device is in use by another Tarnlo (process N)"; without the
// parenthesis when the process cannot be told.
std::string ZEF_DeviceLock_busyText(long holder);

// Locks the node itself. A lock not held, with the reason in *why, when
// another process holds it or the node cannot be opened.
[[nodiscard]] ZEF_DeviceLock ZEF_DeviceLock_onNode(const std::filesystem::path& node,
                                                   ZEF_DeviceLockRefusal* why);
// Locks the drive whose root this is: its lock file, then its root folder.
[[nodiscard]] ZEF_DeviceLock ZEF_DeviceLock_onDrive(const std::filesystem::path& root,
                                                    ZEF_DeviceLockRefusal* why);

// The folder of the lock files: $XDG_RUNTIME_DIR/tarnlo when the runtime
// folder is set and the subfolder is ours alone, else the program's private
// temporary folder (on Windows always that one). Empty when neither can be had.
std::filesystem::path ZEF_DeviceLock_folder();
// The lock file of a drive: "drive-" and the drive root's absolute path
// (UTF-8; on Windows in lower case, where case names no other drive) with
// every byte outside [A-Za-z0-9.-] written as _XX, ".lock"; a name that
// would be too long is the path's SHA-256 instead.
std::filesystem::path ZEF_DeviceLock_driveFile(const std::filesystem::path& root);
