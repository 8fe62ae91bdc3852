// What start-up gets from Win32: the window classes (the main window's, the
// dialogs', the checked list box's), the main window with its window layer,
// the message loop, which also waits on the device events' handles and hands
// each event to the controller, and the end of the run. Made on the thread
// that runs the loop.
#pragma once

#include <windows.h>

#include <memory>

#include "app/app_main.h"
#include "win32/main_window_view.h"
#include "win32/window_layer.h"

class ZEF_Win32Shell final : public ZEF_AppShell {
 public:
  ZEF_Win32Shell();
  ~ZEF_Win32Shell() override;

  ZEF_WindowLayer* createMainWindow(ZEF_MainWindow& controller,
                                    ZEF_DeviceEventSource* events) override;
  void showMainWindow() override;
  int runLoop() override;
  void shutDown() override;

  // The window while it exists, and its layer (tests drive them).
  HWND window() const { return view_ ? view_->window() : nullptr; }
  ZEF_Win32WindowLayer* layer() const { return layer_.get(); }

 private:
  // Every event the source has, to the controller.
  void drainEvents();

  std::unique_ptr<ZEF_Win32WindowLayer> layer_;
  std::unique_ptr<ZEF_Win32MainWindow> view_;
  ZEF_MainWindow* controller_ = nullptr;
  ZEF_DeviceEventSource* events_ = nullptr;
};
