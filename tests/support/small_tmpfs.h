// A small tmpfs mounted on a fresh folder for the test's lifetime: a disk
// that fills up after a few MiB. Mounting needs root (CAP_SYS_ADMIN) on
// Linux; where it fails, and on Windows, mounted() is false and the test
// skips.
#pragma once

#if !defined(_WIN32)
#include <sys/mount.h>
#endif

#include <filesystem>
#include <string>
#include <vector>

#include "support/temp_dir.h"

namespace testsupport {

class SmallTmpfs {
 public:
  explicit SmallTmpfs(unsigned mebibytes = 4) {
#if !defined(_WIN32)
    const std::string options = "size=" + std::to_string(mebibytes) + "m,mode=0700";
    mounted_ = !dir_.path().empty() && ::mount("tmpfs", dir_.path().c_str(), "tmpfs",
                                               MS_NOSUID | MS_NODEV, options.c_str()) == 0;
#else
    (void)mebibytes;
#endif
  }
  ~SmallTmpfs() {
#if !defined(_WIN32)
    if (mounted_) ::umount2(dir_.path().c_str(), MNT_DETACH);
#endif
  }
  SmallTmpfs(const SmallTmpfs&) = delete;
  SmallTmpfs& operator=(const SmallTmpfs&) = delete;

  bool mounted() const { return mounted_; }
  const std::filesystem::path& path() const { return dir_.path(); }
  // What is in it, recursively; empty means nothing was left behind.
  std::vector<std::filesystem::path> contents() const {
    std::vector<std::filesystem::path> found;
    std::error_code ec;
    for (const auto& e : std::filesystem::recursive_directory_iterator(dir_.path(), ec))
      found.push_back(e.path());
    return found;
  }

 private:
  TempDir dir_;
  bool mounted_ = false;
};

}  // namespace testsupport
