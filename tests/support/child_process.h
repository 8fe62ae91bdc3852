// Runs a program as a child process, with no shell in between, and gives
// back its exit code and what it wrote to standard output and standard error
// (captured in files of a folder the test owns).
#pragma once

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/temp_dir.h"

extern char** environ;

namespace testsupport {

struct ChildRun {
  int exitCode = -1;  // -1: not started, or ended by a signal
  std::string out;
  std::string err;
};

struct ChildOptions {
  std::vector<std::string> env;    // "NAME=value", ahead of the inherited ones
  std::vector<std::string> unset;  // inherited entries left out, by name
  std::string input;               // standard input from this file; empty: inherited
  bool searchPath = false;         // look the program up on PATH
};

// A child that was started and is not yet waited for; its output goes to
// the two files.
struct StartedChild {
  pid_t pid = -1;  // -1: it could not be started
  std::filesystem::path outPath;
  std::filesystem::path errPath;
};

// args[0] is the program. Two children running at once in one folder need
// different `tags`: their output files are stdout<tag>.txt and stderr<tag>.txt.
inline StartedChild startChild(const std::filesystem::path& folder, std::vector<std::string> args,
                               const ChildOptions& options = {}, const std::string& tag = {}) {
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);

  std::vector<std::string> environment = options.env;
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string entry = *e;
    bool left = false;
    for (const std::string& name : options.unset) left = left || entry.rfind(name + "=", 0) == 0;
    if (!left) environment.push_back(entry);
  }
  std::vector<char*> envp;
  for (auto& e : environment) envp.push_back(e.data());
  envp.push_back(nullptr);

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

// Waits for a started child and collects what it wrote.
inline ChildRun waitChild(const StartedChild& child) {
  ChildRun run;
  if (child.pid <= 0) return run;
  int status = 0;
  waitpid(child.pid, &status, 0);
  run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  run.out = slurp(child.outPath);
  run.err = slurp(child.errPath);
  return run;
}

inline ChildRun runChild(const std::filesystem::path& folder, std::vector<std::string> args,
                         const ChildOptions& options = {}) {
  return waitChild(startChild(folder, std::move(args), options));
}

}  // namespace testsupport
