/*
 * Offers simulated HID devices to the host side as a backend would offer real ones. The backend
 * keeps devices under their paths; open wraps one in a SimLink, whose write and read move single
 * reports straight to and from the device. Presence changes travel the other way, through a hook
 * set on each device that calls the shared handler. ListedOnly answers a mere listing without
 * opening a device.
 */
#include "platform/sim/hid_sim_backend.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;
// A full-speed interrupt endpoint moves one report per frame each way.
constexpr auto kUsbFsInterval = std::chrono::milliseconds(1);

class SimLink : public HidBackendLink {
 public:
  explicit SimLink(std::shared_ptr<ZEF_SimHidDevice> device) : device_(std::move(device)) {}

  int write(std::span<const std::uint8_t, kHidReportSize> report, int timeoutMs) override {
    pace(nextOut_);
    // The first byte is the report number, which the device does not take; it still counts in the
    // size returned, and read puts a 0 in its place.
    if (!device_->hostReport(report.subspan(1))) return silentOrGone(timeoutMs);
    return static_cast<int>(kHidReportSize);
  }

  int read(std::span<std::uint8_t, kHidReportSize> report, int timeoutMs) override {
    pace(nextIn_);
    ZEF_SimHidDevice::Report payload;
    if (!device_->deviceReport(payload)) return silentOrGone(timeoutMs);
    report[0] = 0;
    std::memcpy(report.data() + 1, payload.data(), payload.size());
    return static_cast<int>(kHidReportSize);
  }

 private:
  // Each direction has its own next time, so reads do not slow writes. If the next slot is at
  // 100.6 ms and it is now 100, the call sleeps until 100.6 and sets 101.6. After a pause the slot
  // is counted from now, so idle time does not add up to a burst.
  void pace(Clock::time_point& next) {
    if (!device_->paceUsbFs()) return;
    const Clock::time_point now = Clock::now();
    if (next > now) std::this_thread::sleep_until(next);
    next = std::max(now, next) + kUsbFsInterval;
  }

  // A device that is gone fails at once; one that is silent lets the
  // transfer run into its time limit.
  int silentOrGone(int timeoutMs) {
    if (device_->state() != ZEF_SimHidState::unplugged && timeoutMs > 0)
      std::this_thread::sleep_for(std::chrono::milliseconds(timeoutMs));
    return -1;
  }

  std::shared_ptr<ZEF_SimHidDevice> device_;
  Clock::time_point nextOut_{};
  Clock::time_point nextIn_{};
};

// The one simulated device under its path, to be seen and not reached.
class ListedOnly final : public HidBackend {
 public:
  ListedOnly(std::string path, std::string image, bool present)
      : path_(std::move(path)), image_(std::move(image)), present_(present) {}
  std::vector<HidBackendDevice> enumerate() override {
    if (!present_) return {};
    return {HidBackendDevice{path_, kHidVendorId, kHidProductId}};
  }
  std::unique_ptr<HidBackendLink> open(std::string_view) override { return nullptr; }
  std::string lockPath(std::string_view path) override {
    return path == path_ ? image_ : std::string();
  }

 private:
  std::string path_;
  std::string image_;
  bool present_;
};

}  // namespace

// The devices are shared and may outlive the backend, so their hooks are cleared to stop reports
// to its handler.
ZEF_SimHidBackend::~ZEF_SimHidBackend() {
  std::lock_guard guard(lock_);
  for (const Entry& e : entries_) e.device->setPresenceHook({});
}

void ZEF_SimHidBackend::add(std::string path, std::shared_ptr<ZEF_SimHidDevice> device,
                            std::uint16_t vendorId, std::uint16_t productId) {
  if (!device) return;
  std::lock_guard guard(lock_);
  entries_.push_back(
      Entry{HidBackendDevice{std::move(path), vendorId, productId}, std::move(device)});
  // A device added after setPresenceHandler gets the current handler here; earlier ones get it
  // from that call.
  hook(entries_.back());
}

void ZEF_SimHidBackend::hook(const Entry& entry) {
  // An empty handler must not be wrapped, since calling an empty std::function throws.
  if (!*handler_) {
    entry.device->setPresenceHook({});
    return;
  }
  // The hook holds its own share of the handler and a copy of the id, so it needs neither the
  // backend nor its lock when it runs.
  entry.device->setPresenceHook(
      [handler = handler_, id = entry.id](bool present) { (*handler)(id, present); });
}

void ZEF_SimHidBackend::setPresenceHandler(PresenceHandler handler) {
  std::lock_guard guard(lock_);
  // A new object rather than the old one changed: a hook running now keeps its own.
  handler_ = std::make_shared<PresenceHandler>(std::move(handler));
  for (const Entry& e : entries_) hook(e);
}

std::vector<HidBackendDevice> ZEF_SimHidBackend::enumerate() {
  std::lock_guard guard(lock_);
  std::vector<HidBackendDevice> out;
  for (const Entry& e : entries_)
    if (e.device->state() != ZEF_SimHidState::unplugged) out.push_back(e.id);
  return out;
}

std::unique_ptr<HidBackendLink> ZEF_SimHidBackend::open(std::string_view path) {
  // device takes lock_ itself, so it is called without the lock. The link shares ownership of what
  // it returns and keeps working without the backend; a later unplugging shows up as failed
  // transfers.
  std::shared_ptr<ZEF_SimHidDevice> d = device(path);
  if (!d || d->state() == ZEF_SimHidState::unplugged) return nullptr;
  return std::make_unique<SimLink>(std::move(d));
}

std::string ZEF_SimHidBackend::lockPath(std::string_view path) {
  const std::shared_ptr<ZEF_SimHidDevice> d = device(path);
  return d ? d->imagePath() : std::string();
}

std::string ZEF_SimHidBackend::firstPath() const {
  std::lock_guard guard(lock_);
  return entries_.empty() ? std::string() : entries_.front().id.path;
}

std::shared_ptr<ZEF_SimHidDevice> ZEF_SimHidBackend::device(std::string_view path) const {
  std::lock_guard guard(lock_);
  for (const Entry& e : entries_)
    if (e.id.path == path) return e.device;
  return nullptr;
}

ZEF_Result<std::unique_ptr<ZEF_SimHidBackend>> ZEF_Sim_openHid(std::string_view deviceText) {
  const ZEF_Result<ZEF_SimHidOptions> options = ZEF_SimHid_parseOptions(deviceText);
  if (!options) return ZEF_Failure{options.error()};
  std::string error;
  std::shared_ptr<ZEF_SimHidDevice> device = ZEF_SimHidDevice::open(*options, &error);
  if (!device) return ZEF_Failure{error};
  auto backend = std::make_unique<ZEF_SimHidBackend>();
  // The path is the prefix plus the image name, the same as ZEF_Sim_listHid builds, so a path from
  // a listing also opens here.
  backend->add(std::string(kSimHidPrefix) + options->image, std::move(device));
  return backend;
}

ZEF_Result<std::unique_ptr<HidBackend>> ZEF_Sim_listHid(std::string_view deviceText) {
  const ZEF_Result<ZEF_SimHidOptions> options = ZEF_SimHid_parseOptions(deviceText);
  if (!options) return ZEF_Failure{options.error()};
  // A device told to vanish after no report at all is gone from the start.
  const bool present = options->unplugAfter.value_or(1) != 0;
  return std::unique_ptr<HidBackend>(std::make_unique<ListedOnly>(
      std::string(kSimHidPrefix) + options->image, options->image, present));
}
