// tarnlo-test-child: what the tests start as a second process, on every system alike. It
// stands in for the shell commands the process tests ran and for a second Tarnlo that holds a
// device lock or a run folder.
//
//   lock node|drive PATH    takes the lock, says "held" or "refused: TEXT", keeps it until its
//                           input ends
//   run-folder [crash]      makes its run folder with kpx/tmp.kpx in it, says where, waits for
//                           the end of its input, then ends normally (the folder goes) or at
//                           once without the exit handlers (as a crash leaves it)
//   partial PATH            says the name of PATH's partial file
//   print-both OUT ERR      OUT and a line end on standard output, then ERR on standard error
//   print-exit TEXT CODE    TEXT and a line end, then ends with CODE
//   print-args ARGS...      each argument followed by "|"
//   print-cwd               the current folder
//   print-lines N           N lines of nine digits
//   print-zeros N           N zero bytes
//   print-env NAME          the variable's value and a line end
//   (no arguments)          writes started.txt in the current folder: the current folder
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#if defined(_WIN32)
#include <fcntl.h>
#include <io.h>
#endif

#include "zef_common/device_lock.h"
#include "zef_common/entry/program_main.h"
#include "zef_common/env.h"
#include "zef_common/path.h"
#include "zef_common/path_text.h"

namespace {

void say(std::FILE* to, const std::string& text) {
  std::fwrite(text.data(), 1, text.size(), to);
  std::fflush(to);
}

void waitForEndOfInput() {
  for (std::string line; std::getline(std::cin, line);) {
  }
}

int lock(const std::string& kind, const std::string& path) {
  ZEF_DeviceLockRefusal why;
  const std::filesystem::path target = ZEF_Path_fromUtf8(path);
  ZEF_DeviceLock held =
      kind == "drive" ? ZEF_DeviceLock_onDrive(target, &why) : ZEF_DeviceLock_onNode(target, &why);
  say(stdout, held.held() ? "held\n" : "refused: " + why.text + "\n");
  waitForEndOfInput();
  return 0;
}

int runFolder(bool crash) {
  const std::filesystem::path folder = ZEF_Path_run();
  std::filesystem::create_directories(folder / "kpx");
  std::ofstream(folder / "kpx" / "tmp.kpx", std::ios::binary) << "theirs";
  say(stdout, ZEF_Path_toUtf8(folder) + "\n");
  waitForEndOfInput();
  if (crash) std::_Exit(0);
  return 0;
}

}  // namespace

int ZEF_Program_main(std::vector<std::string> args) {
#if defined(_WIN32)
  // Bytes as they are: no line end becomes CR LF on the way out.
  _setmode(_fileno(stdout), _O_BINARY);
  _setmode(_fileno(stderr), _O_BINARY);
#endif
  const std::string command = args.size() > 1 ? args[1] : "";
  const auto arg = [&](std::size_t i) { return i < args.size() ? args[i] : std::string(); };
  if (command.empty()) {
    std::ofstream(std::filesystem::current_path() / "started.txt", std::ios::binary)
        << ZEF_Path_toUtf8(std::filesystem::current_path()) << "\n";
    return 0;
  }
  if (command == "lock") return lock(arg(2), arg(3));
  if (command == "run-folder") return runFolder(arg(2) == "crash");
  if (command == "partial") {
    say(stdout, ZEF_Path_toUtf8(ZEF_Path_partialFor(ZEF_Path_fromUtf8(arg(2)))) + "\n");
    return 0;
  }
  if (command == "print-both") {
    say(stdout, arg(2) + "\n");
    say(stderr, arg(3) + "\n");
    return 0;
  }
  if (command == "print-exit") {
    say(stdout, arg(2) + "\n");
    return std::atoi(arg(3).c_str());
  }
  if (command == "print-args") {
    std::string text;
    for (std::size_t i = 2; i < args.size(); ++i) text += args[i] + "|";
    say(stdout, text);
    return 0;
  }
  if (command == "print-cwd") {
    say(stdout, ZEF_Path_toUtf8(std::filesystem::current_path()) + "\n");
    return 0;
  }
  if (command == "print-lines") {
    const int n = std::atoi(arg(2).c_str());
    for (int i = 0; i < n; ++i) {
      char line[16];
      std::snprintf(line, sizeof line, "%09d\n", i);
      say(stdout, line);
    }
    return 0;
  }
  if (command == "print-zeros") {
    const std::string zeros(static_cast<std::size_t>(std::atol(arg(2).c_str())), '\0');
    say(stdout, zeros);
    return 0;
  }
  if (command == "print-env") {
    say(stdout, ZEF_Env_get(arg(2)).value_or("(unset)") + "\n");
    return 0;
  }
  say(stderr, "tarnlo-test-child: unknown command " + command + "\n");
  return 2;
}
