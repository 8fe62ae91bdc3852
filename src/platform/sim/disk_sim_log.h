// The command log of a simulated disk device: one JSON object per block or
// command it took from "temp.bin" (or, in file mode, from "upbuf.dat"), on
// its own line, appended to a file, e.g.
// {"cmd": "block", "address": 122880, "length": 4096, "xorOk": true}
// "xorOk" says whether every check byte (and, for a block, its closing XOR
// and length; for apply and loader, the command guard) was right; a block
// that does not fit the memory is refused and logged with false.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "platform/sim/sim_log_file.h"

struct ZEF_SimDiskLogEntry {
  std::string_view cmd;  // block, apply, loader
  std::uint64_t address = 0;
  std::uint64_t length = 0;
  bool xorOk = false;
};

class ZEF_SimDiskLog {
 public:
  // Null, with a reason in *error, when the file cannot be opened for appending.
  static std::unique_ptr<ZEF_SimDiskLog> open(const std::string& path, std::string* error);
  ZEF_SimDiskLog(const ZEF_SimDiskLog&) = delete;
  ZEF_SimDiskLog& operator=(const ZEF_SimDiskLog&) = delete;

  // Each line is flushed at once, so a reader sees it while the device runs.
  void record(const ZEF_SimDiskLogEntry& entry);

 private:
  explicit ZEF_SimDiskLog(std::unique_ptr<ZEF_SimLogFile> file) : file_(std::move(file)) {}
  std::unique_ptr<ZEF_SimLogFile> file_;
};
