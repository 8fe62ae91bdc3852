#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <system_error>

#include "zef_common/dir.h"
#include "zef_common/path.h"
#include "zef_common/path_system.h"

std::filesystem::path ZEF_Path_exeFolder() {
  std::error_code error;
  std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error) return {};
  return exe.parent_path();
}

long ZEF_System_processId() { return static_cast<long>(::getpid()); }

std::filesystem::path ZEF_System_tmpdir() {
  const char* tmpdir = std::getenv("TMPDIR");
  if (tmpdir == nullptr || *tmpdir == '\0') return {};
  return tmpdir;
}

std::filesystem::path ZEF_System_tempBase() { return "/tmp"; }

std::filesystem::path ZEF_System_privateTempName() {
  return "tarnlo-" + std::to_string(::geteuid());
}

// A folder only this user can enter: a real directory (not a link), owned by
// us, with no access for the group or others.
bool ZEF_System_isPrivateFolder(const std::filesystem::path& folder) {
  struct stat st {};
  if (::lstat(folder.c_str(), &st) != 0) return false;
  if (!S_ISDIR(st.st_mode) || st.st_uid != ::geteuid()) return false;
  if ((st.st_mode & 077) != 0 && ::chmod(folder.c_str(), 0700) != 0) return false;
  return true;
}

std::filesystem::path ZEF_System_makeUniqueFolder(const std::filesystem::path& base,
                                                  std::string_view prefix) {
  std::string pattern = (base / (std::string(prefix) + "XXXXXX")).string();
  if (::mkdtemp(pattern.data()) == nullptr) return {};
  return pattern;
}

// A lock on the mark: the kernel drops it however the process ends, whatever the process ids
// say. Made under another name and locked before it takes its own.
ZEF_OsFile ZEF_System_markAlive(const std::filesystem::path& folder) {
  const std::filesystem::path fresh = folder / ".alive-new";
  const int fd = ::open(fresh.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return {};
  ZEF_OsFile mark(fd);
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0 ||
      ::rename(fresh.c_str(), (folder / ".alive").c_str()) != 0) {
    return {};
  }
  return mark;
}

void ZEF_System_removeIfLeftover(const std::filesystem::path& folder) {
  struct stat st {};
  if (::lstat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid()) {
    return;
  }
  const int fd = ::open((folder / ".alive").c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return;
  ZEF_OsFile mark(fd);
  // Held while the folder goes, so that no other run takes it for a leftover of its own.
  if (::flock(fd, LOCK_EX | LOCK_NB) == 0) ZEF_Dir_deleteTree(folder);
}
