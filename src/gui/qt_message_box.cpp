#include "gui/qt_message_box.h"

#include <QApplication>
#include <QFontMetrics>
#include <QGridLayout>
#include <QMessageBox>
#include <QPushButton>
#include <QSpacerItem>
#include <utility>
#include <vector>

#include "app/window_layer.h"
#include "gui/fixed_window.h"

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

// Beside the caption the title bar holds the window's icon and its buttons.
constexpr int kTitleBarRoom = 140;

// A box sizes itself by its text: a short text would cut its caption.
void widenForCaption(QMessageBox& box, const QString& caption) {
  auto* grid = qobject_cast<QGridLayout*>(box.layout());
  if (grid == nullptr) return;
  grid->addItem(new QSpacerItem(ZEF_QtMessageBox_captionWidth(caption), 0, QSizePolicy::Minimum,
                                QSizePolicy::Minimum),
                grid->rowCount(), 0, 1, grid->columnCount());
}

}  // namespace

int ZEF_QtMessageBox_captionWidth(const QString& caption) {
  // The title bar's font is the window manager's: a bold one of the
  // program's size is taken as the widest it is likely to be.
  QFont titleFont = QApplication::font();
  titleFont.setBold(true);
  return QFontMetrics(titleFont).horizontalAdvance(caption) + kTitleBarRoom;
}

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
  box.setEscapeButton(escape);
  box.setDefaultButton(buttons.front().first);
  widenForCaption(box, caption);
  ZEF_QtWindow_offerNoResize(&box);
  box.exec();

  const QAbstractButton* pressed = box.clickedButton();
  for (const auto& [button, id] : buttons) {
    if (button == pressed) return id;
  }
  for (const auto& [button, id] : buttons) {
    if (button == escape) return id;
  }
  return ZEF_BUTTON_OK;
}
