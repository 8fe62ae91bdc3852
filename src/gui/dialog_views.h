// The Qt views of the dialogs the application code runs through the
// window layer. Each runs modal to owner on the GUI thread, disables the
// main window while it runs and brings it to the front after, and gives a
// dialog result (kZEF_DialogConfirmed, kZEF_DialogClosed, or
// kZEF_DialogNoWindow when its window cannot be made).
#pragma once

#include "app/window_layer.h"

class QWidget;

int ZEF_QtDialogs_runSettings(QWidget* owner, ZEF_SettingsChoice& choice);
int ZEF_QtDialogs_runProvince(QWidget* owner, ZEF_ProvinceChoice& choice);
int ZEF_QtDialogs_runData(QWidget* owner, ZEF_DataChoice& choice);
int ZEF_QtDialogs_runRestore(QWidget* owner, ZEF_RestoreChoice& choice);
