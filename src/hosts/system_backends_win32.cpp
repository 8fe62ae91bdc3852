// The Windows side: HID through SetupAPI and hid.dll, the removable drive
// letters with the storage I/O controls, the device window's
// WM_DEVICECHANGE, and the dashcam tool's windows reached in this process,
// the tool started elevated through the shell.
#include "app/app_main.h"
#include "hosts/system_backends.h"
#include "platform/drives/storage_drive_backend.h"
#include "platform/events/device_window.h"
#include "platform/hid/setupapi_hid_backend.h"
#include "platform/toolwindow/win32/win32_tool_windows.h"
#include "zef_common/log.h"
#include "zef_common/shell_execute.h"

ZEF_Result<std::shared_ptr<HidBackend>> ZEF_Host_systemHid() {
  return std::shared_ptr<HidBackend>(ZEF_HidBackend_createSetupApi());
}

ZEF_Result<std::shared_ptr<DriveBackend>> ZEF_Host_systemDrives() {
  return std::shared_ptr<DriveBackend>(ZEF_DriveBackend_createStorage());
}

std::shared_ptr<ZEF_DeviceEventSource> ZEF_Host_systemEvents() {
  std::string why;
  std::shared_ptr<ZEF_DeviceEventSource> events = ZEF_DeviceEvents_createWindow(&why);
  if (!events) ZEF_LOG("no device events (%s)", why.c_str());
  return events;
}

void ZEF_Host_realDevices(ZEF_AppConfig& config) {
  if (!config.hid) config.hid = ZEF_HidBackend_createSetupApi();
  if (!config.drives) config.drives = ZEF_DriveBackend_createStorage();
  if (!config.events) {
    config.events = ZEF_Host_systemEvents();
    if (!config.events) ZEF_LOG("no device events: devices are seen only at start-up");
  }
}

std::shared_ptr<ZEF_ToolWindows> ZEF_Host_toolWindows() {
  return std::make_shared<ZEF_Win32ToolWindows>(
      [](const std::filesystem::path& program, const std::filesystem::path&) {
        // The tool's own folder is the start's working folder.
        return ZEF_Window_shellExecuteExOpen(program) != 0;
      });
}

std::filesystem::path ZEF_Host_toolWindowHelper() { return {}; }

bool ZEF_Host_toolsRunUnderWine() { return false; }
