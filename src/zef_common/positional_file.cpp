/*
 * Moving leaves -1 in the source, so a handle has one owner to close it.
 */
#include "zef_common/positional_file.h"

#include <utility>

ZEF_PositionalFile::ZEF_PositionalFile(ZEF_PositionalFile&& other) noexcept
    : handle_(std::exchange(other.handle_, -1)) {}

ZEF_PositionalFile& ZEF_PositionalFile::operator=(ZEF_PositionalFile&& other) noexcept {
  if (this != &other) {
    // Overwriting handle_ first would leak the file already held.
    close();
    handle_ = std::exchange(other.handle_, -1);
  }
  return *this;
}

ZEF_PositionalFile::~ZEF_PositionalFile() { close(); }
