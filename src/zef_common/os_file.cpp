#include "zef_common/os_file.h"

#include <utility>

ZEF_OsFile::ZEF_OsFile(ZEF_OsFile&& other) noexcept
    : handle_(std::exchange(other.handle_, kClosed)),
      noRoom_(std::exchange(other.noRoom_, false)) {}

ZEF_OsFile& ZEF_OsFile::operator=(ZEF_OsFile&& other) noexcept {
  if (this != &other) {
    close();
    handle_ = std::exchange(other.handle_, kClosed);
    noRoom_ = std::exchange(other.noRoom_, false);
  }
  return *this;
}
