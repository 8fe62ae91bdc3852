#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <thread>

#include "zef_common/shell_execute_system.h"

extern char** environ;

// There is no elevation here: the program is started as it is.
ZEF_ShellStart ZEF_ShellExecute_start(const std::filesystem::path& absolute, std::string* detail) {
  std::string path = absolute.string();
  std::string folder = absolute.parent_path().string();

  posix_spawn_file_actions_t actions;
  if (posix_spawn_file_actions_init(&actions) != 0) {
    *detail = "no room to start it";
    return ZEF_ShellStart::failed;
  }
  int result = posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
  pid_t pid = -1;
  char* argv[] = {path.data(), nullptr};
  if (result == 0) result = posix_spawn(&pid, path.c_str(), &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);

  if (result == ENOENT || result == ENOTDIR) return ZEF_ShellStart::missing;
  if (result == EACCES || result == EPERM) return ZEF_ShellStart::refused;
  if (result != 0) {
    *detail = std::strerror(result);
    return ZEF_ShellStart::failed;
  }
  // Nobody waits for the tool; this collects its exit status so it does not
  // linger as a zombie.
  try {
    std::thread([pid] {
      while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
      }
    }).detach();
  } catch (...) {
  }
  return ZEF_ShellStart::started;
}
