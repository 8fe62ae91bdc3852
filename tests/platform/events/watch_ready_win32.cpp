/*
 * Waits on the source's non-zero handles until one is signalled or the time is up.
 */
#include <windows.h>

#include <vector>

#include "platform/events/watch_ready.h"

bool testsupport::anyWatchReady(ZEF_DeviceEventSource& source, int timeoutMs) {
  std::vector<HANDLE> handles;
  for (const ZEF_EventWatch& w : source.watches()) {
    if (w.handle != 0) handles.push_back(reinterpret_cast<HANDLE>(w.handle));
  }
  if (handles.empty()) return false;
  const DWORD result = WaitForMultipleObjects(static_cast<DWORD>(handles.size()), handles.data(),
                                              FALSE, static_cast<DWORD>(timeoutMs));
  // WAIT_TIMEOUT and WAIT_FAILED both lie above this range, so they count as not ready.
  return result < WAIT_OBJECT_0 + handles.size();
}
