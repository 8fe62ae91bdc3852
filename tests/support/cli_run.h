// tarnlo-cli run as a child by the tests that build with TARNLO_CLI_PATH:
// plainly, with standard input /dev/null so that no prompt ever waits for a
// terminal, or on a pseudo-terminal through script(1) with typed input.
#pragma once

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/child_process.h"
#include "support/platform.h"
#include "support/temp_dir.h"

// In a namespace of their own, so that argument-dependent lookup on TempDir
// never sets these beside a test's own runCli.
namespace testsupport::cli {

// Its output files go to `dir`; options.input, when empty, becomes the null device.
inline ChildRun runCli(const TempDir& dir, std::vector<std::string> args,
                       ChildOptions options = {}) {
  args.insert(args.begin(), TARNLO_CLI_PATH);
  if (options.input.empty()) options.input = nullDevice();
  return runChild(dir.path(), std::move(args), options);
}

// A test of what tarnlo-cli does on a terminal (it types through script(1), which gives the
// program a pseudo-terminal): Windows has no such program to drive a console with.
#define TARNLO_SKIP_WITHOUT_TERMINAL()                                                          \
  do {                                                                                          \
    if (::testsupport::kWindows)                                                                \
      GTEST_SKIP() << "a terminal: script(1) drives one on Linux, Windows has no such program"; \
  } while (false)

// script(1) gives it a pty as standard input and output and types `input`.
inline ChildRun runCliOnTerminal(const TempDir& dir, const std::vector<std::string>& args,
                                 const std::string& input) {
  std::string command = TARNLO_CLI_PATH;
  for (const std::string& a : args) command += " '" + a + "'";
  std::ofstream(dir / "input.txt") << input;
  ChildOptions options;
  options.input = (dir / "input.txt").string();
  options.searchPath = true;
  return runChild(dir.path(), {"script", "-qec", command, "/dev/null"}, options);
}

}  // namespace testsupport::cli

namespace testsupport {

inline bool endsWith(const std::string& text, const std::string& tail) {
  return text.size() >= tail.size() &&
         text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

}  // namespace testsupport
