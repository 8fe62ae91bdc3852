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

// args[0] is the program.
inline ChildRun runChild(const std::filesystem::path& folder, std::vector<std::string> args,
                         const ChildOptions& options = {}) {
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

  const std::filesystem::path outPath = folder / "stdout.txt", errPath = folder / "stderr.txt";
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (!options.input.empty())
    posix_spawn_file_actions_addopen(&actions, 0, options.input.c_str(), O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                   0644);
  posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                   0644);
  ChildRun run;
  pid_t pid = 0;
  const int rc = options.searchPath
                     ? posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), envp.data())
                     : posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) return run;
  int status = 0;
  waitpid(pid, &status, 0);
  run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  run.out = slurp(outPath);
  run.err = slurp(errPath);
  return run;
}

}  // namespace testsupport
