#include "gui/dialogs/dialog_frame.h"

#include <QGuiApplication>
#include <QScreen>

#include "app/window_layer.h"
#include "gui/fixed_window.h"
#include "gui/ui_font.h"

void ZEF_QtDialog_prepare(QDialog& dialog, QWidget* owner, const QString& title, int width,
                          int height) {
  dialog.setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                        Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
  dialog.setWindowTitle(title);
  dialog.setFont(ZEF_UiFont_create());
  ZEF_QtWindow_fixSize(&dialog, width, height);
  dialog.setModal(true);
  const QScreen* screen = owner != nullptr && owner->screen() != nullptr
                              ? owner->screen()
                              : QGuiApplication::primaryScreen();
  if (screen != nullptr) {
    const QRect area = screen->geometry();
    dialog.move(area.x() + (area.width() - width) / 2, area.y() + (area.height() - height) / 2);
  }
}

int ZEF_QtDialog_runModal(QWidget* owner, QDialog& dialog) {
  // The dialog is a window of its own: it stays enabled while its owner is not.
  if (owner != nullptr) owner->setEnabled(false);
  dialog.setEnabled(true);
  const int code = dialog.exec();
  if (owner != nullptr) {
    // Enabled first, since a disabled window cannot take the focus.
    owner->setEnabled(true);
    owner->raise();
    owner->activateWindow();
  }
  return code == QDialog::Accepted ? kZEF_DialogConfirmed : kZEF_DialogClosed;
}
