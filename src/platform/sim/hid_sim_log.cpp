/*
 * Turns command records into JSON lines and hands them to the log file object, which does the
 * appending and flushing. A separate lookup supplies the fixed command words.
 */
#include "platform/sim/hid_sim_log.h"

#include "machine/hid/hid_frame.h"

std::unique_ptr<ZEF_SimHidLog> ZEF_SimHidLog::open(const std::string& path, std::string* error) {
  std::unique_ptr<ZEF_SimLogFile> file = ZEF_SimLogFile::open(path, error);
  if (!file) return nullptr;
  // The constructor is private, so std::make_unique could not call it.
  return std::unique_ptr<ZEF_SimHidLog>(new ZEF_SimHidLog(std::move(file)));
}

// The 8-bit code and option are promoted to int by std::to_string, so they appear as numbers such
// as 243 and not as characters.
void ZEF_SimHidLog::record(const ZEF_SimHidLogEntry& e) {
  // Written out by hand in the documented form (a blank after each colon and
  // comma); the command names are fixed words that need no escaping.
  const std::string text =
      "{\"cmd\": \"" + std::string(e.cmd) + "\", \"code\": " + std::to_string(e.code) +
      ", \"address\": " + std::to_string(e.address) + ", \"length\": " + std::to_string(e.length) +
      ", \"plainLength\": " + std::to_string(e.plainLength) +
      ", \"option\": " + std::to_string(e.option) +
      ", \"checksum\": " + std::to_string(e.checksum) +
      ", \"status\": " + std::to_string(e.status) + "}\n";
  file_->write(text);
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
    // Callers get a printable word for any byte, so an unrecognised command can still be logged.
    default:
      return "unknown";
  }
}
