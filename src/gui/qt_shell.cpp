/*
 * Owns the main window and its window layer from creation to the end of the run. Workers blocked
 * in the layer are released before the window is deleted, and the layer outlives the window so
 * that late calls still find an object to answer them.
 */
#include "gui/qt_shell.h"

#include <QApplication>

#include "gui/device_event_watch.h"
#include "gui/ui_font.h"

ZEF_QtShell::ZEF_QtShell() = default;

ZEF_QtShell::~ZEF_QtShell() {
  shutDown();
  layer_.reset();
}

ZEF_WindowLayer* ZEF_QtShell::createMainWindow(ZEF_MainWindow& controller,
                                               ZEF_DeviceEventSource* events) {
  view_ = new ZEF_QtMainWindowView(controller, ZEF_UiFont_create());
  layer_ = std::make_unique<ZEF_QtWindowLayer>(view_.data());
  layer_->setHandlers([&controller] { controller.refreshStatus(); },
                      [&controller] { controller.onRecheck(); });
  if (events != nullptr) {
    new ZEF_QtDeviceEventWatch(
        *events, [&controller](const ZEF_DeviceEvent& event) { controller.onDeviceChange(event); },
        view_.data());
  }
  return layer_.get();
}

void ZEF_QtShell::showMainWindow() {
  if (!view_) return;
  view_->placeCentred();
  view_->show();
}

int ZEF_QtShell::runLoop() { return QApplication::exec(); }

// May run twice, since the destructor calls it again: view_ is a QPointer that turns null on
// deletion, and deleting null does nothing.
void ZEF_QtShell::shutDown() {
  if (layer_) layer_->shutDown();
  // The window's notifiers and handlers go with it.
  delete view_.data();
}
