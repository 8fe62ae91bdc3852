// What the three dialog windows share: a fixed-size window with a title and
// a close box in the program's font, centred on the screen, run modal to
// the main window, which is disabled meanwhile and brought to the front
// after.
#pragma once

#include <QDialog>
#include <QString>
#include <string_view>

class QWidget;

// Title, font, flags and fixed client size; centred on the owner's screen.
void ZEF_QtDialog_prepare(QDialog& dialog, QWidget* owner, const QString& title, int width,
                          int height);
// Until the dialog ends: kZEF_DialogConfirmed when it was accepted, else
// kZEF_DialogClosed.
int ZEF_QtDialog_runModal(QWidget* owner, QDialog& dialog);

inline QString ZEF_Qt_text(std::string_view utf8) {
  return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
}
