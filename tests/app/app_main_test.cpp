// Start-up without a windowing system: the title prefix from the
// executable's name, the order of the start-up steps and the exit code when
// the main window cannot be made, over a shell that stands in for Qt and the
// recording window layer. (The command line of tarnlo is the host's:
// tests/hosts/desktop_args_test.cpp.)
#include "app/app_main.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/fake_window_layer.h"
#include "machine/hid/hid_machine.h"
#include "machine/machine_manager.h"
#include "platform/sim/hid_sim_backend.h"
#include "support/temp_dir.h"
#include "zef_common/str.h"

namespace {

TEST(AppState, TheTitlePrefixIsTheExecutablesNameAndTheVersion) {
  const std::pair<const char*, const char16_t*> cases[] = {
      {"/usr/bin/tarnlo", u"tarnlo(V2.0.15)"},
      {"/opt/Tarnlo/Tarnlo.exe", u"Tarnlo(V2.0.15)"},
      {"/opt/tarnlo.d/tarnlo.v2.bin", u"tarnlo.v2(V2.0.15)"},  // cut at the last dot
      {"build/tarnlo-gui", u"tarnlo-gui(V2.0.15)"},
  };
  for (const auto& [path, prefix] : cases) EXPECT_EQ(ZEF_App_titlePrefix(path), prefix) << path;
  // At most 255 units, whatever the name.
  EXPECT_EQ(ZEF_App_titlePrefix("/bin/" + std::string(400, 'n')).size(), 255u);
}

// A shell that stands in for Qt: the recording window layer as the main
// window, a loop that ends at once, and the order of what start-up asked.
class StandInShell : public ZEF_AppShell {
 public:
  explicit StandInShell(std::vector<std::string>* steps, bool canMakeWindow = true)
      : steps_(steps), canMakeWindow_(canMakeWindow) {}
  ZEF_WindowLayer* createMainWindow(ZEF_MainWindow& controller, ZEF_DeviceEventSource*) override {
    steps_->push_back("window " + std::to_string(controller.height()));
    return canMakeWindow_ ? &window : nullptr;
  }
  void showMainWindow() override { steps_->push_back("show"); }
  int runLoop() override {
    steps_->push_back("loop: " + ZEF_Str_toNarrow(window.title()));
    return 0;
  }
  void shutDown() override { steps_->push_back("shut down"); }
  ZEF_FakeWindowLayer window;

 private:
  std::vector<std::string>* steps_;
  bool canMakeWindow_;
};

ZEF_AppConfig standInConfig(const testsupport::TempDir& dir, std::vector<std::string>* steps) {
  ZEF_AppConfig config;
  config.executable = "/usr/bin/tarnlo";
  config.indexUrl = [] { return std::optional<std::string>(); };
  config.jieli.tempFolder = dir.path();
  config.jieli.fetchTool = false;
  config.prepareProvinceMap = false;
  config.closeDashcamTools = [steps] { steps->push_back("close dashcam tools"); };
  return config;
}

TEST(AppMain, StartUpInOrderThenTheLoop) {
  testsupport::TempDir dir;
  std::vector<std::string> steps;
  StandInShell shell(&steps);
  ZEF_AppConfig config = standInConfig(dir, &steps);
  auto hid = std::make_shared<ZEF_SimHidBackend>();
  std::string error;
  hid->add("sim-hid:one", ZEF_SimHidDevice::open(ZEF_SimHidOptions{}, &error));
  config.hid = hid;
  // The HID kind over the simulated backend; the host would give every kind.
  config.installMachines = [](ZEF_MachineManager& manager, const ZEF_AppConfig& wired) {
    ZEF_HidMachineDeps deps;
    deps.backend = wired.hid;
    ZEF_MachineHid_register(manager, deps);
  };
  EXPECT_EQ(ZEF_App_main(shell, std::move(config)), 0);
  ASSERT_EQ(steps.size(), 5u);
  const std::vector<std::string> expected = {"close dashcam tools", "window 270", "show"};
  EXPECT_EQ(std::vector<std::string>(steps.begin(), steps.begin() + 3), expected);
  // The device was connected by the start-up's HID scan before the loop ran.
  EXPECT_EQ(steps[3].rfind("loop: tarnlo(V2.0.15)   GPS Connected   V:", 0), 0u) << steps[3];
  EXPECT_EQ(steps[4], "shut down");
  // The Jieli driver was started on the way, with its folder below the given one.
  EXPECT_EQ(ZEF_Jieli_toolFolder().parent_path().parent_path(), dir.path());
}

TEST(AppMain, NoMainWindowEndsTheRunWith16) {
  testsupport::TempDir dir;
  std::vector<std::string> steps;
  StandInShell shell(&steps, false);
  EXPECT_EQ(ZEF_App_main(shell, standInConfig(dir, &steps)), kZEF_AppNoWindow);
  EXPECT_EQ(steps.back(), "shut down");
  EXPECT_EQ(std::count(steps.begin(), steps.end(), "show"), 0);
}

}  // namespace
