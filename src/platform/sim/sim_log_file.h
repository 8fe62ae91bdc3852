// The file behind a simulator's command log: opened for appending (so runs
// add up), one JSON line per command, each flushed at once so that a reader
// sees it while the device runs.
#pragma once

#include <cstdio>
#include <memory>
#include <string>
#include <string_view>

class ZEF_SimLogFile {
 public:
  // Null, with a reason in *error, when the file cannot be opened for appending.
  static std::unique_ptr<ZEF_SimLogFile> open(const std::string& path, std::string* error);
  ~ZEF_SimLogFile();
  ZEF_SimLogFile(const ZEF_SimLogFile&) = delete;
  ZEF_SimLogFile& operator=(const ZEF_SimLogFile&) = delete;

  // `line` ends with its newline.
  void write(std::string_view line);

 private:
  explicit ZEF_SimLogFile(std::FILE* file) : file_(file) {}
  std::FILE* file_;
};
