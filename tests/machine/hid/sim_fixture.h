// A HID device on the simulator for transport tests, with a tap between the
// transport and the simulated link that records what the host sends and can
// spoil single reads.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "machine/hid/hid_commands.h"
#include "machine/hid/hid_device.h"
#include "platform/sim/hid_sim_backend.h"
#include "support/hid_tap.h"
#include "support/package_data.h"

namespace hidtest {

using Report = testsupport::HidReport;
using Tap = testsupport::HidTap;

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
  testsupport::HidTapBackend tapped{&backend, &tap};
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
