// The device window of one process. Every program in a Wine prefix (or on a
// Windows desktop) sees every other's top-level windows, so a test that runs
// beside others finds its own window by its process, not by its class alone.
#pragma once

#include <windows.h>

#include "platform/events/device_window.h"

inline HWND deviceWindowOf(DWORD process) {
  for (HWND window = FindWindowExW(nullptr, nullptr, kZEF_DeviceWindowClass, nullptr);
       window != nullptr;
       window = FindWindowExW(nullptr, window, kZEF_DeviceWindowClass, nullptr)) {
    DWORD owner = 0;
    GetWindowThreadProcessId(window, &owner);
    if (owner == process) return window;
  }
  return nullptr;
}
