// The Settings dialog's window: the controls of the form (dialogs/
// settings_form.h) in their places, the hidden ones made and hidden, the
// band boxes in a sideways-scrolling area when there are more than two
// columns of them; OK collects into the copies, the close box leaves them.
#pragma once

#include <QDialog>
#include <vector>

#include "app/window_layer.h"
#include "dialogs/settings_form.h"

class QCheckBox;
class QComboBox;

class ZEF_QtSettingsDialog final : public QDialog {
  Q_OBJECT

 public:
  ZEF_QtSettingsDialog(QWidget* owner, ZEF_SettingsChoice& choice);
  // 1 when OK stored something into the copies.
  int collected() const { return collected_; }

 private:
  void build();
  void onOk();

  ZEF_SettingsChoice& choice_;
  ZEF_SettingsForm form_;
  std::vector<QCheckBox*> bands_;
  QComboBox* zone_ = nullptr;
  int collected_ = 0;
};
