// What start-up gets from Qt: the main window with its widgets, its window
// layer and its device-event watch, the event loop, and the end of the run.
// Built on the GUI thread once the QApplication exists.
#pragma once

#include <QPointer>
#include <memory>

#include "app/app_main.h"
#include "gui/main_window_view.h"
#include "gui/qt_window_layer.h"

class ZEF_QtShell final : public ZEF_AppShell {
 public:
  ZEF_QtShell();
  ~ZEF_QtShell() override;

  ZEF_WindowLayer* createMainWindow(ZEF_MainWindow& controller,
                                    ZEF_DeviceEventSource* events) override;
  void showMainWindow() override;
  int runLoop() override;
  void shutDown() override;

  // The window while it exists (tests drive it), and its layer.
  ZEF_QtMainWindowView* view() const { return view_.data(); }
  ZEF_QtWindowLayer* layer() const { return layer_.get(); }

 private:
  QPointer<ZEF_QtMainWindowView> view_;
  std::unique_ptr<ZEF_QtWindowLayer> layer_;
};
