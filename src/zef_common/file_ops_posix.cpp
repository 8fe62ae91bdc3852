#include <fcntl.h>
#include <unistd.h>

#include <system_error>

#include "zef_common/file_ops.h"

int ZEF_File_exists(const std::filesystem::path& path) {
  std::error_code error;
  if (std::filesystem::is_directory(path, error)) return 0;
  // O_NONBLOCK: a FIFO at the name does not hold up the open.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return 0;
  ::close(fd);
  return 1;
}

int ZEF_File_copy(const std::filesystem::path& source, const std::filesystem::path& target,
                  std::error_code* why) {
  std::error_code error;
  if (!std::filesystem::is_regular_file(source, error)) {
    if (!error) error = std::make_error_code(std::errc::invalid_argument);
  } else {
    std::filesystem::copy_file(source, target, std::filesystem::copy_options::overwrite_existing,
                               error);
  }
  if (why != nullptr) *why = error;
  return error ? 0 : 1;
}
