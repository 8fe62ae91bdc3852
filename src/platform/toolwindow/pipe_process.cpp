/*
 * Starts child programs and exchanges text lines with them over two pipes. start creates the pipes
 * and spawns the child; writeLine feeds its standard input, and readLine collects its output in a
 * buffer until a full line is there. Shutdown closes the input first, grants a grace period, then
 * kills and collects the child. The ended flag is shared by these steps, so a collected process id
 * is not waited for or signalled again. A detached start uses the same spawn without pipes.
 */
#include "platform/toolwindow/pipe_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <thread>

#include "zef_common/process.h"

namespace {

// Bounds the buffered text: once more than this is held without a newline, readLine gives up
// instead of reading on.
constexpr std::size_t kMaxLine = 1024 * 1024;

// posix_spawn with the given descriptors as the child's 0, 1 and 2 (-1: /dev/null).
bool spawn(const ZEF_ChildStart& start, int in, int out, pid_t* pid, std::string* error) {
  std::string program = start.program.string();
  std::vector<std::string> args;
  args.push_back(program);
  args.insert(args.end(), start.args.begin(), start.args.end());
  std::vector<char*> argv;
  // These pointers refer into the strings of args, which must stay unchanged until posix_spawn has
  // returned; the same holds for env below.
  for (std::string& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  std::vector<std::string> env = ZEF_Process_environment(start.env);
  std::vector<char*> envp;
  for (std::string& entry : env) envp.push_back(entry.data());
  envp.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  if (posix_spawn_file_actions_init(&actions) != 0) {
    *error = "no memory";
    return false;
  }
  int result = 0;
  // Standard error is given no descriptor, so it goes to /dev/null.
  const int fds[3] = {in, out, -1};
  for (int target = 0; target < 3 && result == 0; ++target) {
    // The duplicate made by dup2 does not carry close-on-exec, so the child keeps 0, 1 and 2 while
    // the original pipe ends close when the program starts.
    result = fds[target] >= 0
                 ? posix_spawn_file_actions_adddup2(&actions, fds[target], target)
                 : posix_spawn_file_actions_addopen(&actions, target, "/dev/null",
                                                    target == 0 ? O_RDONLY : O_WRONLY, 0);
  }
  const std::string folder = start.folder.string();
  if (result == 0 && !folder.empty()) {
    result = posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
  }
  if (result == 0) {
    // posix_spawn returns its error number directly, which is why the message below uses result
    // and not errno.
    result = posix_spawn(pid, program.c_str(), &actions, nullptr, argv.data(), envp.data());
  }
  posix_spawn_file_actions_destroy(&actions);
  if (result != 0) {
    *error = "cannot start " + program + ": " + std::strerror(result);
    return false;
  }
  return true;
}

void closeFd(int* fd) {
  if (*fd >= 0) ::close(*fd);
  *fd = -1;
}

}  // namespace

std::unique_ptr<ZEF_PipeProcess> ZEF_PipeProcess::start(const ZEF_ChildStart& start,
                                                        std::string* error) {
  int toChild[2] = {-1, -1};
  int fromChild[2] = {-1, -1};
  if (::pipe2(toChild, O_CLOEXEC) != 0 || ::pipe2(fromChild, O_CLOEXEC) != 0) {
    *error = std::string("no pipe: ") + std::strerror(errno);
    // If only the second pipe failed, the first is closed here; ends that were not created are
    // still -1 and are skipped.
    for (int* fd : {&toChild[0], &toChild[1], &fromChild[0], &fromChild[1]}) closeFd(fd);
    return nullptr;
  }
  std::unique_ptr<ZEF_PipeProcess> child(new ZEF_PipeProcess());
  const bool started = spawn(start, toChild[0], fromChild[1], &child->pid_, error);
  // The parent must drop its copies of the child's ends: while it held the write end, reading the
  // child's output would not reach an end after the child exits.
  closeFd(&toChild[0]);
  closeFd(&fromChild[1]);
  child->input_ = toChild[1];
  child->output_ = fromChild[0];
  if (!started) {
    // There is no process to wait for; the destructor then just closes the two pipe ends stored
    // above.
    child->ended_ = true;
    return nullptr;
  }
  return child;
}

ZEF_PipeProcess::~ZEF_PipeProcess() {
  // Closing the input tells a child that reads it that nothing more will come, so it can finish by
  // itself within the two seconds before it is killed.
  closeFd(&input_);
  reap(std::chrono::milliseconds(2000));
  closeFd(&output_);
}

void ZEF_PipeProcess::reap(std::chrono::milliseconds grace) {
  if (ended_ || pid_ <= 0) return;
  const auto deadline = std::chrono::steady_clock::now() + grace;
  while (running()) {
    if (std::chrono::steady_clock::now() >= deadline) {
      ::kill(pid_, SIGKILL);
      // The wait after SIGKILL collects the exit status, so no zombie process remains.
      while (::waitpid(pid_, nullptr, 0) < 0 && errno == EINTR) {
      }
      ended_ = true;
      return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

void ZEF_PipeProcess::kill() {
  closeFd(&input_);
  // With no grace, a child still running at the first check is killed at once.
  reap(std::chrono::milliseconds(0));
}

bool ZEF_PipeProcess::running() {
  if (ended_) return false;
  int status = 0;
  const pid_t done = ::waitpid(pid_, &status, WNOHANG);
  // ECHILD means there is no such child left to collect, so it counts as ended too.
  if (done == pid_ || (done < 0 && errno == ECHILD)) ended_ = true;
  return !ended_;
}

bool ZEF_PipeProcess::writeLine(std::string_view line) {
  if (input_ < 0) return false;
  std::string text(line);
  text.push_back('\n');
  // A child that has gone would raise SIGPIPE: it is held back for this thread and taken
  // away again, so the write just fails.
  sigset_t pipeSignal, previous;
  sigemptyset(&pipeSignal);
  sigaddset(&pipeSignal, SIGPIPE);
  pthread_sigmask(SIG_BLOCK, &pipeSignal, &previous);
  std::size_t done = 0;
  bool broken = false;
  while (done < text.size()) {
    // A pipe may take only part of the text, so the loop goes on from the bytes already written.
    const ssize_t wrote = ::write(input_, text.data() + done, text.size() - done);
    if (wrote < 0 && errno == EINTR) continue;
    if (wrote <= 0) {
      broken = errno == EPIPE;
      break;
    }
    done += static_cast<std::size_t>(wrote);
  }
  if (broken) {
    const timespec none{0, 0};
    sigset_t pending;
    sigpending(&pending);
    // The pending signal is removed before the old mask returns, since unblocking it would
    // otherwise deliver it and by default end this process. The zero timeout keeps this from
    // waiting.
    if (sigismember(&pending, SIGPIPE)) sigtimedwait(&pipeSignal, nullptr, &none);
  }
  pthread_sigmask(SIG_SETMASK, &previous, nullptr);
  return done == text.size();
}

std::optional<std::string> ZEF_PipeProcess::readLine(std::chrono::milliseconds limit) {
  // One deadline covers the whole call, so output arriving in small pieces does not extend the
  // limit.
  const auto deadline = std::chrono::steady_clock::now() + limit;
  for (;;) {
    // The buffer is searched before the pipe is touched. If one read brings "a\nb\n", this call
    // returns "a" and the next returns "b", even if the output has been closed by then.
    const std::size_t end = pending_.find('\n');
    if (end != std::string::npos) {
      std::string line = pending_.substr(0, end);
      pending_.erase(0, end + 1);
      return line;
    }
    if (output_ < 0 || pending_.size() > kMaxLine) return std::nullopt;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    // Less than a full millisecond rounds down to 0 and counts as expired; a limit of 0 therefore
    // returns only a line already buffered.
    if (left.count() <= 0) return std::nullopt;
    pollfd poll{output_, POLLIN, 0};
    const int ready = ::poll(&poll, 1, static_cast<int>(left.count()));
    if (ready < 0 && errno == EINTR) continue;
    // On a timeout, a partial line stays in the buffer and a later call can complete it.
    if (ready <= 0) return std::nullopt;
    char buffer[4096];
    const ssize_t got = ::read(output_, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) {
      closeFd(&output_);  // its end of output: nothing more will come
      return std::nullopt;
    }
    pending_.append(buffer, static_cast<std::size_t>(got));
  }
}

bool ZEF_Process_startDetached(const ZEF_ChildStart& start, std::string* error) {
  pid_t pid = -1;
  // Without pipes, all three standard streams of the child are /dev/null.
  if (!spawn(start, -1, -1, &pid, error)) return false;
  try {
    // The thread exists only to collect the exit status, so the caller need not wait and the ended
    // child does not linger as a zombie. It copies the pid because this function returns first.
    std::thread([pid] {
      while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
      }
    }).detach();
  } catch (...) {
    // Without a thread the status stays uncollected until this process ends; the tool runs.
  }
  return true;
}
