// The log's records while a test runs, taken from any thread; the earlier
// sink comes back when the capture ends.
#pragma once

#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "zef_common/log.h"

namespace testsupport {

struct LogRecord {
  std::string file;
  std::string function;
  std::string message;
};

class LogCapture {
 public:
  LogCapture() {
    previous_ = ZEF_Log_setSink([this](std::string_view file, int, std::string_view function,
                                       ZEF_LogLevel, std::string_view message) {
      std::lock_guard lock(mutex_);
      records_.push_back({std::string(file), std::string(function), std::string(message)});
    });
  }
  ~LogCapture() { ZEF_Log_setSink(previous_); }
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;

  std::vector<LogRecord> records() {
    std::lock_guard lock(mutex_);
    return records_;
  }
  // The message texts, in order.
  std::vector<std::string> lines() {
    std::lock_guard lock(mutex_);
    std::vector<std::string> out;
    for (const LogRecord& r : records_) out.push_back(r.message);
    return out;
  }

 private:
  ZEF_LogSink previous_;
  std::mutex mutex_;
  std::vector<LogRecord> records_;
};

}  // namespace testsupport
