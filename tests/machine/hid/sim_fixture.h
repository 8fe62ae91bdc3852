// A HID device on the simulator for transport tests, with a tap between the
// transport and the simulated link that records what the host sends and can
// spoil single reads.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "machine/hid/hid_commands.h"
#include "machine/hid/hid_device.h"
#include "platform/sim/hid_sim_backend.h"
#include "support/package_data.h"
#include "support/tap_backend.h"

namespace hidtest {

using Report = std::array<std::uint8_t, kHidReportSize>;

struct Tap {
  std::vector<Report> sent;  // every report the host wrote
  int reads = 0;
  std::map<int, int> readOverride;  // 1-based read number -> transferred count to give instead
};

class TapLink : public HidBackendLink {
 public:
  TapLink(std::unique_ptr<HidBackendLink> inner, Tap* tap) : inner_(std::move(inner)), tap_(tap) {}
  int write(std::span<const std::uint8_t, kHidReportSize> report, int timeoutMs) override {
    Report copy;
    std::copy(report.begin(), report.end(), copy.begin());
    tap_->sent.push_back(copy);
    return inner_->write(report, timeoutMs);
  }
  int read(std::span<std::uint8_t, kHidReportSize> report, int timeoutMs) override {
    const int number = ++tap_->reads;
    const auto it = tap_->readOverride.find(number);
    if (it != tap_->readOverride.end()) return it->second;
    return inner_->read(report, timeoutMs);
  }

 private:
  std::unique_ptr<HidBackendLink> inner_;
  Tap* tap_;
};

using TapBackend = testsupport::TapBackend<TapLink, Tap>;

inline constexpr char kPath[] = "sim-hid:test";

// A device opened on a simulated one; the flash lives in memory.
struct SimHid {
  explicit SimHid(ZEF_SimHidOptions options = {}, int timeoutMs = 50) {
    options.image.clear();
    std::string error;
    sim = ZEF_SimHidDevice::open(options, &error);
    EXPECT_TRUE(sim) << error;
    backend.add(kPath, sim);
    device = ZEF_HidDevice_create(&tapped);
    device->timeoutMs = timeoutMs;
    EXPECT_EQ(ZEF_HidDevice_open(device.get(), kPath), 1);
    device->firmwareVersion = options.firmware;
  }
  ZEF_HidDevice* operator->() { return device.get(); }
  ZEF_HidDevice* get() { return device.get(); }

  std::shared_ptr<ZEF_SimHidDevice> sim;
  ZEF_SimHidBackend backend;
  Tap tap;
  TapBackend tapped{&backend, &tap};
  std::unique_ptr<ZEF_HidDevice> device;
};

inline ZEF_SimHidOptions withCapacity(std::uint32_t capacity) {
  ZEF_SimHidOptions o;
  o.capacity = capacity;
  return o;
}

inline std::vector<std::uint8_t> pattern(std::size_t n, std::uint8_t seed = 1) {
  return testsupport::pattern(n, seed);
}

}  // namespace hidtest
