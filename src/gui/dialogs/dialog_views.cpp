#include "gui/dialog_views.h"

#include "gui/dialogs/choice_view.h"
#include "gui/dialogs/dialog_frame.h"
#include "gui/dialogs/province_view.h"
#include "gui/dialogs/restore_view.h"
#include "gui/dialogs/settings_view.h"

int ZEF_QtDialogs_runSettings(QWidget* owner, ZEF_SettingsChoice& choice) {
  ZEF_QtSettingsDialog dialog(owner, choice);
  return ZEF_QtDialog_runModal(owner, dialog);
}

int ZEF_QtDialogs_runProvince(QWidget* owner, ZEF_ProvinceChoice& choice) {
  ZEF_QtProvinceDialog dialog(owner, choice);
  return ZEF_QtDialog_runModal(owner, dialog);
}

int ZEF_QtDialogs_runData(QWidget* owner, ZEF_DataChoice& choice) {
  ZEF_QtChoiceDialog dialog(owner, choice);
  return ZEF_QtDialog_runModal(owner, dialog);
}

int ZEF_QtDialogs_runRestore(QWidget* owner, ZEF_RestoreChoice& choice) {
  ZEF_QtRestoreDialog dialog(owner, choice);
  return ZEF_QtDialog_runModal(owner, dialog);
}
