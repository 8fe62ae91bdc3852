#include "zef_common/path.h"

#include <cstdlib>
#include <system_error>

std::filesystem::path ZEF_Path_exeFolder() {
  std::error_code error;
  std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error) return {};
  return exe.parent_path();
}

std::filesystem::path ZEF_Path_temp(std::string_view name) {
  const char* tmpdir = std::getenv("TMPDIR");
  std::filesystem::path folder = (tmpdir && *tmpdir) ? tmpdir : "/tmp";
  if (name.empty()) return folder;
  return folder / name;
}
