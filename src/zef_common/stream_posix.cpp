#include <stdio.h>

#include "zef_common/stdio_system.h"

std::FILE* ZEF_Stdio_open(const std::filesystem::path& path, const char* mode) {
  return std::fopen(path.c_str(), mode);
}

std::int64_t ZEF_Stdio_tell(std::FILE* file) { return ::ftello(file); }

bool ZEF_Stdio_seek(std::FILE* file, std::int64_t offset, int whence) {
  return ::fseeko(file, static_cast<off_t>(offset), whence) == 0;
}
