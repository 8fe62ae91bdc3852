// The options of a simulated HID device, written as
// "sim-hid:IMAGE[,create][,capacity=N][,firmware=N][,log=FILE][,pace=usb-fs]
//  [,unplug-after=N][,replug-after=MS][,stall-after=N][,corrupt-ack=N]
//  [,corrupt-write=N]" on the command line.
// IMAGE is the raw flash file; the other options shape the device and its
// faults (see hid_sim_device.h).
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "zef_common/result.h"

inline constexpr std::string_view kSimHidPrefix = "sim-hid:";
inline constexpr std::uint32_t kSimHidDefaultCapacity = 8u * 1024 * 1024;
inline constexpr std::uint32_t kSimHidDefaultFirmware = 1046;

struct ZEF_SimHidOptions {
  std::string image;  // empty: the flash lives in memory only
  // A missing image may be made whatever its name (the device texts
  // otherwise make only a name ending in ".img", so a typo is not a device).
  bool create = false;
  // Size of a new image; an existing image keeps its own size.
  std::uint32_t capacity = kSimHidDefaultCapacity;
  std::uint32_t firmware = kSimHidDefaultFirmware;
  std::string logPath;     // empty: no command log
  bool paceUsbFs = false;  // one report per millisecond each way
  // Counted in reports from the host; the device takes that many, then
  // vanishes (unplug) or falls silent (stall).
  std::optional<std::uint64_t> unplugAfter;
  // Milliseconds after an unplug the device is back, as if plugged in again
  // (its unplug-after then spent).
  std::optional<std::uint64_t> replugAfterMs;
  std::optional<std::uint64_t> stallAfter;
  // 1-based number of the acknowledgement whose checksum is spoiled.
  std::optional<std::uint64_t> corruptAck;
  // 1-based number of the memory write whose data the flash does not keep
  // as sent (one byte in its middle comes out flipped), though the write is
  // acknowledged as done: a part that no longer holds what it is given.
  std::optional<std::uint64_t> corruptWrite;
};

// 1 when the text names a simulated HID device.
[[nodiscard]] int ZEF_SimHid_isSpec(std::string_view text);
// The options, or why the text is not a valid device text.
[[nodiscard]] ZEF_Result<ZEF_SimHidOptions> ZEF_SimHid_parseOptions(std::string_view text);
// Every option name the text takes; one that is not here is refused, so the
// help's list can be held against it.
std::span<const std::string_view> ZEF_SimHid_optionNames();
