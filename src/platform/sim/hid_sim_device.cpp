#include "platform/sim/hid_sim_device.h"

#include <algorithm>
#include <chrono>
#include <new>

#include "package/roll.h"
#include "tarnlo_settings.h"
#include "zef_common/mem.h"

std::unique_ptr<ZEF_SimHidDevice> ZEF_SimHidDevice::open(const ZEF_SimHidOptions& options,
                                                         std::string* error) {
  std::unique_ptr<ZEF_SimHidFlash> flash =
      ZEF_SimHidFlash::open(options.image, options.capacity, error);
  if (!flash) return nullptr;
  std::unique_ptr<ZEF_SimHidLog> log;
  if (!options.logPath.empty()) {
    log = ZEF_SimHidLog::open(options.logPath, error);
    if (!log) return nullptr;
  }
  const ZEF_SimHidFaults faults{options.unplugAfter, options.stallAfter, options.corruptAck,
                                options.corruptWrite, options.replugAfterMs};
  auto device = std::make_unique<ZEF_SimHidDevice>(std::move(flash), options.firmware, faults,
                                                   std::move(log), options.paceUsbFs);
  device->imagePath_ = options.image;
  return device;
}

ZEF_SimHidDevice::ZEF_SimHidDevice(std::unique_ptr<ZEF_SimHidFlash> flash, std::uint32_t firmware,
                                   ZEF_SimHidFaults faults, std::unique_ptr<ZEF_SimHidLog> log,
                                   bool paceUsbFs)
    : flash_(std::move(flash)),
      firmware_(firmware),
      faults_(faults),
      log_(std::move(log)),
      paceUsbFs_(paceUsbFs) {}

// The caller holds lock_; state() would lock it a second time. Unplugged is tested first and wins
// when both limits are reached. With unplugAfter at 3, three reports are accepted and then
// everything fails, including reading the reply to the third.
ZEF_SimHidState ZEF_SimHidDevice::stateLocked() const {
  if (unplugged_ || (faults_.unplugAfter && hostReports_ >= *faults_.unplugAfter))
    return ZEF_SimHidState::unplugged;
  if (faults_.stallAfter && hostReports_ >= *faults_.stallAfter) return ZEF_SimHidState::stalled;
  return ZEF_SimHidState::ready;
}

ZEF_SimHidState ZEF_SimHidDevice::state() const {
  std::lock_guard guard(lock_);
  return stateLocked();
}

ZEF_SimHidDevice::~ZEF_SimHidDevice() {
  {
    std::lock_guard guard(replugLock_);
    ending_ = true;
  }
  replugWake_.notify_all();
  if (replugger_.joinable()) replugger_.join();
}

void ZEF_SimHidDevice::setPresenceHook(PresenceHook hook) {
  std::lock_guard guard(hookLock_);
  hook_ = std::move(hook);
}

bool ZEF_SimHidDevice::hostReport(std::span<const std::uint8_t> payload) {
  bool wentAway = false;
  {
    std::lock_guard guard(lock_);
    if (stateLocked() != ZEF_SimHidState::ready) return false;
    ++hostReports_;
    Report report{};
    std::copy_n(payload.begin(), std::min(payload.size(), report.size()), report.begin());
    if (write_) {
      onWriteData(report);
    } else {
      const ZEF_HidFrame frame = ZEF_HidFrame_fromPayload(report);
      if (ZEF_HidFrame_isValid(frame)) onFrame(frame);
    }
    // This report was its unplug-after's last.
    wentAway = stateLocked() == ZEF_SimHidState::unplugged;
  }
  if (wentAway) presenceChanged(false);
  return true;
}

void ZEF_SimHidDevice::tell(bool present) {
  PresenceHook hook;
  {
    std::lock_guard guard(hookLock_);
    hook = hook_;
  }
  if (hook) hook(present);
}

void ZEF_SimHidDevice::presenceChanged(bool present) {
  tell(present);
  if (present || !faults_.replugAfterMs) return;
  // The one before has replugged already: a device goes again only once it is back.
  std::thread done;
  {
    std::lock_guard guard(replugLock_);
    done = std::move(replugger_);
  }
  if (done.joinable()) {
    if (done.get_id() == std::this_thread::get_id()) {
      done.detach();
    } else {
      done.join();
    }
  }
  const auto delay = std::chrono::milliseconds(*faults_.replugAfterMs);
  std::lock_guard guard(replugLock_);
  if (ending_) return;
  replugger_ = std::thread([this, delay] {
    {
      std::unique_lock wait(replugLock_);
      if (replugWake_.wait_for(wait, delay, [this] { return ending_; })) return;
    }
    replug();
  });
}

bool ZEF_SimHidDevice::deviceReport(Report& out) {
  std::lock_guard guard(lock_);
  if (stateLocked() != ZEF_SimHidState::ready) return false;
  while (!output_.empty()) {
    Output& front = output_.front();
    if (!front.stream) {
      out = front.report;
      output_.pop_front();
      return true;
    }
    Stream& s = *front.stream;
    // A read of length 0 queues an empty stream; it is skipped so that the host gets the
    // acknowledgement next.
    if (s.remaining == 0) {
      output_.pop_front();
      continue;
    }
    const std::size_t n = std::min<std::uint64_t>(s.remaining, out.size());
    // The last piece of a stream may be shorter than a report; the zeros keep old bytes of the
    // caller's buffer out of the rest.
    out.fill(0);
    flash_->read(s.address, std::span(out).first(n));
    s.address += n;
    s.remaining -= n;
    if (s.remaining == 0) output_.pop_front();
    return true;
  }
  return false;
}

void ZEF_SimHidDevice::onFrame(const ZEF_HidFrame& frame) {
  // A new command ends whatever the host left unread of the one before.
  output_.clear();
  const std::uint8_t command = ZEF_HidFrame_command(frame);
  const std::uint32_t a = ZEF_HidFrame_a(frame);
  const std::uint32_t b = ZEF_HidFrame_b(frame);
  ZEF_SimHidLogEntry entry{ZEF_SimHid_commandName(command), command};
  entry.plainLength = ZEF_HidFrame_c(frame);
  entry.option = ZEF_HidFrame_option(frame);
  entry.checksum = ZEF_HidFrame_d(frame);
  switch (command) {
    case ZEF_HID_ERASE: {
      entry.address = std::uint64_t{a} * kHidEraseUnit;
      entry.length = std::uint64_t{b} * kHidEraseUnit;
      entry.status =
          flash_->contains(entry.address, entry.length)
              ? (flash_->erase(entry.address, entry.length) ? ZEF_HID_STATUS_DONE
                                                            : ZEF_HID_STATUS_STORE_FAILED)
              : ZEF_HID_STATUS_OUT_OF_RANGE;
      log(entry);
      acknowledge(command, entry.status, 0);
      return;
    }
    case ZEF_HID_READ_MEMORY: {
      entry.address = std::uint64_t{a} * kHidMemoryUnit;
      entry.length = std::uint64_t{b} * kHidMemoryUnit;
      log(entry);
      flash_->beginRead();
      output_.push_back(Output{Stream{entry.address, entry.length}, {}});
      acknowledge(command, ZEF_HID_STATUS_DONE, 0);
      return;
    }
    case ZEF_HID_WRITE_MEMORY: {
      PendingWrite w;
      w.address = std::uint64_t{a} * kHidMemoryUnit;
      w.length = std::uint64_t{b} * kHidMemoryUnit;
      w.plainLength = entry.plainLength;
      w.option = entry.option;
      w.checksum = entry.checksum;
      if (!flash_->contains(w.address, w.length)) {
        w.status = ZEF_HID_STATUS_OUT_OF_RANGE;
      } else if (w.plainLength > w.length) {
        w.status = ZEF_HID_STATUS_BAD_PARAMETER;
      } else {
        try {
          w.data.reserve(w.length);
        } catch (const std::bad_alloc&) {
          w.status = ZEF_HID_STATUS_STORE_FAILED;
        }
      }
      write_ = std::move(w);
      if (write_->length == 0) finishWrite();
      return;
    }
    case ZEF_HID_PING:
      // The ping carries only the second guard word.
      entry.status = b == zef_settings::kHidGuard2 ? ZEF_HID_STATUS_DONE : ZEF_HID_STATUS_BAD_GUARD;
      log(entry);
      acknowledge(command, entry.status, 0);
      return;
    case ZEF_HID_COMPLETE:
    case ZEF_HID_VERSION:
    case ZEF_HID_REJECT:
    case ZEF_HID_CAPACITY: {
      const bool guarded = a == zef_settings::kHidGuard1 && b == zef_settings::kHidGuard2;
      std::uint32_t value = 0;
      if (guarded && command == ZEF_HID_VERSION) value = firmware_;
      if (guarded && command == ZEF_HID_CAPACITY) value = flash_->capacity();
      entry.status = guarded ? ZEF_HID_STATUS_DONE : ZEF_HID_STATUS_BAD_GUARD;
      log(entry);
      acknowledge(command, entry.status, value);
      return;
    }
    default:
      entry.status = ZEF_HID_STATUS_UNKNOWN_COMMAND;
      log(entry);
      acknowledge(command, entry.status, 0);
      return;
  }
}

void ZEF_SimHidDevice::onWriteData(std::span<const std::uint8_t> payload) {
  PendingWrite& w = *write_;
  // Bytes beyond the announced length in the last report are ignored. received cannot pass length,
  // so the subtraction does not wrap.
  const std::size_t n = std::min<std::uint64_t>(w.length - w.received, payload.size());
  if (w.status == ZEF_HID_STATUS_DONE)
    w.data.insert(w.data.end(), payload.begin(), payload.begin() + n);
  w.received += n;
  if (w.received == w.length) finishWrite();
}

void ZEF_SimHidDevice::finishWrite() {
  PendingWrite w = std::move(*write_);
  // Cleared before the acknowledgement, so the next host report is read as a command again.
  write_.reset();
  std::uint32_t status = w.status;
  if (status == ZEF_HID_STATUS_DONE) {
    // A plainLength of 0 means the data is stored as sent. Otherwise, with 3000 in a 4096-byte
    // write, the first 3000 bytes are descrambled and the other 1096 become 0xFF. onFrame() has
    // already refused a plainLength above the length.
    if (w.plainLength != 0) {
      ZEF_RollState roll = ZEF_Roll_beginDescramble();
      ZEF_Roll_descramble(&roll, w.data.data(), w.plainLength);
      std::fill(w.data.begin() + w.plainLength, w.data.end(), 0xFF);
    }
    // The sum covers the whole block after descrambling and filling, so the host must count the
    // 0xFF bytes too.
    if (ZEF_Mem_byteSum(w.data.data(), w.data.size()) != w.checksum) {
      status = ZEF_HID_STATUS_CHECKSUM;
    } else {
      // The bit flips after the checksum has passed, so the write is reported as done and only
      // reading back shows the damage. Writes that fail earlier are not counted: a corruptWrite of
      // 2 hits the second one to get this far.
      if (faults_.corruptWrite && ++writes_ == *faults_.corruptWrite && !w.data.empty())
        w.data[w.data.size() / 2] ^= 0x01;
      if (!w.data.empty() && !flash_->store(w.address, w.data))
        status = ZEF_HID_STATUS_STORE_FAILED;
    }
  }
  ZEF_SimHidLogEntry entry{"write",  ZEF_HID_WRITE_MEMORY, w.address, w.length, w.plainLength,
                           w.option, w.checksum,           status};
  log(entry);
  acknowledge(ZEF_HID_WRITE_MEMORY, status, 0);
}

void ZEF_SimHidDevice::acknowledge(std::uint8_t command, std::uint32_t status,
                                   std::uint32_t value) {
  ZEF_HidFrame frame = ZEF_HidFrame_make(command, status, value, 0, 0, 0);
  ++acks_;
  // Counts from 1 over the acknowledgements of all commands. The frame keeps its contents and only
  // its checksum is one too high.
  if (faults_.corruptAck && acks_ == *faults_.corruptAck)
    ZEF_HidFrame_setChecksum(frame, ZEF_HidFrame_checksum(frame) + 1);
  Output out;
  std::copy(frame.bytes.begin(), frame.bytes.end(), out.report.begin());
  output_.push_back(out);
}

void ZEF_SimHidDevice::log(const ZEF_SimHidLogEntry& entry) {
  if (log_) log_->record(entry);
}

std::vector<std::uint8_t> ZEF_SimHidDevice::flashCopy(std::uint64_t address,
                                                      std::size_t length) const {
  // The state is not asked, so the flash can still be inspected after the device is unplugged or
  // stalled.
  std::lock_guard guard(lock_);
  std::vector<std::uint8_t> out(length);
  flash_->read(address, out);
  return out;
}

std::uint32_t ZEF_SimHidDevice::capacity() const {
  std::lock_guard guard(lock_);
  return flash_->capacity();
}

std::uint64_t ZEF_SimHidDevice::hostReports() const {
  std::lock_guard guard(lock_);
  return hostReports_;
}

void ZEF_SimHidDevice::unplug() {
  bool wasThere = false;
  {
    std::lock_guard guard(lock_);
    wasThere = stateLocked() != ZEF_SimHidState::unplugged;
    unplugged_ = true;
  }
  if (wasThere) presenceChanged(false);
}

void ZEF_SimHidDevice::replug() {
  bool wasGone = false;
  {
    std::lock_guard guard(lock_);
    wasGone = stateLocked() == ZEF_SimHidState::unplugged;
    unplugged_ = false;
    // Its unplug is spent; what the host had begun went with the cable.
    faults_.unplugAfter.reset();
    write_.reset();
    output_.clear();
  }
  if (wasGone) tell(true);
}
