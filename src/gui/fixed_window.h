// A top-level window of one size (the main window, the dialogs, the message
// boxes): fixed at that size, and the window manager is told it may neither
// resize nor maximise it. Qt's own hints on X11 always offer a resize, which
// some window managers answer with a maximise button.
#pragma once

class QWidget;

// Fixes the window at its size from now on (it may be fixed again later with
// another size). Works on any platform; the X11 hint only where Qt runs on xcb.
void ZEF_QtWindow_fixSize(QWidget* window, int width, int height);
// The same for a window that sizes itself when it is shown (a message box):
// only the hint, each time it is shown.
void ZEF_QtWindow_offerNoResize(QWidget* window);
