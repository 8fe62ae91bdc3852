// The Update job as the whole-stack tests drive it: the recording window
// layer, the progress display, the machine manager, the job's context, and
// what the job's check plans for the connected machine, to compare the
// device's data with.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/fake_window_layer.h"
#include "app/online_state.h"
#include "app/progress_display.h"
#include "app/update_job.h"
#include "app/update_window.h"
#include "machine/machine_manager.h"
#include "package/package.h"
#include "package/roll.h"

namespace testsupport {

struct UpdateHarness {
  UpdateHarness() {
    display.window = &window;
    // The window's dialogs; the file and the box come with each update().
    request = ZEF_UpdateWindow_request(window, nullptr);
    request.progress = &display;
    request.updating = &updating;
  }
  UpdateHarness(const UpdateHarness&) = delete;
  UpdateHarness& operator=(const UpdateHarness&) = delete;

  // The stack's manager, reporting its progress to the display; the job acts on it.
  ZEF_MachineManager* createManager() {
    manager = ZEF_MachineManager_create(ZEF_UpdateJob_writeProgress(&display));
    return manager.get();
  }
  ZEF_MachineManager* devices() const { return manager.get(); }

  // The job as the main window runs it: the file and the box in its
  // controls, the index's package, the end shown in the window.
  ZEF_UpdateReport update(const std::filesystem::path& package, bool onlyGps = false) {
    window.setText(ZEF_ID_PACKAGE_PATH, std::u16string(package.u16string()));
    window.setChecked(ZEF_ID_ONLY_GPS, onlyGps);
    ZEF_UpdateRequest run = request;
    const ZEF_UpdateRequest asked = ZEF_UpdateWindow_request(window, nullptr);
    run.packagePath = asked.packagePath;
    run.onlyGps = asked.onlyGps;
    run.online = online.package();
    const ZEF_UpdateReport report = ZEF_UpdateJob_execute(run, manager.get());
    ZEF_UpdateWindow_finish(window, report, kTitlePrefix, manager.get());
    return report;
  }

  static constexpr char16_t kTitlePrefix[] = u"tarnlo(V2.0.15)";

  ZEF_FakeWindowLayer window;
  ZEF_ProgressDisplay display;
  std::unique_ptr<ZEF_MachineManager> manager;
  ZEF_OnlineState online;
  std::atomic<int> updating{0};
  // What every update() asks besides its file: the stack's own settings
  // (toolFolder, beforeWrite, verify) go here.
  ZEF_UpdateRequest request;
};

// What the job's check plans for the connected machine.
struct Expected {
  ZEF_UpdatePlan plan;
  PackagePtr package;
};

inline void planFor(const ZEF_MachineManager* manager, const std::filesystem::path& path,
                    Expected& e) {
  e.package = ZEF_Package_load(path);
  ASSERT_TRUE(e.package);
  ZEF_UpdateJob_setSectionFlags(e.plan, false);
  ASSERT_EQ(ZEF_Machine_checkPackage(manager, e.package.get(), &e.plan), 0);
}

// A planned section's bytes as the device holds them once descrambled.
inline std::vector<std::uint8_t> plainOf(const ZEF_PlanData& data) {
  std::vector<std::uint8_t> bytes(data.bytes().begin(), data.bytes().end());
  if (data.scrambled()) {
    ZEF_RollState state = ZEF_Roll_beginDescramble();
    ZEF_Roll_descramble(&state, bytes);
  }
  return bytes;
}

inline bool allFF(const std::vector<std::uint8_t>& bytes) {
  return std::all_of(bytes.begin(), bytes.end(), [](std::uint8_t b) { return b == 0xFF; });
}

}  // namespace testsupport
