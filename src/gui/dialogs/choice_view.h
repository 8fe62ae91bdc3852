// The data and sound dialog's window: the country list and the sound list
// (checked list boxes) with their headings, OK, and the room line, placed
// and sized by the form (dialogs/choice_form.h); the window keeps its
// horizontal centre as it takes its width.
#pragma once

#include <QDialog>

#include "app/window_layer.h"
#include "dialogs/choice_form.h"

class QLabel;
class ZEF_QtCheckedListBox;

class ZEF_QtChoiceDialog final : public QDialog {
  Q_OBJECT

 public:
  ZEF_QtChoiceDialog(QWidget* owner, ZEF_DataChoice& choice);

 private:
  void onCountry(int row);
  void onSound(int row);
  void onOk();
  void showInfo();

  ZEF_DataChoice& choice_;
  ZEF_ChoiceForm form_;
  ZEF_QtCheckedListBox* countries_ = nullptr;
  ZEF_QtCheckedListBox* sounds_ = nullptr;
  QLabel* info_ = nullptr;
  bool syncing_ = false;  // the dialog itself is setting the lists' ticks
};
