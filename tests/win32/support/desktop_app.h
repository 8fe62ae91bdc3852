// The desktop program in this process, as the Win32 tests drive it: the real
// start-up, controller, main window and window layer over simulated HID
// devices, with no index server and no map. The test's thread is the window
// thread: it pumps the messages while it waits (win32test::waitFor).
#pragma once

#include <windows.h>

#include <memory>
#include <string>

#include "app/app_main.h"
#include "hosts/desktop.h"
#include "platform/sim/hid_sim_backend.h"
#include "support/win32_driver.h"
#include "win32/dialogs.h"
#include "win32/shell.h"

namespace win32test {

class DesktopApp {
 public:
  // online false: a build whose brand has no update-index URL.
  explicit DesktopApp(bool online = true) : online_(online) {}
  ~DesktopApp() {
    shell_.shutDown();
    app_.reset();
  }
  DesktopApp(const DesktopApp&) = delete;
  DesktopApp& operator=(const DesktopApp&) = delete;

  std::shared_ptr<ZEF_SimHidDevice> addHid(const std::string& path,
                                           const ZEF_SimHidOptions& options = {}) {
    std::string error;
    std::shared_ptr<ZEF_SimHidDevice> device = ZEF_SimHidDevice::open(options, &error);
    hid_->add(path, device);
    return device;
  }

  bool start() {
    ZEF_AppConfig config;
    config.executable = L"C:\\Program Files\\Tarnlo\\tarnlo.exe";
    config.hid = hid_;
    config.installMachines = &ZEF_Host_installMachines;
    config.prepareProvinceMap = false;
    const bool online = online_;
    config.indexUrl = [online]() -> std::optional<std::string> {
      if (!online) return std::nullopt;
      return std::string("http://127.0.0.1:9/Update/TOLV.txt");
    };
    app_ = ZEF_App_start(shell_, std::move(config));
    return app_ != nullptr && window() != nullptr;
  }

  ZEF_App& app() { return *app_; }
  ZEF_Win32Shell& shell() { return shell_; }
  ZEF_Win32WindowLayer* layer() const { return shell_.layer(); }
  HWND window() const { return shell_.window(); }
  HWND control(int id) const { return GetDlgItem(window(), id); }
  std::wstring title() const { return textOf(window()); }

 private:
  bool online_;
  std::shared_ptr<ZEF_SimHidBackend> hid_ = std::make_shared<ZEF_SimHidBackend>();
  ZEF_Win32Shell shell_;
  std::unique_ptr<ZEF_App> app_;
};

}  // namespace win32test
