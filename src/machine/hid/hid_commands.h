// The commands of the HID protocol: erase, read and write device memory, and
// the control commands (complete, version, ping, reject, capacity). Each is
// one frame out, an optional data phase in 64-byte reports, and one
// acknowledgement in. Addresses and lengths are in bytes here and travel
// divided by the command's unit. A device that stops answering fails the
// command after at most one time limit, never later.
#pragma once

#include <cstdint>

#include "machine/hid/hid_device.h"

// Codes of the memory commands: 0 done; -1 address not a multiple of the
// unit, -2 length not a multiple of the unit (nothing sent); -3 the frame
// could not be sent; -4 a data report failed (no acknowledgement read);
// -5 the acknowledgement was missing or refused.
enum ZEF_HidResult : int {
  ZEF_HID_OK = 0,
  ZEF_HID_BAD_ADDRESS = -1,
  ZEF_HID_BAD_LENGTH = -2,
  ZEF_HID_SEND_FAILED = -3,
  ZEF_HID_DATA_FAILED = -4,
  ZEF_HID_ACK_FAILED = -5,
};

// Whole 4 KiB sectors. Erase reports a refused acknowledgement as -4.
[[nodiscard]] int ZEF_HidDevice_erase(ZEF_HidDevice* device, std::uint32_t address,
                                      std::uint32_t length);
[[nodiscard]] int ZEF_HidDevice_readMemory(ZEF_HidDevice* device, std::uint32_t address,
                                           std::uint8_t* destination, std::uint32_t length,
                                           std::uint8_t option);
// plainLength and checksum travel as C and D; the device descrambles the
// first plainLength bytes itself when it is not 0 (see hid_region.h).
[[nodiscard]] int ZEF_HidDevice_writeMemory(ZEF_HidDevice* device, std::uint32_t address,
                                            const std::uint8_t* data, std::uint32_t length,
                                            std::uint32_t plainLength, std::uint8_t option,
                                            std::uint32_t checksum);

// 1 when the command was sent and acknowledged, else 0.
[[nodiscard]] int ZEF_HidDevice_complete(ZEF_HidDevice* device);
[[nodiscard]] int ZEF_HidDevice_ping(ZEF_HidDevice* device);
[[nodiscard]] int ZEF_HidDevice_reject(ZEF_HidDevice* device);
// The acknowledged value (firmware version; memory capacity in bytes), or 0.
[[nodiscard]] std::uint32_t ZEF_HidDevice_version(ZEF_HidDevice* device);
[[nodiscard]] std::uint32_t ZEF_HidDevice_capacity(ZEF_HidDevice* device);
