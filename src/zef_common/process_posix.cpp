#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "zef_common/process.h"
#include "zef_common/process_system.h"

extern char** environ;

namespace {

constexpr int kPipeSize = 0x100000;
constexpr int kReadSize = 1024;

struct SpawnSetup {
  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attributes;
  bool actionsReady = false;
  bool attributesReady = false;
  ~SpawnSetup() {
    if (actionsReady) posix_spawn_file_actions_destroy(&actions);
    if (attributesReady) posix_spawnattr_destroy(&attributes);
  }
};

void closeFd(int& fd) {
  if (fd >= 0) ::close(fd);
  fd = -1;
}

}  // namespace

bool ZEF_Process_running(long pid) {
  if (pid <= 0) return false;
  // Signal 0 sends nothing; a process that is not ours to signal still runs.
  return ::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM;
}

int ZEF_Process_run(const std::filesystem::path& program, const std::vector<std::string>& args,
                    const std::filesystem::path& workingFolder, ZEF_Stream* output, int* exitCode,
                    const std::vector<std::string>& environment) {
  // Close-on-exec, so that programs started at the same time on other
  // threads do not hold the write end open.
  int ends[2];
  if (::pipe2(ends, O_CLOEXEC) != 0) return 0;
  int readEnd = ends[0];
  int writeEnd = ends[1];
  // A larger buffer only saves wake-ups; the system may refuse it.
  ::fcntl(writeEnd, F_SETPIPE_SZ, kPipeSize);

  // Made absolute first: the child changes into workingFolder before exec.
  std::error_code pathError;
  std::string programText = std::filesystem::absolute(program, pathError).string();
  std::vector<char*> argv;
  argv.push_back(programText.data());
  std::vector<std::string> argCopies(args);
  for (std::string& a : argCopies) argv.push_back(a.data());
  argv.push_back(nullptr);

  SpawnSetup setup;
  int error = posix_spawn_file_actions_init(&setup.actions);
  setup.actionsReady = error == 0;
  if (!error)
    error =
        posix_spawn_file_actions_addopen(&setup.actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  if (!error) error = posix_spawn_file_actions_adddup2(&setup.actions, writeEnd, STDOUT_FILENO);
  if (!error) error = posix_spawn_file_actions_adddup2(&setup.actions, writeEnd, STDERR_FILENO);
  if (!error && !workingFolder.empty()) {
    error = posix_spawn_file_actions_addchdir_np(&setup.actions, workingFolder.c_str());
  }
  if (!error) {
    error = posix_spawnattr_init(&setup.attributes);
    setup.attributesReady = error == 0;
  }
  if (!error) {
    // The child starts with default signal handling and no blocked signals,
    // whatever this process set up for itself (an ignored SIGPIPE, say).
    sigset_t empty;
    sigset_t defaults;
    sigemptyset(&empty);
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    posix_spawnattr_setsigmask(&setup.attributes, &empty);
    posix_spawnattr_setsigdefault(&setup.attributes, &defaults);
    error =
        posix_spawnattr_setflags(&setup.attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  }
  std::vector<std::string> envCopies;
  std::vector<char*> envp;
  if (!environment.empty()) {
    envCopies = ZEF_Process_environment(environment);
    for (std::string& entry : envCopies) envp.push_back(entry.data());
    envp.push_back(nullptr);
  }
  pid_t pid = -1;
  if (!error) {
    error = posix_spawn(&pid, programText.c_str(), &setup.actions, &setup.attributes, argv.data(),
                        envp.empty() ? environ : envp.data());
  }
  closeFd(writeEnd);
  if (error) {
    closeFd(readEnd);
    ZEF_Process_giveStartFailureNotice(error);
    return 0;
  }

  // Reads block until output comes or every writer has closed its end.
  char buffer[kReadSize];
  for (;;) {
    ssize_t n = ::read(readEnd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    if (output) ZEF_Stream_write(output, buffer, static_cast<std::int32_t>(n));
  }
  closeFd(readEnd);

  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (exitCode) {
    if (WIFEXITED(status)) {
      *exitCode = WEXITSTATUS(status);
    } else if (WIFSIGNALED(status)) {
      *exitCode = 128 + WTERMSIG(status);
    } else {
      *exitCode = -1;
    }
  }
  return 1;
}
