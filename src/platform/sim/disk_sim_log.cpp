/*
 * Turns each entry into one line of JSON text and passes it to the log file, which does the
 * opening and writing.
 */
#include "platform/sim/disk_sim_log.h"

std::unique_ptr<ZEF_SimDiskLog> ZEF_SimDiskLog::open(const std::string& path, std::string* error) {
  std::unique_ptr<ZEF_SimLogFile> file = ZEF_SimLogFile::open(path, error);
  if (!file) return nullptr;
  // The constructor is private, so make_unique could not call it; new works here inside a member.
  return std::unique_ptr<ZEF_SimDiskLog>(new ZEF_SimDiskLog(std::move(file)));
}

void ZEF_SimDiskLog::record(const ZEF_SimDiskLogEntry& e) {
  // The command names are fixed words: nothing in them needs escaping.
  const std::string text = "{\"cmd\": \"" + std::string(e.cmd) +
                           "\", \"address\": " + std::to_string(e.address) +
                           ", \"length\": " + std::to_string(e.length) +
                           ", \"xorOk\": " + (e.xorOk ? "true" : "false") + "}\n";
  file_->write(text);
}
