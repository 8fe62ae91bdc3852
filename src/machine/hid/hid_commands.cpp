/*
 * Builds the memory and control commands from the frame and report calls of the HID device. A
 * memory command checks alignment, sends its frame with address and length in units, and reads the
 * acknowledgement last; reads and writes move their data in a loop of reports in between. They
 * tell the transfer hook of a begin, each report and an end, and once the begin has gone out the
 * end follows on failure too. Control commands share one helper that sends and then waits.
 */
#include "machine/hid/hid_commands.h"

#include <algorithm>

#include "machine/progress.h"
#include "tarnlo_settings.h"

namespace {

void hook(ZEF_HidDevice* device, int event, std::uint32_t bytes, std::uint32_t size) {
  if (device->transferHook) device->transferHook(device->hookContext, event, bytes, size);
}

// Sends a control frame and returns its acknowledgement; false when either failed.
bool control(ZEF_HidDevice* device, std::uint8_t command, std::uint32_t a, ZEF_HidFrame* ack) {
  // When the frame did not go out, no acknowledgement is waited for. Use ack only on true, since a
  // refused acknowledgement can fill it as well.
  return ZEF_HidDevice_sendFrame(device, command, a, zef_settings::kHidGuard2, 0, 0, 0) &&
         ZEF_HidDevice_receiveAck(device, ack);
}

}  // namespace

int ZEF_HidDevice_erase(ZEF_HidDevice* device, std::uint32_t address, std::uint32_t length) {
  // An unaligned address would be cut down to its sector and erase bytes in
  // front of the range that was asked for.
  if (address % kHidEraseUnit != 0) return ZEF_HID_BAD_ADDRESS;
  if (length % kHidEraseUnit != 0) return ZEF_HID_BAD_LENGTH;
  // For address 0x3000 and length 0x2000 the frame carries sector 3 and count 2. A null device
  // ends here as a failed send.
  if (!ZEF_HidDevice_sendFrame(device, ZEF_HID_ERASE, address / kHidEraseUnit,
                               length / kHidEraseUnit, 0, 0, 0))
    return ZEF_HID_SEND_FAILED;
  if (!ZEF_HidDevice_receiveAck(device, nullptr)) return ZEF_HID_DATA_FAILED;
  return ZEF_HID_OK;
}

int ZEF_HidDevice_readMemory(ZEF_HidDevice* device, std::uint32_t address,
                             std::uint8_t* destination, std::uint32_t length, std::uint8_t option) {
  if (address % kHidMemoryUnit != 0) return ZEF_HID_BAD_ADDRESS;
  if (length % kHidMemoryUnit != 0) return ZEF_HID_BAD_LENGTH;
  // A length of 0 needs no buffer: the frame and its acknowledgement still travel, with no data
  // reports between them.
  if (!device || (!destination && length > 0)) return ZEF_HID_SEND_FAILED;
  if (!ZEF_HidDevice_sendFrame(device, ZEF_HID_READ_MEMORY, address / kHidMemoryUnit,
                               length / kHidMemoryUnit, 0, option, 0))
    return ZEF_HID_SEND_FAILED;
  hook(device, ZEF_TRANSFER_BEGIN, 0, length);
  std::uint32_t received = 0;
  int result = ZEF_HID_OK;
  while (received < length) {
    std::size_t n = 0;
    // An empty report moves nothing; taking it as progress would loop forever.
    if (!ZEF_HidDevice_receive(device, destination + received, length - received, &n) || n == 0) {
      result = ZEF_HID_DATA_FAILED;
      break;
    }
    received += static_cast<std::uint32_t>(n);
    hook(device, ZEF_TRANSFER_REPORT, static_cast<std::uint32_t>(n), received);
  }
  std::uint32_t value = 0;
  // After a failed data phase, waiting for the acknowledgement could cost a second time limit, so
  // it is skipped and value stays 0.
  if (result == ZEF_HID_OK) {
    ZEF_HidFrame ack;
    if (ZEF_HidDevice_receiveAck(device, &ack))
      value = ZEF_HidFrame_b(ack);
    else
      result = ZEF_HID_ACK_FAILED;
  }
  // A read's end event carries the acknowledged B value, or 0 on failure, where a write's carries
  // its byte count.
  hook(device, ZEF_TRANSFER_END, value, length);
  return result;
}

int ZEF_HidDevice_writeMemory(ZEF_HidDevice* device, std::uint32_t address,
                              const std::uint8_t* data, std::uint32_t length,
                              std::uint32_t plainLength, std::uint8_t option,
                              std::uint32_t checksum) {
  if (address % kHidMemoryUnit != 0) return ZEF_HID_BAD_ADDRESS;
  if (length % kHidMemoryUnit != 0) return ZEF_HID_BAD_LENGTH;
  if (!device || (!data && length > 0)) return ZEF_HID_SEND_FAILED;
  if (!ZEF_HidDevice_sendFrame(device, ZEF_HID_WRITE_MEMORY, address / kHidMemoryUnit,
                               length / kHidMemoryUnit, plainLength, option, checksum))
    return ZEF_HID_SEND_FAILED;
  hook(device, ZEF_TRANSFER_BEGIN, 0, length);
  std::uint32_t sent = 0;
  int result = ZEF_HID_OK;
  while (sent < length) {
    const std::uint32_t carried = std::min<std::uint32_t>(length - sent, kHidPayloadSize);
    std::size_t n = 0;
    // A short transfer is no failure: if 40 of 64 bytes went out, the next report starts 40 bytes
    // further on.
    if (!ZEF_HidDevice_send(device, data + sent, carried, &n) || n == 0) {
      result = ZEF_HID_DATA_FAILED;
      break;
    }
    // A backend may count the filler; only the carried bytes moved data.
    const std::uint32_t count = std::min<std::uint32_t>(static_cast<std::uint32_t>(n), carried);
    // With 10 bytes left and a backend that reports all 65, n is 64 but count is 10, so sent stops
    // exactly at length.
    sent += count;
    hook(device, ZEF_TRANSFER_REPORT, count, sent);
  }
  if (result == ZEF_HID_OK && !ZEF_HidDevice_receiveAck(device, nullptr))
    result = ZEF_HID_ACK_FAILED;
  hook(device, ZEF_TRANSFER_END, sent, sent);
  return result;
}

int ZEF_HidDevice_complete(ZEF_HidDevice* device) {
  ZEF_HidFrame ack;
  return control(device, ZEF_HID_COMPLETE, zef_settings::kHidGuard1, &ack) ? 1 : 0;
}

int ZEF_HidDevice_ping(ZEF_HidDevice* device) {
  ZEF_HidFrame ack;
  return control(device, ZEF_HID_PING, 0, &ack) ? 1 : 0;
}

int ZEF_HidDevice_reject(ZEF_HidDevice* device) {
  ZEF_HidFrame ack;
  return control(device, ZEF_HID_REJECT, zef_settings::kHidGuard1, &ack) ? 1 : 0;
}

std::uint32_t ZEF_HidDevice_version(ZEF_HidDevice* device) {
  ZEF_HidFrame ack;
  // The version is only returned; firmwareVersion, which decides whether an acknowledgement's
  // status is checked, is not set here.
  return control(device, ZEF_HID_VERSION, zef_settings::kHidGuard1, &ack) ? ZEF_HidFrame_b(ack) : 0;
}

std::uint32_t ZEF_HidDevice_capacity(ZEF_HidDevice* device) {
  ZEF_HidFrame ack;
  return control(device, ZEF_HID_CAPACITY, zef_settings::kHidGuard1, &ack) ? ZEF_HidFrame_b(ack)
                                                                           : 0;
}
