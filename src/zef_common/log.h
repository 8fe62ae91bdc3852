// The log: one line per record on standard output,
// "[%8s][%5d][%20s][%s]: %s\n" (file, line, function, level, message).
// Writers and launchers log at INFO through ZEF_LOG, which supplies the call site.
#pragma once

#include <cstdio>
#include <functional>
#include <string_view>

#include "zef_common/printf_format.h"

enum ZEF_LogLevel {
  ZEF_LOG_VERBOSE = 1,
  ZEF_LOG_DEBUG = 2,
  ZEF_LOG_INFO = 3,
  ZEF_LOG_WARN = 4,
  ZEF_LOG_ERROR = 5,
  ZEF_LOG_CRITICAL = 6,
};

// Receives every record. The default prints the line on standard output.
using ZEF_LogSink = std::function<void(std::string_view file, int line, std::string_view function,
                                       ZEF_LogLevel level, std::string_view message)>;

const char* ZEF_Log_levelName(ZEF_LogLevel level);

// The default line format written to `out` (the default sink writes to stdout).
ZEF_LogSink ZEF_Log_lineSink(std::FILE* out);

// Replaces the sink (an empty function restores the default); returns the previous one.
ZEF_LogSink ZEF_Log_setSink(ZEF_LogSink sink);

// Formats printf-style (cut to 4095 characters, one trailing newline dropped)
// and hands one INFO record to the sink.
void ZEF_Log_print(const char* sourcePath, int line, const char* function, const char* format, ...)
    ZEF_PRINTF_FORMAT(4, 5);

#define ZEF_LOG(...) ZEF_Log_print(__FILE__, __LINE__, __func__, __VA_ARGS__)
