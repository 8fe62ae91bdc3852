#include "platform/sim/hid_sim_options.h"

#include <algorithm>
#include <charconv>
#include <iterator>
#include <limits>

#include "platform/sim/sim_option_text.h"

namespace {

constexpr std::string_view kOptionNames[] = {
    "create",       "capacity",     "firmware",    "log",         "pace",
    "unplug-after", "replug-after", "stall-after", "corrupt-ack", "corrupt-write"};

// Decimal, or hexadecimal after "0x".
std::optional<std::uint64_t> parseNumber(std::string_view text) {
  int base = 10;
  // A bare "0x" is too short for this branch, stays decimal and is refused below because the x is
  // left over. "0x10" gives 16, while "010" gives 10.
  if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    text.remove_prefix(2);
    base = 16;
  }
  if (text.empty()) return std::nullopt;
  std::uint64_t value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value, base);
  // The whole text must be used up, so "12k" is refused, as are a minus sign and values beyond 64
  // bits.
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

ZEF_Result<void> parseOne(std::string_view key, std::string_view value, ZEF_SimHidOptions& out) {
  if (std::find(std::begin(kOptionNames), std::end(kOptionNames), key) == std::end(kOptionNames))
    return ZEF_Failure{"unknown option " + std::string(key)};
  constexpr std::uint64_t k32 = std::numeric_limits<std::uint32_t>::max();
  if (key == "log") {
    if (value.empty()) return ZEF_Failure{"log needs a file name"};
    out.logPath = value;
    return {};
  }
  if (key == "create") {
    if (!value.empty()) return ZEF_Failure{"create takes no value (sim-hid:IMAGE,create)"};
    out.create = true;
    return {};
  }
  if (key == "pace") {
    if (value != "usb-fs") return ZEF_Failure{"pace must be usb-fs"};
    out.paceUsbFs = true;
    return {};
  }
  const std::optional<std::uint64_t> n = parseNumber(value);
  if (!n) return ZEF_Failure{std::string(key) + " needs a number"};
  if (key == "capacity") {
    // The capacity command answers in 32 bits.
    if (*n == 0 || *n > k32) return ZEF_Failure{"capacity must be 1 to 4294967295 bytes"};
    out.capacity = static_cast<std::uint32_t>(*n);
  } else if (key == "firmware") {
    if (*n > k32) return ZEF_Failure{"firmware must fit 32 bits"};
    out.firmware = static_cast<std::uint32_t>(*n);
  } else if (key == "unplug-after") {
    out.unplugAfter = *n;
  } else if (key == "replug-after") {
    out.replugAfterMs = *n;
  } else if (key == "stall-after") {
    out.stallAfter = *n;
  } else if (key == "corrupt-ack") {
    if (*n == 0) return ZEF_Failure{"corrupt-ack counts from 1"};
    out.corruptAck = *n;
  } else if (key == "corrupt-write") {
    if (*n == 0) return ZEF_Failure{"corrupt-write counts from 1"};
    out.corruptWrite = *n;
  } else {
    return ZEF_Failure{"unknown option " + std::string(key)};
  }
  return {};
}

}  // namespace

std::span<const std::string_view> ZEF_SimHid_optionNames() { return kOptionNames; }

int ZEF_SimHid_isSpec(std::string_view text) { return text.starts_with(kSimHidPrefix) ? 1 : 0; }

ZEF_Result<ZEF_SimHidOptions> ZEF_SimHid_parseOptions(std::string_view text) {
  if (!ZEF_SimHid_isSpec(text)) {
    return ZEF_Failure{"a simulated HID device is written sim-hid:IMAGE[,option=value...]"};
  }
  text.remove_prefix(kSimHidPrefix.size());
  ZEF_SimHidOptions out;
  // Keys listed here may stand without '='; any other bare word is refused by the walker.
  static constexpr std::string_view kSwitches[] = {"create"};
  ZEF_Result<std::string> image = ZEF_SimOptions_parse(
      text, "sim-hid needs an image file",
      [&out](std::string_view key, std::string_view value) { return parseOne(key, value, out); },
      kSwitches);
  // Options taken before the failure are dropped with the local struct.
  if (!image) return ZEF_Failure{image.error()};
  out.image = std::move(*image);
  return out;
}
