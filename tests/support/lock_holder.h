// Another process that holds a device lock: the test helper program takes
// the lock with the real code, says whether it got it, and keeps it until it
// is let go (or the test ends). Stands for a second Tarnlo in tests that need
// the holder's process id or a lock held outside the test's own process.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "support/child_process.h"
#include "zef_common/path_text.h"

namespace testsupport {

struct LockTarget {
  bool drive = false;
  std::filesystem::path path;
  std::vector<std::string> env;  // "NAME=value" for the holder alone
};

inline LockTarget nodeLock(const std::filesystem::path& node) { return {false, node, {}}; }
inline LockTarget driveLock(const std::filesystem::path& root, std::vector<std::string> env = {}) {
  return {true, root, std::move(env)};
}

class LockHolder {
 public:
  explicit LockHolder(const LockTarget& target)
      : child_({ZEF_Path_toUtf8(childProgram()), "lock", target.drive ? "drive" : "node",
                ZEF_Path_toUtf8(target.path)},
               target.env) {
    held_ = child_.readLine() == std::optional<std::string>("held");
  }
  LockHolder(const LockHolder&) = delete;
  LockHolder& operator=(const LockHolder&) = delete;

  bool held() const { return held_; }
  long pid() const { return child_.pid(); }
  // The child ends, and its lock with it.
  void letGo() { child_.wait(); }

 private:
  PipedChild child_;
  bool held_ = false;
};

}  // namespace testsupport
