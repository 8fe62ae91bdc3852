/*
 * Moves single HID reports between callers and an open backend link, and lays command frames and
 * their acknowledgements on top. Sending and receiving each lease the link for one report, so a
 * close during the transfer does not destroy it under the call. A missing link, a failed transfer
 * and an invalid acknowledgement each add to the device's fault count, while bad arguments do not.
 */
#include "machine/hid/hid_device.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <new>

std::unique_ptr<ZEF_HidDevice> ZEF_HidDevice_create(HidBackend* backend) {
  std::unique_ptr<ZEF_HidDevice> device(new (std::nothrow) ZEF_HidDevice);
  if (device) device->backend = backend;
  return device;
}

int ZEF_HidDevice_open(ZEF_HidDevice* device, std::string_view path) {
  if (!device) return 0;
  // The old link goes first, so a failed open leaves the device closed rather than on its previous
  // path.
  ZEF_HidDevice_close(device);
  if (!device->backend) return 0;
  std::shared_ptr<HidBackendLink> link = device->backend->open(path);
  if (!link) return 0;
  device->link.open(std::move(link));
  return 1;
}

void ZEF_HidDevice_close(ZEF_HidDevice* device) {
  // A transfer that still holds the link keeps it until it returns.
  if (device) device->link.close();
}

int ZEF_HidDevice_isOpen(ZEF_HidDevice* device) { return device && device->link.isOpen() ? 1 : 0; }

int ZEF_HidDevice_send(ZEF_HidDevice* device, const std::uint8_t* payload, std::size_t length,
                       std::size_t* sentOut) {
  if (sentOut) *sentOut = 0;
  if (!device || (!payload && length > 0)) return 0;
  std::shared_ptr<HidBackendLink> link = device->link.lease();
  if (!link) {
    ++device->faults;
    return 0;
  }
  std::array<std::uint8_t, kHidReportSize> report;
  // The filler goes in before the id and payload, which overwrite their share of it. A payload
  // under 64 bytes leaves filler behind it; a longer one is cut to 64.
  report.fill(kHidFill);
  report[0] = 0;
  const std::size_t carried = std::min(length, kHidPayloadSize);
  if (carried > 0) std::memcpy(report.data() + 1, payload, carried);
  const int transferred = link->write(report, device->timeoutMs);
  if (transferred < 0) {
    ++device->faults;
    return 0;
  }
  // The id byte is taken off, so 65 gives 64. A transfer of 1 or 0 bytes gives a count of 0 yet
  // still returns 1, which is why looping callers check the count.
  if (sentOut) *sentOut = transferred > 1 ? static_cast<std::size_t>(transferred - 1) : 0;
  return 1;
}

int ZEF_HidDevice_receive(ZEF_HidDevice* device, std::uint8_t* destination, std::size_t capacity,
                          std::size_t* receivedOut) {
  if (receivedOut) *receivedOut = 0;
  if (!device || (!destination && capacity > 0)) return 0;
  std::shared_ptr<HidBackendLink> link = device->link.lease();
  if (!link) {
    ++device->faults;
    return 0;
  }
  std::array<std::uint8_t, kHidReportSize> report{};
  const int transferred = link->read(report, device->timeoutMs);
  if (transferred < 0) {
    ++device->faults;
    return 0;
  }
  std::size_t n = transferred > 1 ? static_cast<std::size_t>(transferred - 1) : 0;
  // A full report with room for only 10 bytes copies 10 and drops the other 54.
  n = std::min({n, kHidPayloadSize, capacity});
  if (n > 0) std::memcpy(destination, report.data() + 1, n);
  if (receivedOut) *receivedOut = n;
  return 1;
}

int ZEF_HidDevice_sendFrame(ZEF_HidDevice* device, std::uint8_t command, std::uint32_t a,
                            std::uint32_t b, std::uint32_t c, std::uint8_t option,
                            std::uint32_t d) {
  const ZEF_HidFrame frame = ZEF_HidFrame_make(command, a, b, c, option, d);
  return ZEF_HidDevice_send(device, frame.bytes.data(), frame.bytes.size(), nullptr);
}

int ZEF_HidDevice_receiveAck(ZEF_HidDevice* device, ZEF_HidFrame* frameOut) {
  if (!device) return 0;
  ZEF_HidFrame frame;
  if (!ZEF_HidDevice_receive(device, frame.bytes.data(), frame.bytes.size(), nullptr)) return 0;
  if (!ZEF_HidFrame_isValid(frame)) {
    ++device->faults;
    return 0;
  }
  // The frame is handed over before its status is judged, so a caller can read a refusal too.
  // Below kHidStatusFirmware a valid frame is enough.
  if (frameOut) *frameOut = frame;
  if (device->firmwareVersion >= kHidStatusFirmware &&
      ZEF_HidFrame_status(frame) != ZEF_HID_STATUS_DONE)
    return 0;
  return 1;
}
