// Runs a program as a child process, with no shell in between, and gives
// back its exit code and what it wrote to standard output and standard error
// (captured in files of a folder the test owns); or keeps one running with
// pipes to its standard input and output. The test helper program
// (childProgram(), tests/support/child) stands in for the shell commands and
// for a second process of the program's own code.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "support/temp_dir.h"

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
  // Look the program up on PATH. A Windows test under Wine runs such a program (python3,
  // openssl) on the host, through the host bridge (host_bridge.h), to its end.
  bool searchPath = false;
};

// A child that was started and is not yet waited for; its output goes to
// the two files.
struct StartedChild {
  long pid = -1;              // -1: it could not be started
  std::intptr_t process = 0;  // the process's handle where the system has one
  std::optional<int> ended;   // the exit code of one that ran to its end already
  std::filesystem::path outPath;
  std::filesystem::path errPath;
};

// args[0] is the program. Two children running at once in one folder need
// different `tags`: their output files are stdout<tag>.txt and stderr<tag>.txt.
StartedChild startChild(const std::filesystem::path& folder, std::vector<std::string> args,
                        const ChildOptions& options = {}, const std::string& tag = {});

// Waits for a started child and collects what it wrote. On Windows a line end a program wrote
// in text mode (CR LF) is given as Linux's (LF): the tests compare the same texts.
ChildRun waitChild(const StartedChild& child);

// Ends a started child at once (SIGKILL; TerminateProcess on Windows); waitChild still collects it.
void killChild(const StartedChild& child);

inline ChildRun runChild(const std::filesystem::path& folder, std::vector<std::string> args,
                         const ChildOptions& options = {}) {
  return waitChild(startChild(folder, std::move(args), options));
}

// A child whose standard input and output are pipes to this process (its standard error is
// this process's). It ends when it sees the end of its input: closeInput(), or the end of
// this object.
class PipedChild {
 public:
  PipedChild(std::vector<std::string> args, const std::vector<std::string>& env = {});
  ~PipedChild();
  PipedChild(const PipedChild&) = delete;
  PipedChild& operator=(const PipedChild&) = delete;

  bool started() const;
  long pid() const;
  // The next line it wrote, without its end; none at the end of its output.
  std::optional<std::string> readLine();
  void closeInput();
  // Closes its input and waits for its end: the exit code, or -1.
  int wait();

  struct System;

 private:
  // Up to `size` bytes of its output; 0 at its end or on an error.
  std::size_t readSome(char* buffer, std::size_t size);

  std::unique_ptr<System> system_;
  std::string buffered_;
};

// The test helper program, built with the tests.
std::filesystem::path childProgram();

}  // namespace testsupport
