// The seam between the HID transport and the operating system: list the HID
// devices that are present, open one, and move single 65-byte reports with a
// time limit. The transport in this folder speaks only through it; the
// backends live in platform/ (hidapi for real devices, the device simulator
// for tests and the demo). A backend never blocks past the time limit it is
// given, so a device that stops answering cannot hang its caller.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// One report on the wire: byte 0 is the report id (always 0), then 64 payload bytes.
inline constexpr std::size_t kHidReportSize = 65;
inline constexpr std::size_t kHidPayloadSize = kHidReportSize - 1;
// The devices answer within this many milliseconds or not at all.
inline constexpr int kHidDefaultTimeoutMs = 1000;

// A present HID interface as the backend sees it. The path is what open()
// takes; whether it carries the vendor and product id is the backend's affair.
struct HidBackendDevice {
  std::string path;
  std::uint16_t vendorId = 0;
  std::uint16_t productId = 0;
};

// An open device. Destroying it closes it. One thread uses a link at a time.
class HidBackendLink {
 public:
  virtual ~HidBackendLink() = default;
  // Writes one whole report; gives the bytes transferred including the
  // report id (65 for a full report), or -1 when the write failed or did not
  // complete within timeoutMs.
  virtual int write(std::span<const std::uint8_t, kHidReportSize> report, int timeoutMs) = 0;
  // Reads one report into `report` with the report id at byte 0; gives the
  // bytes transferred including the report id, or -1 on failure or when no
  // report came within timeoutMs.
  virtual int read(std::span<std::uint8_t, kHidReportSize> report, int timeoutMs) = 0;
};

class HidBackend {
 public:
  virtual ~HidBackend() = default;
  virtual std::vector<HidBackendDevice> enumerate() = 0;
  // Null when the path cannot be opened for reading and writing.
  virtual std::unique_ptr<HidBackendLink> open(std::string_view path) = 0;
  // The file that every program using the device at `path` sees (a hidraw
  // node, a simulator's image file), which a writer locks against a second
  // program, as UTF-8 text; empty when there is none.
  virtual std::string lockPath(std::string_view /*path*/) { return {}; }
};
