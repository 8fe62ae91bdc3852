/*
 * Builds a modal message box from a packed kind, runs it and translates the pressed button back
 * into an id. The low four bits of the kind pick the buttons and the next four the icon, each
 * decoded by its own helper. The resulting button list drives creation, the default, the escape
 * choice and the lookup of the answer.
 */
#include "gui/qt_message_box.h"

#include <QMessageBox>
#include <QPushButton>
#include <utility>
#include <vector>

#include "app/window_layer.h"

namespace {

// Button sets of the kind's low four bits.
enum ButtonSet : int { kOk = 0, kOkCancel = 1, kYesNoCancel = 3, kYesNo = 4 };
// Icons of the next four bits.
enum IconBits : int {
  kIconError = 0x10,
  kIconQuestion = 0x20,
  kIconWarning = 0x30,
  kIconInfo = 0x40
};

// Only bits 4 to 7 count: kind 0x24 gives 0x20, the question mark, while its low 4 selects Yes and
// No.
QMessageBox::Icon iconOf(int kind) {
  switch (kind & 0xF0) {
    case kIconError:
      return QMessageBox::Critical;
    case kIconQuestion:
      return QMessageBox::Question;
    case kIconWarning:
      return QMessageBox::Warning;
    case kIconInfo:
      return QMessageBox::Information;
    default:
      return QMessageBox::NoIcon;
  }
}

struct ButtonSpec {
  const char* text;
  int id;
  QMessageBox::ButtonRole role;
};

// The order matters to the caller: the first entry becomes the default button and the last one the
// fallback for closing the box. An unlisted set, such as 2, gets a single OK.
std::vector<ButtonSpec> buttonsOf(int kind) {
  const ButtonSpec ok{"OK", ZEF_BUTTON_OK, QMessageBox::AcceptRole};
  const ButtonSpec cancel{"Cancel", ZEF_BUTTON_CANCEL, QMessageBox::RejectRole};
  const ButtonSpec yes{"Yes", ZEF_BUTTON_YES, QMessageBox::YesRole};
  const ButtonSpec no{"No", ZEF_BUTTON_NO, QMessageBox::NoRole};
  switch (kind & 0x0F) {
    case kOkCancel:
      return {ok, cancel};
    case kYesNoCancel:
      return {yes, no, cancel};
    case kYesNo:
      return {yes, no};
    default:
      return {ok};
  }
}

}  // namespace

int ZEF_QtMessageBox_show(QWidget* owner, const QString& text, const QString& caption, int kind) {
  QMessageBox box(owner);
  box.setObjectName("messageBox");
  box.setWindowTitle(caption);
  box.setText(text);
  box.setIcon(iconOf(kind));
  box.setWindowModality(owner ? Qt::WindowModal : Qt::ApplicationModal);

  std::vector<std::pair<QPushButton*, int>> buttons;
  for (const ButtonSpec& wanted : buttonsOf(kind)) {
    QPushButton* button = box.addButton(QString::fromLatin1(wanted.text), wanted.role);
    button->setObjectName(QStringLiteral("button%1").arg(wanted.id));
    buttons.emplace_back(button, wanted.id);
  }
  // What closing the box counts as: Cancel, else the last button (No, or the one OK).
  QPushButton* escape = buttons.back().first;
  for (const auto& [button, id] : buttons) {
    if (id == ZEF_BUTTON_CANCEL) escape = button;
  }
  // Set explicitly because Qt finds an escape button by itself only in some button sets; with Yes
  // and No alone it might ignore the Escape key and the close box.
  box.setEscapeButton(escape);
  box.setDefaultButton(buttons.front().first);
  box.exec();

  const QAbstractButton* pressed = box.clickedButton();
  for (const auto& [button, id] : buttons) {
    if (button == pressed) return id;
  }
  // No listed button was recorded as clicked, so the box counts as closed and answers with the
  // escape button's id.
  for (const auto& [button, id] : buttons) {
    if (button == escape) return id;
  }
  return ZEF_BUTTON_OK;
}
