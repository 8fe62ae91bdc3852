// The Province dialog's window: the map stretched over the whole client
// area without smoothing (a plain background while there is no map), the 34
// region boxes of the form (dialogs/province_form.h) on it, the red
// information line, Clear and OK. The map is taken from the program's map
// object at every paint, so a download that lands while the dialog is open
// shows at the next one.
#pragma once

#include <QDialog>
#include <array>

#include "app/window_layer.h"
#include "dialogs/province_form.h"

class QCheckBox;
class QLabel;

class ZEF_QtProvinceDialog final : public QDialog {
  Q_OBJECT

 public:
  ZEF_QtProvinceDialog(QWidget* owner, ZEF_ProvinceChoice& choice);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void onBox(int region, bool checked);
  void onClear();
  void onOk();
  void showInfo();

  ZEF_ProvinceChoice& choice_;
  ZEF_ProvinceForm form_;
  std::array<QCheckBox*, kZEF_RegionCount> boxes_{};
  QLabel* info_ = nullptr;
};
