// The wait of a Windows message loop that also follows device-event
// sources: MsgWaitForMultipleObjectsEx on the sources' handles and the
// thread's messages together, so a window's messages (the device window's
// WM_DEVICECHANGE among them) are dispatched and every source whose handle
// is set is drained, on this thread.
#pragma once

#include <functional>
#include <vector>

#include "machine/device_events.h"

struct ZEF_MessageLoopSource {
  ZEF_DeviceEventSource* source = nullptr;
  std::function<void(const ZEF_DeviceEvent&)> handler;
};

struct ZEF_MessageLoopTurn {
  bool quit = false;  // WM_QUIT came (quitCode its wParam); the rest stay queued
  int quitCode = 0;
  int events = 0;  // handed to the handlers in this turn
};

// Waits up to timeoutMs (-1: no limit) for a message or a ready source, then
// dispatches every waiting message and drains every ready source.
ZEF_MessageLoopTurn ZEF_MessageLoop_wait(const std::vector<ZEF_MessageLoopSource>& sources,
                                         int timeoutMs);
