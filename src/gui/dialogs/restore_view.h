// The restore dialog's window: the note, the list of the device's kept
// backups (the newest first), Restore and Cancel, placed by the form
// (dialogs/restore_form.h).
#pragma once

#include <QDialog>

#include "app/window_layer.h"
#include "dialogs/restore_form.h"

class QListWidget;
class QPushButton;

class ZEF_QtRestoreDialog final : public QDialog {
  Q_OBJECT

 public:
  ZEF_QtRestoreDialog(QWidget* owner, ZEF_RestoreChoice& choice);

 private:
  void onRow(int row);
  void onRestore();

  ZEF_RestoreChoice& choice_;
  ZEF_RestoreForm form_;
  QListWidget* list_ = nullptr;
  QPushButton* ok_ = nullptr;
};
