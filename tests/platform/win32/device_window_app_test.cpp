// The desktop program's start-up with the device window as its event source
// and a loop of ZEF_MessageLoop_wait, while another process in the system's
// place sends the window a HID device's arrival and removal: the main
// window's rules connect the device and let it go.
#include <gtest/gtest.h>
#include <windows.h>

#include <chrono>
#include <string>
#include <vector>

#include "app/app_main.h"
#include "app/fake_window_layer.h"
#include "machine/hid/hid_machine.h"
#include "machine/machine_manager.h"
#include "platform/events/device_window.h"
#include "platform/events/message_loop.h"
#include "platform/sim/hid_sim_backend.h"
#include "support/child_process.h"
#include "support/temp_dir.h"
#include "zef_common/str.h"

namespace {

// The same text goes to the simulated backend as the device's key and to the sender as the name in
// its record, so the path in the window's event names a device the backend holds.
const char kOursPath[] =
    R"(\\?\HID#VID_0416&PID_B500#7&1a2b3c&0&0000#{4d1e55b2-f16f-11cf-88cb-001111000030})";

// Plays the whole session inside runLoop. createMainWindow has to run first, since the waits use
// the controller and the event source it stores.
class SenderShell : public ZEF_AppShell {
 public:
  SenderShell(std::shared_ptr<ZEF_SimHidBackend> hid, const testsupport::TempDir& dir)
      : hid_(std::move(hid)), dir_(dir) {}
  ZEF_WindowLayer* createMainWindow(ZEF_MainWindow& controller,
                                    ZEF_DeviceEventSource* events) override {
    controller_ = &controller;
    events_ = events;
    return &window;
  }
  void showMainWindow() override {}
  int runLoop() override {
    titles.push_back(ZEF_Str_toNarrow(window.title()));
    // The device comes, and the system says so from another process.
    std::string error;
    // Added before the sender starts, so the device is there to be opened when the arrival is
    // handled. Nothing takes it out again: the later "No hardware connected!" has to come from the
    // removal event.
    hid_->add(kOursPath, ZEF_SimHidDevice::open(ZEF_SimHidOptions{}, &error));
    if (!sendAndWait("arrival", "GPS Connected")) return 1;
    if (!sendAndWait("removal", "No hardware connected!")) return 1;
    return 0;
  }
  void shutDown() override {}

  ZEF_FakeWindowLayer window;
  std::vector<std::string> titles;
  int exitCodes = 0;

 private:
  // The sender's message is answered by this thread's loop, so the loop runs
  // while the sender does.
  bool sendAndWait(const char* change, const std::string& title) {
    // Started without waiting for its end. The sender's SendMessageTimeoutW blocks until this
    // thread dispatches the message, so waiting for the child first would hold both until the
    // sender gives up after 10 s with exit code 2.
    const testsupport::StartedChild sender = testsupport::startChild(
        dir_.path(), {TARNLO_DEVICE_CHANGE_SENDER, std::to_string(GetCurrentProcessId()), change,
                      "hid", kOursPath});
    const bool shown = waitForTitle(title);
    // Waited for even when the title never showed, so that its exit code still counts.
    const testsupport::ChildRun run = testsupport::waitChild(sender);
    exitCodes += run.exitCode;
    return shown && run.exitCode == 0;
  }
  bool waitForTitle(const std::string& part) {
    // Each turn waits at most 100 ms, so the limit is checked again even when no message or event
    // comes.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < until) {
      ZEF_MessageLoop_wait(
          {{events_, [this](const ZEF_DeviceEvent& e) { controller_->onDeviceChange(e); }}}, 100);
      const std::string title = ZEF_Str_toNarrow(window.title());
      // Keeps only changes of title. back() needs an entry already there, which runLoop pushes
      // before the first wait.
      if (titles.back() != title) titles.push_back(title);
      if (title.find(part) != std::string::npos) return true;
    }
    return false;
  }

  std::shared_ptr<ZEF_SimHidBackend> hid_;
  const testsupport::TempDir& dir_;
  ZEF_MainWindow* controller_ = nullptr;
  ZEF_DeviceEventSource* events_ = nullptr;
};

TEST(DeviceWindow, AnotherProcesssDeviceChangeReachesTheMainWindowsRules) {
  testsupport::TempDir dir;
  auto hid = std::make_shared<ZEF_SimHidBackend>();
  SenderShell shell(hid, dir);
  ZEF_AppConfig config;
  config.executable = "C:\\Tarnlo\\tarnlo.exe";
  config.indexUrl = [] { return std::optional<std::string>(); };
  config.jieli.tempFolder = dir.path();
  config.jieli.fetchTool = false;
  config.prepareProvinceMap = false;
  config.closeDashcamTools = [] {};
  config.hid = hid;
  std::string why;
  config.events = ZEF_DeviceEvents_createWindow(&why);
  ASSERT_TRUE(config.events) << why;
  // Takes the backend from the configuration it is handed, because the local one has been moved
  // into ZEF_App_main by the time this runs.
  config.installMachines = [](ZEF_MachineManager& manager, const ZEF_AppConfig& wired) {
    ZEF_HidMachineDeps deps;
    deps.backend = wired.hid;
    ZEF_MachineHid_register(manager, deps);
  };
  EXPECT_EQ(ZEF_App_main(shell, std::move(config)), 0);
  // A sum of the sender's codes, none of them negative, so 0 means that no run failed.
  EXPECT_EQ(shell.exitCodes, 0) << "the sender found the window";
  ASSERT_GE(shell.titles.size(), 3u);
  EXPECT_NE(shell.titles.front().find("No hardware connected!"), std::string::npos);
  // Index 1 is the first change after start-up, so a passing title between the two states would
  // fail here.
  EXPECT_NE(shell.titles[1].find("GPS Connected"), std::string::npos) << shell.titles[1];
  EXPECT_NE(shell.titles.back().find("No hardware connected!"), std::string::npos);
}

}  // namespace
