// Another process that holds a device lock: a forked child takes the lock
// with the real code, says whether it got it, and keeps it until it is let
// go (or the test ends). Stands for a second Tarnlo in tests that need the
// holder's process id or a lock held outside the test's own process.
#pragma once

#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <optional>

#include "zef_common/device_lock.h"

namespace testsupport {

class LockHolder {
 public:
  // `take` runs in the child; the lock it returns is held there.
  explicit LockHolder(const std::function<ZEF_DeviceLock()>& take) {
    int ready[2];
    int release[2];
    if (::pipe(ready) != 0 || ::pipe(release) != 0) return;
    pid_ = ::fork();
    if (pid_ == 0) {
      ::close(ready[0]);
      ::close(release[1]);
      ZEF_DeviceLock lock = take();
      const char answer = lock.held() ? 'y' : 'n';
      (void)!::write(ready[1], &answer, 1);
      char ignored = 0;
      (void)!::read(release[0], &ignored, 1);  // until the parent closes its end
      ::_exit(0);
    }
    ::close(ready[1]);
    ::close(release[0]);
    release_ = release[1];
    char answer = 0;
    held_ = ::read(ready[0], &answer, 1) == 1 && answer == 'y';
    ::close(ready[0]);
  }
  ~LockHolder() { letGo(); }
  LockHolder(const LockHolder&) = delete;
  LockHolder& operator=(const LockHolder&) = delete;

  bool held() const { return held_; }
  long pid() const { return static_cast<long>(pid_); }
  // The child ends, and its lock with it.
  void letGo() {
    if (pid_ <= 0) return;
    ::close(release_);
    int status = 0;
    ::waitpid(pid_, &status, 0);
    pid_ = -1;
  }

 private:
  pid_t pid_ = -1;
  int release_ = -1;
  bool held_ = false;
};

}  // namespace testsupport
