// The device events of Windows: a hidden top-level window registered for
// device-interface notifications of the main window's five classes (USB
// device, volume, disk, HID, network). WM_DEVICECHANGE arrivals and
// removals become events (the interface classes and paths of
// machine/device_events.h); a volume's, which the system sends to every
// top-level window, one per drive letter of its mask. The window sets the
// source's event when one is queued: the watch to wait on, beside the
// thread's messages (ZEF_MessageLoop_wait). Create the source on the thread
// that runs the message loop, and let it go there: the window's messages come
// to that thread, and only it can destroy the window.
#pragma once

#include <memory>
#include <string>

#include "machine/device_events.h"

// Null when the window or its event cannot be made (why: the system's text).
std::unique_ptr<ZEF_DeviceEventSource> ZEF_DeviceEvents_createWindow(std::string* why = nullptr);

// The window's class name, by which another program finds it (a test sends
// it WM_DEVICECHANGE).
inline constexpr wchar_t kZEF_DeviceWindowClass[] = L"TarnloDeviceEvents";
