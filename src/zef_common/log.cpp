/*
 * Formats a log record and passes it to one process-wide sink, which prints to standard output
 * until ZEF_Log_setSink replaces it. ZEF_Log_print builds the message in its own buffer, copies
 * the sink under a lock and calls the copy after releasing it. A sink may therefore log or replace
 * the sink itself without deadlock, but it can run on several threads at once and may still
 * receive a record just after being replaced.
 */
#include "zef_common/log.h"

#include <cstdarg>
#include <cstdio>
#include <mutex>
#include <string>
#include <utility>

namespace {

constexpr std::size_t kMessageBuffer = 4096;

// One formatted print per record, so lines from different threads never interleave.
void printLineTo(std::FILE* out, std::string_view file, int line, std::string_view function,
                 ZEF_LogLevel level, std::string_view message) {
  // A string_view need not end in a null byte, so its length goes along as the precision.
  std::fprintf(out, "[%8.*s][%5d][%20.*s][%s]: %.*s\n", static_cast<int>(file.size()), file.data(),
               line, static_cast<int>(function.size()), function.data(), ZEF_Log_levelName(level),
               static_cast<int>(message.size()), message.data());
  std::fflush(out);
}

void printLine(std::string_view file, int line, std::string_view function, ZEF_LogLevel level,
               std::string_view message) {
  printLineTo(stdout, file, line, function, level, message);
}

std::mutex& sinkLock() {
  static std::mutex lock;
  return lock;
}

// Built on first use, so logging works even during static initialisation. Hold sinkLock while
// using the reference.
ZEF_LogSink& currentSink() {
  static ZEF_LogSink sink = printLine;
  return sink;
}

std::string_view fileName(std::string_view path) {
  // Paths written on either kind of system end up here, so both separators count.
  const std::size_t cut = path.find_last_of("\\/");
  return cut == std::string_view::npos ? path : path.substr(cut + 1);
}

}  // namespace

const char* ZEF_Log_levelName(ZEF_LogLevel level) {
  switch (level) {
    case ZEF_LOG_VERBOSE:
      return "VERBOSE";
    case ZEF_LOG_DEBUG:
      return "DEBUG";
    case ZEF_LOG_INFO:
      return "INFO";
    case ZEF_LOG_WARN:
      return "WARN";
    case ZEF_LOG_ERROR:
      return "ERROR";
    case ZEF_LOG_CRITICAL:
      return "CRITICAL";
  }
  // Reached only for a value outside the enumerators.
  return "";
}

// The sink keeps the bare FILE pointer, so the stream must stay open as long as the sink is in
// use.
ZEF_LogSink ZEF_Log_lineSink(std::FILE* out) {
  if (!out) return printLine;
  return
      [out](std::string_view file, int line, std::string_view function, ZEF_LogLevel level,
            std::string_view message) { printLineTo(out, file, line, function, level, message); };
}

ZEF_LogSink ZEF_Log_setSink(ZEF_LogSink sink) {
  if (!sink) sink = printLine;
  std::lock_guard<std::mutex> guard(sinkLock());
  return std::exchange(currentSink(), std::move(sink));
}

void ZEF_Log_print(const char* sourcePath, int line, const char* function, const char* format,
                   ...) {
  if (!format) return;
  std::string message;
  try {
    message.resize(kMessageBuffer);
  } catch (...) {
    return;
  }
  va_list args;
  va_start(args, format);
  const int length = std::vsnprintf(message.data(), kMessageBuffer, format, args);
  va_end(args);
  if (length < 0) return;
  // vsnprintf returns the length the full text would have had: for 5000 characters the message is
  // cut to the 4095 actually written.
  message.resize(std::min<std::size_t>(static_cast<std::size_t>(length), kMessageBuffer - 1));
  if (!message.empty() && message.back() == '\n') {
    message.pop_back();
    // A "\r\n" ending is dropped whole.
    if (!message.empty() && message.back() == '\r') message.pop_back();
  }

  ZEF_LogSink sink;
  {
    std::lock_guard<std::mutex> guard(sinkLock());
    sink = currentSink();
  }
  try {
    sink(fileName(sourcePath ? sourcePath : ""), line, function ? function : "", ZEF_LOG_INFO,
         message);
  } catch (...) {
    // A sink that throws must not take the caller down with it.
  }
}
