// A small tmpfs mounted on a fresh folder for the test's lifetime: a disk
// that fills up after a few MiB. Mounting needs root (CAP_SYS_ADMIN); where
// it fails, mounted() is false and the test skips.
#pragma once

#include <sys/mount.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/temp_dir.h"

namespace testsupport {

class SmallTmpfs {
 public:
  explicit SmallTmpfs(unsigned mebibytes = 4) {
    const std::string options = "size=" + std::to_string(mebibytes) + "m,mode=0700";
    mounted_ = !dir_.path().empty() && ::mount("tmpfs", dir_.path().c_str(), "tmpfs",
                                               MS_NOSUID | MS_NODEV, options.c_str()) == 0;
  }
  ~SmallTmpfs() {
    if (mounted_) ::umount2(dir_.path().c_str(), MNT_DETACH);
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
