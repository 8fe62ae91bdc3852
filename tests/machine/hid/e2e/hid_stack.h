// The whole HID stack for tests: packages built by the package builder from
// a manifest made in code, a simulated device behind the tap
// (support/hid_tap.h) that records what the host sends, the machine manager with the HID machine
// factory, and the Update job over the recording window layer.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "app/fake_window_layer.h"
#include "app/update_job.h"
#include "machine/hid/hid_frame.h"
#include "machine/hid/hid_machine.h"
#include "machine/machine_manager.h"
#include "platform/sim/hid_sim_backend.h"
#include "support/hid_package.h"
#include "support/hid_tap.h"
#include "support/log_capture.h"
#include "support/update_harness.h"
#include "zef_common/log.h"

namespace hidstack {

// A host report as the tap saw it: the frame it carried, if it was one.
struct SentFrame {
  std::uint64_t report = 0;  // 1-based number of the host report
  std::uint8_t command = 0;
  std::uint32_t a = 0;
  std::uint32_t b = 0;
  std::uint32_t c = 0;
  std::uint8_t option = 0;
  std::uint32_t d = 0;
};

// The frame a host report carried, if it was one.
inline std::optional<SentFrame> frameOf(const testsupport::HidTap::Write& w) {
  const ZEF_HidFrame frame = ZEF_HidFrame_fromPayload(std::span(w.report).subspan(1));
  if (!ZEF_HidFrame_isValid(frame)) return std::nullopt;
  return SentFrame{w.number,
                   ZEF_HidFrame_command(frame),
                   ZEF_HidFrame_a(frame),
                   ZEF_HidFrame_b(frame),
                   ZEF_HidFrame_c(frame),
                   ZEF_HidFrame_option(frame),
                   ZEF_HidFrame_d(frame)};
}

inline constexpr char kPath[] = "sim-hid:e2e";

using testsupport::LogCapture;

// A simulated device, the stack's manager with the HID factory, and the
// job's window and context.
struct Stack : testsupport::UpdateHarness {
  explicit Stack(ZEF_SimHidOptions options = {}) {
    std::string error;
    sim = ZEF_SimHidDevice::open(options, &error);
    EXPECT_TRUE(sim) << error;
    simBackend = std::make_shared<ZEF_SimHidBackend>();
    simBackend->add(kPath, sim);
    backend = std::make_shared<testsupport::HidTapBackend>(simBackend, &tap);
    ZEF_MachineManager* created = createManager();
    ZEF_HidMachineDeps deps;
    deps.backend = backend;
    deps.timeoutMs = 50;
    ZEF_MachineHid_register(*created, deps);
  }
  ~Stack() { manager.reset(); }

  int open() { return ZEF_Machine_open(manager.get(), ZEF_MACHINE_HID, kPath, {}, 0); }

  ZEF_MachineHid* machine() {
    return dynamic_cast<ZEF_MachineHid*>(ZEF_MachineManager_current(manager.get()).get());
  }

  Bytes flash(std::uint32_t address, std::size_t length) const {
    return sim->flashCopy(address, length);
  }

  // The host report number of the first frame with this command and A.
  std::uint64_t frameReport(std::uint8_t command, std::uint32_t a) {
    for (const SentFrame& f : frames())
      if (f.command == command && f.a == a) return f.report;
    return 0;
  }
  // The frames the host sent since the tap was last cleared.
  std::vector<SentFrame> frames() {
    std::vector<SentFrame> out;
    for (const auto& w : tap.writes())
      if (auto f = frameOf(w)) out.push_back(*f);
    return out;
  }
  // Runs as each frame goes out, on the transfer's thread.
  void onFrame(std::function<void(const SentFrame&)> hook) {
    tap.onWrite = [hook = std::move(hook)](const testsupport::HidTap::Write& w) {
      if (auto f = frameOf(w)) hook(*f);
    };
  }

  std::shared_ptr<ZEF_SimHidDevice> sim;
  std::shared_ptr<ZEF_SimHidBackend> simBackend;
  testsupport::HidTap tap;
  std::shared_ptr<testsupport::HidTapBackend> backend;
};

// Where two images part: empty when they are the same (the bytes of a
// whole image would flood a failure's message).
inline std::string differs(const std::string& a, const std::string& b) {
  if (a == b) return {};
  const auto at = std::mismatch(a.begin(), a.end(), b.begin(), b.end());
  char text[96];
  std::snprintf(text, sizeof text, "sizes %zu and %zu, first difference at 0x%zX", a.size(),
                b.size(), static_cast<std::size_t>(at.first - a.begin()));
  return text;
}

inline ZEF_SimHidOptions capacity(std::uint32_t bytes) {
  ZEF_SimHidOptions o;
  o.capacity = bytes;
  return o;
}

}  // namespace hidstack
