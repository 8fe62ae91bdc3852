#include "win32/shell.h"

#include <vector>

#include "app/main_window.h"
#include "win32/dialogs.h"
#include "zef_common/log.h"

ZEF_Win32Shell::ZEF_Win32Shell() = default;

ZEF_Win32Shell::~ZEF_Win32Shell() {
  shutDown();
  view_.reset();
  layer_.reset();
}

ZEF_WindowLayer* ZEF_Win32Shell::createMainWindow(ZEF_MainWindow& controller,
                                                  ZEF_DeviceEventSource* events) {
  if (!ZEF_Win32Dialogs_register()) ZEF_LOG("a dialog's window class could not be registered");
  if (!ZEF_Win32MainWindow::registerClass()) return nullptr;
  controller_ = &controller;
  events_ = events;
  layer_ = std::make_unique<ZEF_Win32WindowLayer>();
  layer_->setHandlers([&controller] { controller.refreshStatus(); },
                      [&controller] { controller.onRecheck(); });
  view_ = std::make_unique<ZEF_Win32MainWindow>(controller, *layer_);
  if (view_->create() == nullptr) {
    ZEF_LOG("the main window could not be created (%lu)", GetLastError());
    view_.reset();
    return nullptr;
  }
  return layer_.get();
}

void ZEF_Win32Shell::showMainWindow() {
  if (HWND w = window()) {
    ShowWindow(w, SW_SHOW);
    UpdateWindow(w);
    SetForegroundWindow(w);
  }
}

void ZEF_Win32Shell::drainEvents() {
  if (events_ == nullptr || controller_ == nullptr) return;
  for (const ZEF_DeviceEvent& event : events_->drain()) controller_->onDeviceChange(event);
}

int ZEF_Win32Shell::runLoop() {
  std::vector<HANDLE> handles;
  if (events_ != nullptr) {
    for (const ZEF_EventWatch& watch : events_->watches()) {
      if (watch.handle != 0 && handles.size() < MAXIMUM_WAIT_OBJECTS - 1) {
        handles.push_back(reinterpret_cast<HANDLE>(watch.handle));
      }
    }
  }
  for (;;) {
    const DWORD woke =
        MsgWaitForMultipleObjectsEx(static_cast<DWORD>(handles.size()), handles.data(), INFINITE,
                                    QS_ALLINPUT, MWMO_INPUTAVAILABLE);
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
      if (message.message == WM_QUIT) return static_cast<int>(message.wParam);
      TranslateMessage(&message);
      DispatchMessageW(&message);
    }
    // After the messages: the device window's own message may just have set its handle.
    if (woke != WAIT_FAILED && !handles.empty() &&
        WaitForMultipleObjects(static_cast<DWORD>(handles.size()), handles.data(), FALSE, 0) <
            WAIT_OBJECT_0 + handles.size()) {
      drainEvents();
    }
  }
}

void ZEF_Win32Shell::shutDown() {
  if (layer_) layer_->shutDown();
  if (view_) view_.reset();
}
