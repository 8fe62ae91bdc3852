#include "zef_common/os_file.h"

#include <utility>

ZEF_OsFile::ZEF_OsFile(ZEF_OsFile&& other) noexcept
    : handle_(std::exchange(other.handle_, kClosed)) {}

ZEF_OsFile& ZEF_OsFile::operator=(ZEF_OsFile&& other) noexcept {
  if (this != &other) {
    close();
    handle_ = std::exchange(other.handle_, kClosed);
  }
  return *this;
}
