#include "platform/sim/disk_sim_log.h"

#include <cerrno>
#include <cstring>

std::unique_ptr<ZEF_SimDiskLog> ZEF_SimDiskLog::open(const std::string& path, std::string* error) {
  std::FILE* file = std::fopen(path.c_str(), "ae");
  if (!file) {
    if (error) *error = "cannot open log " + path + ": " + std::strerror(errno);
    return nullptr;
  }
  return std::unique_ptr<ZEF_SimDiskLog>(new ZEF_SimDiskLog(file));
}

ZEF_SimDiskLog::~ZEF_SimDiskLog() { std::fclose(file_); }

void ZEF_SimDiskLog::record(const ZEF_SimDiskLogEntry& e) {
  // The command names are fixed words: nothing in them needs escaping.
  const std::string text = "{\"cmd\": \"" + std::string(e.cmd) +
                           "\", \"address\": " + std::to_string(e.address) +
                           ", \"length\": " + std::to_string(e.length) +
                           ", \"xorOk\": " + (e.xorOk ? "true" : "false") + "}\n";
  std::fwrite(text.data(), 1, text.size(), file_);
  std::fflush(file_);
}
