// The Linux side: hidapi (hidraw), libudev with the mount table, the udev
// monitor, and the dashcam tool's windows through a Win32 helper under Wine.
#include "hosts/system_backends.h"

#include "app/app_main.h"
#include "platform/drives/linux_drive_backend.h"
#include "platform/events/udev_device_events.h"
#include "platform/hid/hidapi_backend.h"
#include "platform/toolwindow/wine_tool_windows.h"
#include "zef_common/log.h"

// A null pointer from the factory becomes a failure with its reason here, so a successful result
// holds a backend that can be used without a null check.
ZEF_Result<std::shared_ptr<HidBackend>> ZEF_Host_systemHid() {
  std::shared_ptr<HidBackend> backend = ZEF_HidBackend_createHidapi();
  if (!backend) return ZEF_Failure{"the HID library cannot be initialised"};
  return backend;
}

ZEF_Result<std::shared_ptr<DriveBackend>> ZEF_Host_systemDrives() {
  std::shared_ptr<DriveBackend> backend = ZEF_DriveBackend_createLinux();
  if (!backend) return ZEF_Failure{"the device library (libudev) cannot be initialised"};
  return backend;
}

std::shared_ptr<ZEF_DeviceEventSource> ZEF_Host_systemEvents() {
  return ZEF_DeviceEvents_createUdev();
}

// Each field is filled on its own: a library that cannot be initialised costs its own kind of
// device and the others still get theirs. A field already set on entry is kept, which makes a
// second call harmless and retries just what stayed null.
void ZEF_Host_realDevices(ZEF_AppConfig& config) {
  if (!config.hid) {
    config.hid = ZEF_HidBackend_createHidapi();
    if (!config.hid) ZEF_LOG("the HID library cannot be initialised: no HID devices");
  }
  if (!config.drives) {
    config.drives = ZEF_DriveBackend_createLinux();
    if (!config.drives) ZEF_LOG("libudev cannot be initialised: no disk devices");
  }
  if (!config.events) {
    config.events = ZEF_DeviceEvents_createUdev();
    if (!config.events) ZEF_LOG("no device events: devices are seen only at start-up");
  }
}

std::shared_ptr<ZEF_ToolWindows> ZEF_Host_toolWindows() {
  return std::make_shared<ZEF_WineToolWindows>();
}

// A temporary ZEF_WineToolWindows is built to ask for the path, so the answer needs no earlier
// call of ZEF_Host_toolWindows.
std::filesystem::path ZEF_Host_toolWindowHelper() { return ZEF_WineToolWindows().helperPath(); }

bool ZEF_Host_toolsRunUnderWine() { return true; }
