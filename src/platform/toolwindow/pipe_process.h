// Child programs for the tool-window backend: one kept running with its standard input and
// output as pipes to this process (the window helper, spoken to a line at a time), and tools
// started and left running. Every wait here has a limit, so a child that hangs or dies turns into
// a failure of the call, never a hang of the caller.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct ZEF_ChildStart {
  std::filesystem::path program;  // a path, not looked up on PATH
  std::vector<std::string> args;  // after argv[0]
  std::filesystem::path folder;   // working folder; empty: the current one
  std::vector<std::string> env;   // "NAME=value", replacing inherited entries of that name
};

class ZEF_PipeProcess {
 public:
  // Null with the reason in `error` when it cannot be started. Standard error goes to /dev/null.
  static std::unique_ptr<ZEF_PipeProcess> start(const ZEF_ChildStart& start, std::string* error);
  // Closes its input, gives it a moment to end, then kills it; never leaves a zombie.
  ~ZEF_PipeProcess();
  ZEF_PipeProcess(const ZEF_PipeProcess&) = delete;
  ZEF_PipeProcess& operator=(const ZEF_PipeProcess&) = delete;

  // The line and a "\n"; false when the child no longer reads (no SIGPIPE reaches the caller).
  bool writeLine(std::string_view line);
  // The next line without its "\n"; none at the end of its output, after `limit`, or when the
  // line grows beyond 1 MiB.
  std::optional<std::string> readLine(std::chrono::milliseconds limit);
  // False once it has ended (its status is then collected).
  bool running();
  // Ends it now, for a child that is stuck or speaks nonsense.
  void kill();
  pid_t pid() const { return pid_; }

 private:
  ZEF_PipeProcess() = default;
  void reap(std::chrono::milliseconds grace);

  pid_t pid_ = -1;
  int input_ = -1;   // the child's standard input
  int output_ = -1;  // the child's standard output
  std::string pending_;
  bool ended_ = false;
};

// Starts a program that keeps running on its own: standard input and output on /dev/null, not
// waited for (a thread collects its status when it ends). False with the reason in `error`.
bool ZEF_Process_startDetached(const ZEF_ChildStart& start, std::string* error);
