#include "cli/output.h"

#include <cstdarg>
#include <mutex>

#include "zef_common/console.h"
#include "zef_common/log.h"

namespace zef::cli {

namespace {

struct State {
  bool quiet = false;
  std::FILE* logFile = nullptr;
  // Guards ender alone. The ender is called with this lock held and the mutex is not recursive, so
  // an ender must not call endProgressLine or setProgressLineEnder.
  std::mutex lineMutex;
  std::function<void()> ender;
};

// Built on first use, which C++ makes safe even when two threads get here together.
State& state() {
  static State s;
  return s;
}

void vprint(std::FILE* out, const char* format, std::va_list args) {
  endProgressLine();
  std::vfprintf(out, format, args);
  // Without the flush, piped text could sit in the buffer and come out after later stderr lines.
  std::fflush(out);
}

}  // namespace

std::string configureOutput(const CommonSettings& settings) {
  State& s = state();
  s.quiet = settings.quiet;
  if (!settings.logFile.empty()) {
    // Append mode keeps earlier runs' lines. The file stays open because the sink below writes to
    // it; on failure the log sink is left as it was.
    s.logFile = std::fopen(settings.logFile.c_str(), "a");
    if (s.logFile == nullptr) return "cannot open the log file " + settings.logFile;
  }
  ZEF_LogSink toStderr;
  if (settings.verbose) {
    toStderr = [line = ZEF_Log_lineSink(stderr)](std::string_view file, int number,
                                                 std::string_view function, ZEF_LogLevel level,
                                                 std::string_view message) {
      endProgressLine();
      line(file, number, function, level, message);
    };
  }
  ZEF_LogSink toFile;
  if (s.logFile != nullptr) toFile = ZEF_Log_lineSink(s.logFile);
  // Without -v and --log-file the lines go nowhere (the default would be stdout).
  ZEF_Log_setSink([toStderr, toFile](std::string_view file, int number, std::string_view function,
                                     ZEF_LogLevel level, std::string_view message) {
    // An empty std::function throws when called, so each target is tested first.
    if (toStderr) toStderr(file, number, function, level, message);
    if (toFile) toFile(file, number, function, level, message);
  });
  return {};
}

bool quiet() { return state().quiet; }

void printResult(const char* format, ...) {
  std::va_list args;
  va_start(args, format);
  vprint(stdout, format, args);
  va_end(args);
}

void printNote(const char* format, ...) {
  if (quiet()) return;
  std::va_list args;
  va_start(args, format);
  vprint(stderr, format, args);
  va_end(args);
}

void printReason(std::string_view command, const std::string& text) {
  endProgressLine();
  if (command.empty()) {
    std::fprintf(stderr, "tarnlo-cli: %s\n", text.c_str());
  } else {
    // A string_view need not end in a null byte, so the length goes along as the precision.
    std::fprintf(stderr, "tarnlo-cli %.*s: %s\n", static_cast<int>(command.size()), command.data(),
                 text.c_str());
  }
  std::fflush(stderr);
}

void printUsageHint(std::string_view command) {
  if (command.empty()) {
    std::fprintf(stderr, "Try 'tarnlo-cli --help'.\n");
  } else {
    std::fprintf(stderr, "Try 'tarnlo-cli %.*s --help'.\n", static_cast<int>(command.size()),
                 command.data());
  }
}

std::FILE* progressStream() { return quiet() ? nullptr : stderr; }

bool progressIsTerminal() { return ZEF_Console_isTerminal(ZEF_StandardStream::error); }

void setProgressLineEnder(std::function<void()> ender) {
  State& s = state();
  std::lock_guard lock(s.lineMutex);
  // An empty function unregisters the line, since endProgressLine tests it before the call.
  s.ender = std::move(ender);
}

void endProgressLine() {
  State& s = state();
  std::lock_guard lock(s.lineMutex);
  if (s.ender) s.ender();
}

}  // namespace zef::cli
