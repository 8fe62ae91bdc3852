#include "zef_common/path.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <mutex>
#include <string>
#include <system_error>

std::filesystem::path ZEF_Path_exeFolder() {
  std::error_code error;
  std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error) return {};
  return exe.parent_path();
}

namespace {

// A folder only this user can enter: a real directory (not a link), owned by
// us, with no access for the group or others.
bool isPrivateFolder(const std::filesystem::path& folder) {
  struct stat st {};
  if (::lstat(folder.c_str(), &st) != 0) return false;
  if (!S_ISDIR(st.st_mode) || st.st_uid != ::geteuid()) return false;
  if ((st.st_mode & 077) != 0 && ::chmod(folder.c_str(), 0700) != 0) return false;
  return true;
}

}  // namespace

std::filesystem::path ZEF_Path_privateTemp(const std::filesystem::path& base) {
  const std::filesystem::path folder = base / ("tarnlo-" + std::to_string(::geteuid()));
  ::mkdir(folder.c_str(), 0700);
  if (isPrivateFolder(folder)) return folder;
  // Someone else holds the name: a fresh folder of our own for this run.
  std::string pattern = (folder.string() + "-XXXXXX");
  if (::mkdtemp(pattern.data())) return pattern;
  return {};
}

std::filesystem::path ZEF_Path_temp(std::string_view name) {
  const char* tmpdir = std::getenv("TMPDIR");
  std::filesystem::path folder;
  if (tmpdir && *tmpdir) {
    folder = tmpdir;
  } else {
    // The shared /tmp lets other users plant links at our fixed names, so
    // the program works in a folder of its own under it, made once a run.
    static std::once_flag once;
    static std::filesystem::path privateFolder;
    std::call_once(once, [] { privateFolder = ZEF_Path_privateTemp("/tmp"); });
    folder = privateFolder;
    if (folder.empty()) return {};
  }
  if (name.empty()) return folder;
  return folder / name;
}

bool ZEF_Path_sameRoot(const std::filesystem::path& a, const std::filesystem::path& b) {
  auto norm = [](const std::filesystem::path& p) {
    std::filesystem::path n = p.lexically_normal();
    if (!n.has_filename() && n.has_parent_path() && n != n.root_path()) n = n.parent_path();
    return n;
  };
  return !a.empty() && norm(a) == norm(b);
}
