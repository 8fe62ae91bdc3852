#include "zef_common/file_ops.h"

#include <system_error>

namespace fs = std::filesystem;

int ZEF_File_delete(const fs::path& path) {
  std::error_code error;
  // symlink_status does not follow links, so a link to a folder passes this check and is itself
  // removed.
  if (fs::is_directory(fs::symlink_status(path, error))) return 0;
  return fs::remove(path, error) && !error ? 1 : 0;
}
