#include <stdio.h>

#include "zef_common/stdio_system.h"

std::FILE* ZEF_Stdio_open(const std::filesystem::path& path, const char* mode) {
  wchar_t wide[4] = {};
  for (int i = 0; i < 3 && mode[i]; ++i) wide[i] = static_cast<wchar_t>(mode[i]);
  return ::_wfopen(path.c_str(), wide);
}

std::int64_t ZEF_Stdio_tell(std::FILE* file) { return ::_ftelli64(file); }

bool ZEF_Stdio_seek(std::FILE* file, std::int64_t offset, int whence) {
  return ::_fseeki64(file, offset, whence) == 0;
}
