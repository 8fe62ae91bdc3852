#include "platform/hid/hidapi_backend.h"

#include <hidapi/hidapi.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <set>
#include <string>
#include <thread>

namespace {

// The state a link shares with its writer thread; whoever ends last frees it.
struct WriterState {
  std::mutex lock;
  std::condition_variable wake;
  hid_device* device = nullptr;
  bool stop = false;
  bool pending = false;
  bool done = false;
  int result = -1;
  std::array<unsigned char, kHidReportSize> report{};
};

void writerLoop(std::shared_ptr<WriterState> s) {
  std::unique_lock guard(s->lock);
  for (;;) {
    s->wake.wait(guard, [&] { return s->pending || s->stop; });
    if (s->pending) {
      const std::array<unsigned char, kHidReportSize> report = s->report;
      guard.unlock();
      const int n = hid_write(s->device, report.data(), report.size());
      guard.lock();
      s->result = n;
      s->pending = false;
      s->done = true;
      s->wake.notify_all();
      continue;
    }
    break;  // stop, nothing pending
  }
  hid_close(s->device);
  s->device = nullptr;
}

class HidapiLink : public HidBackendLink {
 public:
  explicit HidapiLink(hid_device* device) : state_(std::make_shared<WriterState>()) {
    state_->device = device;
    writer_ = std::thread(writerLoop, state_);
  }

  ~HidapiLink() override {
    {
      std::lock_guard guard(state_->lock);
      state_->stop = true;
    }
    state_->wake.notify_all();
    // A write the system still holds must not hold up the close: the writer
    // closes the device itself once that write returns.
    if (broken_)
      writer_.detach();
    else
      writer_.join();
  }

  int write(std::span<const std::uint8_t, kHidReportSize> report, int timeoutMs) override {
    if (broken_) return -1;
    std::unique_lock guard(state_->lock);
    std::copy(report.begin(), report.end(), state_->report.begin());
    state_->pending = true;
    state_->done = false;
    state_->wake.notify_all();
    const auto limit = std::chrono::milliseconds(std::max(timeoutMs, 0));
    if (!state_->wake.wait_for(guard, limit, [&] { return state_->done; })) {
      broken_ = true;
      return -1;
    }
    return state_->result < 0 ? -1 : std::min(state_->result, static_cast<int>(kHidReportSize));
  }

  int read(std::span<std::uint8_t, kHidReportSize> report, int timeoutMs) override {
    if (broken_) return -1;
    // The writer is idle here (every write waited for it), so reading from
    // this thread does not race it.
    const int n = hid_read_timeout(state_->device, report.data() + 1, kHidPayloadSize,
                                   std::max(timeoutMs, 0));
    if (n <= 0) return -1;  // 0 is the time limit
    report[0] = 0;
    return n + 1;
  }

 private:
  std::shared_ptr<WriterState> state_;
  std::thread writer_;
  bool broken_ = false;
};

class HidapiBackend : public HidBackend {
 public:
  std::vector<HidBackendDevice> enumerate() override {
    std::vector<HidBackendDevice> out;
    hid_device_info* list = hid_enumerate(0, 0);
    // hidraw lists one entry per top-level usage of a device; one per path is enough.
    std::set<std::string> seen;
    for (hid_device_info* d = list; d; d = d->next) {
      if (!d->path || !seen.insert(d->path).second) continue;
      out.push_back(HidBackendDevice{d->path, d->vendor_id, d->product_id});
    }
    hid_free_enumeration(list);
    return out;
  }

  std::unique_ptr<HidBackendLink> open(std::string_view path) override {
    const std::string text(path);
    hid_device* device = hid_open_path(text.c_str());
    if (!device) return nullptr;
    try {
      return std::make_unique<HidapiLink>(device);
    } catch (...) {
      hid_close(device);
      return nullptr;
    }
  }

  // The hidraw backend's paths are the device nodes themselves.
  std::string lockPath(std::string_view path) override {
    return path.starts_with('/') ? std::string(path) : std::string();
  }
};

}  // namespace

std::unique_ptr<HidBackend> ZEF_HidBackend_createHidapi() {
  static const int initialised = hid_init();
  if (initialised != 0) return nullptr;
  return std::make_unique<HidapiBackend>();
}
