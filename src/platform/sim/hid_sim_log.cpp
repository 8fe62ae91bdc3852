#include "platform/sim/hid_sim_log.h"

#include <cerrno>
#include <cstring>
#include <nlohmann/json.hpp>

#include "machine/hid/hid_frame.h"

std::unique_ptr<ZEF_SimHidLog> ZEF_SimHidLog::open(const std::string& path, std::string* error) {
  std::FILE* file = std::fopen(path.c_str(), "ae");
  if (!file) {
    if (error) *error = "cannot open log " + path + ": " + std::strerror(errno);
    return nullptr;
  }
  return std::unique_ptr<ZEF_SimHidLog>(new ZEF_SimHidLog(file));
}

ZEF_SimHidLog::~ZEF_SimHidLog() { std::fclose(file_); }

void ZEF_SimHidLog::record(const ZEF_SimHidLogEntry& e) {
  nlohmann::ordered_json line;
  line["cmd"] = e.cmd;
  line["code"] = e.code;
  line["address"] = e.address;
  line["length"] = e.length;
  line["plainLength"] = e.plainLength;
  line["option"] = e.option;
  line["checksum"] = e.checksum;
  line["status"] = e.status;
  const std::string text = line.dump() + "\n";
  std::fwrite(text.data(), 1, text.size(), file_);
  std::fflush(file_);
}

std::string_view ZEF_SimHid_commandName(std::uint8_t code) {
  switch (code) {
    case ZEF_HID_ERASE:
      return "erase";
    case ZEF_HID_READ_MEMORY:
      return "read";
    case ZEF_HID_WRITE_MEMORY:
      return "write";
    case ZEF_HID_COMPLETE:
      return "complete";
    case ZEF_HID_VERSION:
      return "version";
    case ZEF_HID_PING:
      return "ping";
    case ZEF_HID_REJECT:
      return "reject";
    case ZEF_HID_CAPACITY:
      return "capacity";
    default:
      return "unknown";
  }
}
