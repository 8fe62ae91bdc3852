#include "platform/sim/hid_sim_options.h"

#include <charconv>
#include <limits>

#include "platform/sim/sim_option_text.h"

namespace {

// Decimal, or hexadecimal after "0x".
std::optional<std::uint64_t> parseNumber(std::string_view text) {
  int base = 10;
  if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    text.remove_prefix(2);
    base = 16;
  }
  if (text.empty()) return std::nullopt;
  std::uint64_t value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value, base);
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

constexpr auto fail = ZEF_SimOptions_fail;

bool parseOne(std::string_view key, std::string_view value, ZEF_SimHidOptions& out,
              std::string* error) {
  constexpr std::uint64_t k32 = std::numeric_limits<std::uint32_t>::max();
  if (key == "log") {
    if (value.empty()) return fail(error, "log needs a file name");
    out.logPath = value;
    return true;
  }
  if (key == "pace") {
    if (value != "usb-fs") return fail(error, "pace must be usb-fs");
    out.paceUsbFs = true;
    return true;
  }
  const std::optional<std::uint64_t> n = parseNumber(value);
  if (!n) return fail(error, std::string(key) + " needs a number");
  if (key == "capacity") {
    // The capacity command answers in 32 bits.
    if (*n == 0 || *n > k32) return fail(error, "capacity must be 1 to 4294967295 bytes");
    out.capacity = static_cast<std::uint32_t>(*n);
  } else if (key == "firmware") {
    if (*n > k32) return fail(error, "firmware must fit 32 bits");
    out.firmware = static_cast<std::uint32_t>(*n);
  } else if (key == "unplug-after") {
    out.unplugAfter = *n;
  } else if (key == "stall-after") {
    out.stallAfter = *n;
  } else if (key == "corrupt-ack") {
    if (*n == 0) return fail(error, "corrupt-ack counts from 1");
    out.corruptAck = *n;
  } else {
    return fail(error, "unknown option " + std::string(key));
  }
  return true;
}

}  // namespace

int ZEF_SimHid_isSpec(std::string_view text) { return text.starts_with(kSimHidPrefix) ? 1 : 0; }

std::optional<ZEF_SimHidOptions> ZEF_SimHid_parseOptions(std::string_view text,
                                                         std::string* error) {
  if (!ZEF_SimHid_isSpec(text)) {
    fail(error, "a simulated HID device is written sim-hid:IMAGE[,option=value...]");
    return std::nullopt;
  }
  text.remove_prefix(kSimHidPrefix.size());
  ZEF_SimHidOptions out;
  const auto take = [&](std::string_view key, std::string_view value) {
    return parseOne(key, value, out, error);
  };
  if (!ZEF_SimOptions_parse(text, &out.image, "sim-hid needs an image file", take, error))
    return std::nullopt;
  return out;
}
