// The command log of a simulated HID device: one JSON object per command on
// its own line, appended to a file, so that tests and users can see exactly
// what the host asked for, e.g.
// {"cmd": "write", "code": 243, "address": 4096, "length": 256, "plainLength": 0,
//  "option": 0, "checksum": 65280, "status": 0}
// Addresses and lengths are in bytes.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "platform/sim/sim_log_file.h"

struct ZEF_SimHidLogEntry {
  std::string_view cmd;  // erase, read, write, complete, version, ping, reject, capacity, unknown
  std::uint8_t code = 0;
  std::uint64_t address = 0;
  std::uint64_t length = 0;
  std::uint32_t plainLength = 0;
  std::uint8_t option = 0;
  std::uint32_t checksum = 0;
  std::uint32_t status = 0;
};

class ZEF_SimHidLog {
 public:
  // Null, with a reason in *error, when the file cannot be opened for appending.
  static std::unique_ptr<ZEF_SimHidLog> open(const std::string& path, std::string* error);
  ZEF_SimHidLog(const ZEF_SimHidLog&) = delete;
  ZEF_SimHidLog& operator=(const ZEF_SimHidLog&) = delete;

  // Each line is flushed at once, so a reader sees it while the device runs.
  void record(const ZEF_SimHidLogEntry& entry);

 private:
  explicit ZEF_SimHidLog(std::unique_ptr<ZEF_SimLogFile> file) : file_(std::move(file)) {}
  std::unique_ptr<ZEF_SimLogFile> file_;
};

// The log's name of a command code ("unknown" for codes the device does not know).
std::string_view ZEF_SimHid_commandName(std::uint8_t code);
