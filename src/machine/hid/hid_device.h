// One HID device of the update protocol as the host sees it: an open link
// through the HidBackend seam, single reports in and out, and frames with
// their acknowledgement check. The memory and control commands built on
// this are in hid_commands.h.
//
// A close may come from another thread (a removal notice) while a worker is
// in the middle of a transfer: every report holds its own reference to the
// link, so the close only makes the next report fail and never pulls the
// link away under one in flight.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string_view>

#include "machine/hid/hid_backend.h"
#include "machine/hid/hid_frame.h"
#include "machine/link_slot.h"

// Called by the memory transfers: event ZEF_TRANSFER_BEGIN (size = length),
// ZEF_TRANSFER_REPORT after each report (bytes moved, running total) and
// ZEF_TRANSFER_END (see machine/progress.h). Runs once per report, so it
// must be cheap.
using ZEF_HidTransferHook = void (*)(void* context, int event, std::uint32_t bytes,
                                     std::uint32_t size);

// From this firmware version on, acknowledgements carry a status that must be 0.
inline constexpr std::uint32_t kHidStatusFirmware = 1046;
// Payload bytes the host sends as filler after a short payload.
inline constexpr std::uint8_t kHidFill = 0xCC;

struct ZEF_HidDevice {
  ZEF_HidTransferHook transferHook = nullptr;
  void* hookContext = nullptr;
  // As last read by the version command; decides whether the status of an
  // acknowledgement is looked at.
  std::uint32_t firmwareVersion = 0;
  // Limit of every single report transfer.
  int timeoutMs = kHidDefaultTimeoutMs;
  // Not owned; must outlive the device's links.
  HidBackend* backend = nullptr;
  // Transfers the device did not answer: a report that could not be sent or
  // did not come (gone, silent, closed), or an acknowledgement out of form.
  // A refusal the device answers with is not counted.
  std::atomic<std::uint64_t> faults{0};

  zef::machine::LinkSlot<HidBackendLink> link;  // empty while closed
};

// A closed device on `backend`; null when memory runs out.
std::unique_ptr<ZEF_HidDevice> ZEF_HidDevice_create(HidBackend* backend);

// 1 when a new link is open; any earlier link is closed first, also on failure.
[[nodiscard]] int ZEF_HidDevice_open(ZEF_HidDevice* device, std::string_view path);
void ZEF_HidDevice_close(ZEF_HidDevice* device);
[[nodiscard]] int ZEF_HidDevice_isOpen(ZEF_HidDevice* device);

// One report carrying min(length, 64) payload bytes, filled up with 0xCC.
// sentOut receives the payload bytes the report carried (64 for a full one).
[[nodiscard]] int ZEF_HidDevice_send(ZEF_HidDevice* device, const std::uint8_t* payload,
                                     std::size_t length, std::size_t* sentOut);
// One report in; its payload, cut to capacity, goes to destination.
[[nodiscard]] int ZEF_HidDevice_receive(ZEF_HidDevice* device, std::uint8_t* destination,
                                        std::size_t capacity, std::size_t* receivedOut);

[[nodiscard]] int ZEF_HidDevice_sendFrame(ZEF_HidDevice* device, std::uint8_t command,
                                          std::uint32_t a, std::uint32_t b, std::uint32_t c,
                                          std::uint8_t option, std::uint32_t d);
// Receives one report and checks it as an acknowledgement: length byte, tag
// and checksum, and from firmware 1046 on a status of 0. frameOut gets the
// frame once its form is right, also when its status then refuses it.
[[nodiscard]] int ZEF_HidDevice_receiveAck(ZEF_HidDevice* device, ZEF_HidFrame* frameOut);
