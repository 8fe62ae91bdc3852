// What a HID device and its host share: the USB ids, the 27-byte command and
// acknowledgement frame of the HID protocol, and the command codes. A frame travels as the first 27
// payload bytes of one report; the device trusts it only when its length byte, tag and byte-sum
// agree, and the host applies the same test to every acknowledgement. Shared by the transport and
// the device simulator so that both read the same layout.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

// The USB vendor and product id the devices report.
inline constexpr std::uint16_t kHidVendorId = 0x0416;
inline constexpr std::uint16_t kHidProductId = 0xB500;

struct ZEF_HidFrame {
  static constexpr std::size_t kSize = 27;
  static constexpr std::size_t kCommandAt = 0;
  static constexpr std::size_t kLengthAt = 1;
  static constexpr std::size_t kAAt = 2;  // parameter; status in an acknowledgement
  static constexpr std::size_t kBAt = 6;  // parameter; result value in an acknowledgement
  static constexpr std::size_t kCAt = 10;
  static constexpr std::size_t kOptionAt = 14;
  static constexpr std::size_t kDAt = 15;
  static constexpr std::size_t kTagAt = 19;
  static constexpr std::size_t kChecksumAt = 23;
  // The length byte always holds this: the bytes the checksum covers.
  static constexpr std::uint8_t kCovered = 23;
  // "HIDC" read as a little-endian word.
  static constexpr std::uint32_t kTag = 0x43444948;

  std::array<std::uint8_t, kSize> bytes{};
};

enum ZEF_HidCommand : std::uint8_t {
  ZEF_HID_ERASE = 0xF1,
  ZEF_HID_READ_MEMORY = 0xF2,
  ZEF_HID_WRITE_MEMORY = 0xF3,
  ZEF_HID_COMPLETE = 0xF4,
  ZEF_HID_VERSION = 0xF7,
  ZEF_HID_PING = 0xF8,
  ZEF_HID_REJECT = 0xF9,
  ZEF_HID_CAPACITY = 0xFB,
};

// Erase addresses and lengths travel in sectors, memory transfers in pages.
inline constexpr std::uint32_t kHidEraseUnit = 4096;
inline constexpr std::uint32_t kHidMemoryUnit = 256;

// Acknowledgement status values that the device gives.
enum ZEF_HidStatus : std::uint32_t {
  ZEF_HID_STATUS_DONE = 0,
  ZEF_HID_STATUS_BAD_GUARD = 1,
  ZEF_HID_STATUS_UNKNOWN_COMMAND = 2,
  ZEF_HID_STATUS_BAD_PARAMETER = 3,
  ZEF_HID_STATUS_OUT_OF_RANGE = 4,
  ZEF_HID_STATUS_CHECKSUM = 5,
  ZEF_HID_STATUS_STORE_FAILED = 6,
};

// A complete frame: length 23, the tag and the byte-sum filled in.
ZEF_HidFrame ZEF_HidFrame_make(std::uint8_t command, std::uint32_t a, std::uint32_t b,
                               std::uint32_t c, std::uint8_t option, std::uint32_t d);
// Takes the first 27 bytes of a payload; missing bytes stay 0.
ZEF_HidFrame ZEF_HidFrame_fromPayload(std::span<const std::uint8_t> payload);

// Length byte, tag and checksum all agree.
[[nodiscard]] bool ZEF_HidFrame_isValid(const ZEF_HidFrame& frame);
// Byte-sum of the 23 covered bytes.
std::uint32_t ZEF_HidFrame_sum(const ZEF_HidFrame& frame);

std::uint8_t ZEF_HidFrame_command(const ZEF_HidFrame& frame);
std::uint32_t ZEF_HidFrame_a(const ZEF_HidFrame& frame);
std::uint32_t ZEF_HidFrame_b(const ZEF_HidFrame& frame);
std::uint32_t ZEF_HidFrame_c(const ZEF_HidFrame& frame);
std::uint8_t ZEF_HidFrame_option(const ZEF_HidFrame& frame);
std::uint32_t ZEF_HidFrame_d(const ZEF_HidFrame& frame);
std::uint32_t ZEF_HidFrame_tag(const ZEF_HidFrame& frame);
std::uint32_t ZEF_HidFrame_checksum(const ZEF_HidFrame& frame);
// The status of an acknowledgement (field A).
inline std::uint32_t ZEF_HidFrame_status(const ZEF_HidFrame& frame) {
  return ZEF_HidFrame_a(frame);
}
// Replaces the checksum field, e.g. after a field was changed.
void ZEF_HidFrame_setChecksum(ZEF_HidFrame& frame, std::uint32_t checksum);
