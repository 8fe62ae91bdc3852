// The program's message box: the kinds of the window layer (the button set
// in the low four bits, the icon in the next four) with buttons that read
// "OK", "Cancel", "Yes" and "No" whatever the system's language, because the
// texts are set here and never taken from Qt's translations.
#pragma once

#include <QString>

class QWidget;

// Modal to owner (none: application-modal); gives the pressed button
// (ZEF_BUTTON_OK, _CANCEL, _YES, _NO). Closing the box gives Cancel when it
// has that button, else No or OK as a box without Cancel would.
// The box is at least as wide as its caption needs in the title bar.
int ZEF_QtMessageBox_show(QWidget* owner, const QString& text, const QString& caption, int kind);
// That width: the caption in a bold title font, the title bar's icon and buttons.
int ZEF_QtMessageBox_captionWidth(const QString& caption);
