// Until the dialogs' views are built: no dialog window can be made.
#include "gui/dialog_views.h"

int ZEF_QtDialogs_runSettings(QWidget*, ZEF_SettingsChoice&) { return kZEF_DialogNoWindow; }
int ZEF_QtDialogs_runProvince(QWidget*, ZEF_ProvinceChoice&) { return kZEF_DialogNoWindow; }
int ZEF_QtDialogs_runData(QWidget*, ZEF_DataChoice&) { return kZEF_DialogNoWindow; }
