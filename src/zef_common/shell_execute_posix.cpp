#include "zef_common/shell_execute.h"

#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <system_error>
#include <thread>

#include "zef_common/log.h"

extern char** environ;

namespace {

void logAs(const char* text) {
  ZEF_Log_print("zef_platform", __LINE__, "ZEF_Window_shellExecuteExOpen", "%s", text);
}

}  // namespace

int ZEF_Window_shellExecuteExOpen(const std::filesystem::path& program) {
  std::error_code error;
  // Made absolute first: the start changes into the program's folder.
  std::filesystem::path absolute = std::filesystem::absolute(program, error);
  if (error || program.empty()) {
    logAs("所要执行的文件没有找到\n");
    return 0;
  }
  std::string path = absolute.string();
  std::string folder = absolute.parent_path().string();

  posix_spawn_file_actions_t actions;
  if (posix_spawn_file_actions_init(&actions) != 0) return 0;
  int result = posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
  pid_t pid = -1;
  char* argv[] = {path.data(), nullptr};
  if (result == 0) result = posix_spawn(&pid, path.c_str(), &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);

  if (result == ENOENT || result == ENOTDIR) {
    logAs("所要执行的文件没有找到\n");
    return 0;
  }
  if (result == EACCES || result == EPERM) {
    logAs("提升权限被用户拒绝\n");
    return 0;
  }
  if (result != 0) {
    ZEF_LOG("cannot start %s: %s", path.c_str(), std::strerror(result));
    return 0;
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
  return 1;
}
