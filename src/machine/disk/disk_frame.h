// The 512-byte command frames a command-mode disk device takes through the
// file "temp.bin" (disk_protocol.h holds the files): one command byte, up to 510 payload bytes
// (zero-padded), and a check byte that is the command XOR every payload byte given. A block of data
// goes out as a begin frame (address and length, big-endian), data frames, and an end frame
// carrying the XOR of all the block's data.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

struct ZEF_DiskFrame {
  static constexpr std::size_t kSize = 512;
  static constexpr std::size_t kCommandAt = 0;
  static constexpr std::size_t kPayloadAt = 1;
  static constexpr std::size_t kPayloadMax = 510;
  static constexpr std::size_t kCheckAt = 511;
  // Payload of a begin frame.
  static constexpr std::size_t kBeginAddressAt = 0;  // u32 big-endian
  static constexpr std::size_t kBeginLengthAt = 4;   // u32 big-endian
  static constexpr std::size_t kBeginSize = 8;
  // The payload of an apply or enter-loader frame is the 5-byte command guard.
  static constexpr std::size_t kGuardSize = 5;
};

enum ZEF_DiskCommand : std::uint8_t {
  ZEF_DISK_CMD_APPLY = 0x7A,
  ZEF_DISK_CMD_LOADER = 0x7C,
  ZEF_DISK_CMD_BEGIN = 0x7D,
  ZEF_DISK_CMD_DATA = 0x7E,
  ZEF_DISK_CMD_END = 0x7F,
};

// Fills `frame` (zeroed first) with the command and up to 510 bytes of the
// payload and sets its check byte; each payload byte taken is also XORed
// into *accumulator when one is given. Gives the payload bytes taken.
std::size_t ZEF_DiskFrame_build(std::span<std::uint8_t, ZEF_DiskFrame::kSize> frame,
                                std::uint8_t command, std::span<const std::uint8_t> payload,
                                std::uint8_t* accumulator);
// The check byte a frame carries matches its command and payload. The
// device cannot tell a zero payload byte given from padding, so every one
// of the 510 payload bytes is taken in.
[[nodiscard]] bool ZEF_DiskFrame_checkOk(std::span<const std::uint8_t, ZEF_DiskFrame::kSize> frame);
