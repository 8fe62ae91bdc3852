// The firmware side of a simulated HID device. It takes the host's reports
// one at a time and queues its own, exactly as the device speaks: frames are
// trusted only with length byte 23, the tag and a matching byte-sum (others
// are ignored, so the host times out); control commands need the guard
// words (status 1 otherwise); erase clears 4 KiB sectors; reads past the
// capacity give 0xFF; a write stores its data only when the checksum D
// matches what it would store (status 5 otherwise), descrambling the first
// C bytes itself when C is not 0; writes past the capacity get status 4.
// Acknowledgements echo the command with the status in A and the value
// (firmware version, capacity) in B.
//
// Faults, counted in reports from the host: after unplug-after reports the
// device is gone (and, with replug-after, back that many milliseconds
// later), after stall-after it falls silent; corrupt-ack spoils the
// checksum of one acknowledgement; corrupt-write stores one write with a
// byte flipped and acknowledges it as done. The model is thread-safe, so the host's
// side and a test can use it at once. A presence hook hears each time the
// device goes or comes back, as a system's device events would tell it.
#pragma once

#include <array>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "machine/hid/hid_backend.h"
#include "machine/hid/hid_frame.h"
#include "platform/sim/hid_sim_flash.h"
#include "platform/sim/hid_sim_log.h"
#include "platform/sim/hid_sim_options.h"

struct ZEF_SimHidFaults {
  std::optional<std::uint64_t> unplugAfter;
  std::optional<std::uint64_t> stallAfter;
  std::optional<std::uint64_t> corruptAck;
  std::optional<std::uint64_t> corruptWrite;
  std::optional<std::uint64_t> replugAfterMs;
};

enum class ZEF_SimHidState { ready, stalled, unplugged };

class ZEF_SimHidDevice {
 public:
  using Report = std::array<std::uint8_t, kHidPayloadSize>;

  // The device that the options describe; null, with a reason in *error,
  // when its image or log cannot be opened.
  static std::unique_ptr<ZEF_SimHidDevice> open(const ZEF_SimHidOptions& options,
                                                std::string* error);
  ZEF_SimHidDevice(std::unique_ptr<ZEF_SimHidFlash> flash, std::uint32_t firmware,
                   ZEF_SimHidFaults faults, std::unique_ptr<ZEF_SimHidLog> log, bool paceUsbFs);
  // Ends a pending replug.
  ~ZEF_SimHidDevice();
  ZEF_SimHidDevice(const ZEF_SimHidDevice&) = delete;
  ZEF_SimHidDevice& operator=(const ZEF_SimHidDevice&) = delete;

  // Called with false when the device goes (an unplug, its unplug-after),
  // with true when it comes back (its replug-after); on the thread that
  // caused it (the host's, or the device's own replug), never under the
  // device's lock. Empty: nobody hears.
  using PresenceHook = std::function<void(bool present)>;
  void setPresenceHook(PresenceHook hook);

  ZEF_SimHidState state() const;
  bool paceUsbFs() const { return paceUsbFs_; }
  // The image file the flash is kept in; empty when it lives in memory.
  const std::string& imagePath() const { return imagePath_; }

  // One report from the host: its 64 payload bytes (fewer are taken as
  // filled with zeros). False when the device is stalled or gone and took nothing.
  bool hostReport(std::span<const std::uint8_t> payload);
  // The next report the device sends; false when it has nothing to send
  // (or is stalled or gone).
  bool deviceReport(Report& out);

  // What the flash holds now, for tests and tools.
  std::vector<std::uint8_t> flashCopy(std::uint64_t address, std::size_t length) const;
  std::uint32_t capacity() const;
  std::uint64_t hostReports() const;
  // The device is unplugged from now on (as if the cable were pulled), until
  // its replug-after brings it back.
  void unplug();
  // Plugged in again at once (also a device without replug-after).
  void replug();

 private:
  struct Stream {  // a read's data still to send
    std::uint64_t address = 0;
    std::uint64_t remaining = 0;
  };
  struct Output {
    std::optional<Stream> stream;  // either data to stream, or one report
    Report report{};
  };
  struct PendingWrite {
    std::uint64_t address = 0;
    std::uint64_t length = 0;
    std::uint64_t received = 0;
    std::uint32_t plainLength = 0;
    std::uint8_t option = 0;
    std::uint32_t checksum = 0;
    std::uint32_t status = 0;  // decided at the frame when not 0: the data is only counted
    std::vector<std::uint8_t> data;
  };

  ZEF_SimHidState stateLocked() const;
  // After a change of presence (device lock released): tells the hook and,
  // for a device that went, starts its replug when it has one.
  void presenceChanged(bool present);
  void tell(bool present);
  void onFrame(const ZEF_HidFrame& frame);
  void onWriteData(std::span<const std::uint8_t> payload);
  void finishWrite();
  std::uint32_t eraseCommand(const ZEF_HidFrame& frame);
  void acknowledge(std::uint8_t command, std::uint32_t status, std::uint32_t value);
  void log(const ZEF_SimHidLogEntry& entry);

  mutable std::mutex lock_;
  std::unique_ptr<ZEF_SimHidFlash> flash_;
  std::uint32_t firmware_;
  ZEF_SimHidFaults faults_;
  std::unique_ptr<ZEF_SimHidLog> log_;
  bool paceUsbFs_;
  bool unplugged_ = false;
  std::uint64_t hostReports_ = 0;
  std::uint64_t acks_ = 0;
  std::uint64_t writes_ = 0;
  std::string imagePath_;
  std::optional<PendingWrite> write_;
  std::deque<Output> output_;

  std::mutex hookLock_;  // taken without lock_
  PresenceHook hook_;
  // The replug's own thread, and its wake when the device goes away.
  std::mutex replugLock_;
  std::condition_variable replugWake_;
  bool ending_ = false;
  std::thread replugger_;
};
