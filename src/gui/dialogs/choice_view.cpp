/*
 * Shows a ZEF_ChoiceForm as one or two checked lists, an OK button and an optional room line. A
 * click changes the list first; checkChanged then hands the row and its new tick to the form,
 * which decides whether it stands. The slots write the form's answer back into the list with
 * syncing_ set, because setItemData() emits checkChanged again. OK closes the dialog only when the
 * form's confirm() returns done.
 */
#include "gui/dialogs/choice_view.h"

#include <QLabel>
#include <QPushButton>

#include "dialogs/checked_list.h"
#include "gui/dialogs/checked_list_box.h"
#include "gui/dialogs/dialog_frame.h"
#include "gui/fixed_window.h"
#include "gui/qt_message_box.h"

namespace {

// Object names come from the control id, so the OK button, id 12, is "ctl12".
QString name(int id) { return QStringLiteral("ctl%1").arg(id); }

// A heading and its list at x.
ZEF_QtCheckedListBox* list(QWidget* parent, int headingId, const char* heading, int listId, int x,
                           const std::vector<std::string>& texts) {
  auto* label = new QLabel(ZEF_Qt_text(heading), parent);
  label->setObjectName(name(headingId));
  label->setAlignment(Qt::AlignCenter);
  label->setGeometry(x, kZEF_ChoiceHeadingY, kZEF_ChoiceListWidth, kZEF_ChoiceHeadingHeight);
  auto* box = new ZEF_QtCheckedListBox(parent);
  box->setObjectName(name(listId));
  box->setGeometry(x, kZEF_ChoiceListY, kZEF_ChoiceListWidth, kZEF_ChoiceListHeight);
  // Rows must keep the order of texts: onCountry and onSound pass row numbers to the form as
  // indexes. The cut affects only the text shown.
  for (const std::string& text : texts) {
    // A display name is at most 100 UTF-16 units.
    box->addItemText(ZEF_Qt_text(text).left(100));
  }
  return box;
}

// Replaces the tick and keeps the inactive bits: 0x10001 with tick false gives 0x00001.
std::uint32_t withTick(std::uint32_t data, bool tick) {
  return (tick ? kZEF_CheckTicked : 0u) | (data & kZEF_CheckInactiveMask);
}

}  // namespace

ZEF_QtChoiceDialog::ZEF_QtChoiceDialog(QWidget* owner, ZEF_DataChoice& choice)
    : QDialog(owner), choice_(choice), form_(choice) {
  setObjectName("choiceDialog");
  ZEF_QtDialog_prepare(*this, owner, ZEF_Qt_text(kZEF_ChoiceTitle), kZEF_ChoiceStartWidth,
                       kZEF_ChoiceHeight);
  const ZEF_ChoiceLayout& layout = form_.layout();
  if (layout.countries) {
    countries_ = list(this, kZEF_ChoiceCountryHeadingId, kZEF_ChoiceCountryHeading,
                      kZEF_ChoiceCountryListId, layout.countryX, form_.countryTexts());
    connect(countries_, &ZEF_QtCheckedListBox::checkChanged, this, &ZEF_QtChoiceDialog::onCountry);
  }
  if (layout.sounds) {
    sounds_ = list(this, kZEF_ChoiceSoundHeadingId, kZEF_ChoiceSoundHeading, kZEF_ChoiceSoundListId,
                   layout.soundX, form_.soundTexts());
    // The first sound selected and ticked.
    sounds_->setCurrentRow(0);
    syncing_ = true;
    sounds_->setItemData(0, sounds_->itemData(0) + kZEF_CheckTicked);
    syncing_ = false;
    // Connected after the first tick is set, so that tick never reaches soundClick(); the form
    // already starts with its first sound ticked.
    connect(sounds_, &ZEF_QtCheckedListBox::checkChanged, this, &ZEF_QtChoiceDialog::onSound);
  }
  auto* ok = new QPushButton(ZEF_Qt_text(kZEF_ChoiceOkText), this);
  ok->setObjectName(name(kZEF_ChoiceOkId));
  ok->setGeometry(layout.okX, kZEF_ChoiceOkY, kZEF_ChoiceOkWidth, kZEF_ChoiceOkHeight);
  connect(ok, &QPushButton::clicked, this, &ZEF_QtChoiceDialog::onOk);

  if (form_.hasRoom()) {
    info_ = new QLabel(this);
    info_->setObjectName(name(kZEF_ChoiceInfoId));
    info_->setGeometry(10, kZEF_ChoiceInfoY, layout.width - 20, kZEF_ChoiceInfoHeight);
    info_->setAlignment(Qt::AlignCenter);
    info_->setWordWrap(true);
    QPalette red = info_->palette();
    red.setColor(QPalette::WindowText, QColor(255, 0, 0));
    info_->setPalette(red);
    showInfo();
  }

  // The width its lists need, about the same centre.
  const QRect opened = geometry();
  // The right edge is computed as left + width because QRect::right() is one less. A 300 wide
  // dialog at 500 growing to 590 moves to 500 - (500 + 590 - 800) / 2 = 355, which keeps its
  // centre at 650.
  const int x = ZEF_ChoiceDialog_moveX(opened.left(), opened.left() + opened.width(), layout.width);
  ZEF_QtWindow_fixSize(this, layout.width, kZEF_ChoiceHeight);
  move(x, opened.top());
}

void ZEF_QtChoiceDialog::showInfo() {
  // Without a room limit to show there is no label, yet onCountry still calls this after each
  // accepted click.
  if (info_ != nullptr) info_->setText(ZEF_Qt_text(form_.infoText()));
}

void ZEF_QtChoiceDialog::onCountry(int row) {
  if (syncing_ || row < 0) return;
  const bool ticked = countries_->ticked(row);
  // On false the form has already taken its own tick back, but the list still shows the click, so
  // the old state is put back here. The total is then unchanged and the room line needs no update.
  if (!form_.countryClick(static_cast<std::size_t>(row), ticked)) {
    syncing_ = true;
    countries_->setItemData(row, withTick(countries_->itemData(row), !ticked));
    syncing_ = false;
    (void)ZEF_QtMessageBox_show(this, ZEF_Qt_text(kZEF_ChoiceTooMuch),
                                ZEF_Qt_text(kZEF_ChoiceTitle), ZEF_MB_ERROR);
    return;
  }
  showInfo();
}

void ZEF_QtChoiceDialog::onSound(int row) {
  if (syncing_ || row < 0) return;
  form_.soundClick(static_cast<std::size_t>(row), sounds_->ticked(row));
  // The lists show what the form keeps: exactly one sound ticked.
  syncing_ = true;
  const std::vector<bool>& ticks = form_.soundTicks();
  for (int i = 0; i < sounds_->count() && i < static_cast<int>(ticks.size()); ++i) {
    // Only rows that differ are written. With sound 0 ticked, a click on sound 2 clears row 0;
    // unticking the only ticked sound ticks it again.
    if (sounds_->ticked(i) != ticks[static_cast<std::size_t>(i)]) {
      sounds_->setItemData(i, withTick(sounds_->itemData(i), ticks[static_cast<std::size_t>(i)]));
    }
  }
  syncing_ = false;
}

void ZEF_QtChoiceDialog::onOk() {
  // choice_ is filled only for done. The other two results show a message and leave the dialog
  // open for another try.
  switch (form_.confirm(choice_)) {
    case ZEF_ChoiceForm::Ok::done:
      accept();
      return;
    case ZEF_ChoiceForm::Ok::noCountry:
      (void)ZEF_QtMessageBox_show(this, ZEF_Qt_text(kZEF_ChoiceNoCountry),
                                  ZEF_Qt_text(kZEF_ChoiceTitle), ZEF_MB_PLAIN);
      return;
    case ZEF_ChoiceForm::Ok::noSound:
      (void)ZEF_QtMessageBox_show(this, ZEF_Qt_text(kZEF_ChoiceNoSound),
                                  ZEF_Qt_text(kZEF_ChoiceTitle), ZEF_MB_PLAIN);
      return;
  }
}
