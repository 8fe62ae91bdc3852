#include <windows.h>

#include "platform/events/message_loop.h"

ZEF_MessageLoopTurn ZEF_MessageLoop_wait(const std::vector<ZEF_MessageLoopSource>& sources,
                                         int timeoutMs) {
  struct Watched {
    HANDLE handle;
    const ZEF_MessageLoopSource* source;
  };
  std::vector<Watched> watched;
  std::vector<HANDLE> handles;
  for (const ZEF_MessageLoopSource& s : sources) {
    if (s.source == nullptr) continue;
    for (const ZEF_EventWatch& w : s.source->watches()) {
      if (w.handle == 0 || handles.size() >= MAXIMUM_WAIT_OBJECTS - 1) continue;
      watched.push_back({reinterpret_cast<HANDLE>(w.handle), &s});
      handles.push_back(watched.back().handle);
    }
  }
  ZEF_MessageLoopTurn turn;
  (void)MsgWaitForMultipleObjectsEx(static_cast<DWORD>(handles.size()), handles.data(),
                                    timeoutMs < 0 ? INFINITE : static_cast<DWORD>(timeoutMs),
                                    QS_ALLINPUT, MWMO_INPUTAVAILABLE);
  MSG message;
  while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
    if (message.message == WM_QUIT) {
      turn.quit = true;
      turn.quitCode = static_cast<int>(message.wParam);
      break;
    }
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
  // After the messages: a window's message may just have set its source.
  const ZEF_MessageLoopSource* drained = nullptr;
  for (const Watched& w : watched) {
    if (w.source == drained || WaitForSingleObject(w.handle, 0) != WAIT_OBJECT_0) continue;
    drained = w.source;
    for (const ZEF_DeviceEvent& event : w.source->source->drain()) {
      ++turn.events;
      if (w.source->handler) w.source->handler(event);
    }
  }
  return turn;
}
