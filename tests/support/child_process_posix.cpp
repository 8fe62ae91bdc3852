/*
 * Starts the tests' child processes with posix_spawn and collects their ends with waitpid.
 * startChild sends the output to two files, which waitChild reads once the child has ended;
 * PipedChild keeps a pipe to the child's input and one from its output instead. Both build their
 * argument and environment lists with the same helpers. A started child has to be waited for once,
 * since that is what releases its process entry.
 */
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

#include "support/child_process.h"

extern char** environ;

namespace testsupport {

namespace {

std::vector<std::string> environmentOf(const std::vector<std::string>& env,
                                       const std::vector<std::string>& unset) {
  // The given entries come first because getenv takes the first match, so they win over an
  // inherited entry of the same name.
  std::vector<std::string> environment = env;
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string entry = *e;
    bool left = false;
    // The "=" keeps the match to whole names: leaving out HOME does not drop HOMEDIR.
    for (const std::string& name : unset) left = left || entry.rfind(name + "=", 0) == 0;
    if (!left) environment.push_back(entry);
  }
  return environment;
}

// The pointers lead into `texts`, which must stay alive and unchanged until the spawn; the null at
// the end closes the list as exec expects.
std::vector<char*> pointersTo(std::vector<std::string>& texts) {
  std::vector<char*> pointers;
  for (auto& t : texts) pointers.push_back(t.data());
  pointers.push_back(nullptr);
  return pointers;
}

int exitCodeOf(pid_t pid) {
  int status = 0;
  // A signal can interrupt the wait, which is then simply taken up again.
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace

StartedChild startChild(const std::filesystem::path& folder, std::vector<std::string> args,
                        const ChildOptions& options, const std::string& tag) {
  std::vector<char*> argv = pointersTo(args);
  std::vector<std::string> environment = environmentOf(options.env, options.unset);
  std::vector<char*> envp = pointersTo(environment);

  StartedChild child;
  child.outPath = folder / ("stdout" + tag + ".txt");
  child.errPath = folder / ("stderr" + tag + ".txt");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (!options.input.empty())
    posix_spawn_file_actions_addopen(&actions, 0, options.input.c_str(), O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, child.outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                   0644);
  posix_spawn_file_actions_addopen(&actions, 2, child.errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                   0644);
  pid_t pid = 0;
  const int rc = options.searchPath
                     ? posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), envp.data())
                     : posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  if (rc == 0) child.pid = pid;
  return child;
}

ChildRun waitChild(const StartedChild& child) {
  ChildRun run;
  // With no process to wait for, the result keeps its exit code of -1 and empty texts.
  if (child.pid <= 0) return run;
  run.exitCode = exitCodeOf(static_cast<pid_t>(child.pid));
  run.out = slurp(child.outPath);
  run.err = slurp(child.errPath);
  return run;
}

void killChild(const StartedChild& child) {
  // The check matters: kill with -1 would signal every process this user may signal.
  if (child.pid > 0) ::kill(static_cast<pid_t>(child.pid), SIGKILL);
}

struct PipedChild::System {
  pid_t pid = -1;
  bool waited = false;
  int input = -1;
  int output = -1;
};

PipedChild::PipedChild(std::vector<std::string> args, const std::vector<std::string>& env)
    : system_(std::make_unique<System>()) {
  int in[2];
  int out[2];
  // Close-on-exec keeps the pipe ends out of the children. A child that held the write end of its
  // own input would never see that input end. The copies made by dup2 below do not carry the flag,
  // so 0 and 1 stay open.
  if (::pipe2(in, O_CLOEXEC) != 0) return;
  if (::pipe2(out, O_CLOEXEC) != 0) {
    ::close(in[0]);
    ::close(in[1]);
    return;
  }
  std::vector<char*> argv = pointersTo(args);
  std::vector<std::string> environment = environmentOf(env, {});
  std::vector<char*> envp = pointersTo(environment);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, in[0], 0);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  pid_t pid = -1;
  const int rc = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  ::close(in[0]);
  ::close(out[1]);
  if (rc != 0) {
    ::close(in[1]);
    ::close(out[0]);
    return;
  }
  system_->pid = pid;
  system_->input = in[1];
  system_->output = out[0];
}

PipedChild::~PipedChild() {
  // Closes the input first, so a child that reads to its end can finish.
  wait();
  if (system_->output >= 0) ::close(system_->output);
}

bool PipedChild::started() const { return system_->pid > 0; }
long PipedChild::pid() const { return system_->pid; }

std::size_t PipedChild::readSome(char* buffer, std::size_t size) {
  for (;;) {
    const ssize_t n = system_->output >= 0 ? ::read(system_->output, buffer, size) : -1;
    if (n < 0 && errno == EINTR) continue;
    return n > 0 ? static_cast<std::size_t>(n) : 0;
  }
}

void PipedChild::closeInput() {
  if (system_->input >= 0) ::close(system_->input);
  // Forgets the number, so a second call cannot close a descriptor that has since been given to
  // something else.
  system_->input = -1;
}

int PipedChild::wait() {
  closeInput();
  // A process can be collected only once, so a later call, such as the destructor's, gives -1.
  if (system_->pid <= 0 || system_->waited) return -1;
  system_->waited = true;
  return exitCodeOf(system_->pid);
}

}  // namespace testsupport
