/*
 * Builds the dialog's widgets from form_, which is made from choice, and writes their state back
 * into it when OK is pressed. The fixed controls come from a table; the band boxes come from
 * form_.bands and go either straight into the dialog or into a scrolling area. bands_ keeps the
 * order of form_.bands, because OK pairs the two by index. ZEF_SettingsDialog_collect then carries
 * the form over to choice_, and its result decides between accept and reject.
 */
#include "gui/dialogs/settings_view.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFontInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <algorithm>

#include "gui/dialogs/dialog_frame.h"

namespace {

enum class Kind { check, label, list, edit, centredEdit };

struct Control {
  int id;
  Kind kind;
  const char* text;
  int x, y, width, height;
  bool shown;
};

// 700 to 716 in the order they are made. The lists' height is that of the
// closed list; the open one is as long as its items need.
constexpr Control kControls[] = {
    {700, Kind::check, "Radar Frequency display", 30, 280, 180, 20, false},
    {701, Kind::check, "12 hours to make", 240, 280, 180, 20, false},
    {702, Kind::check, "Miles Per Hour", 450, 280, 180, 20, false},
    {703, Kind::label, kZEF_SettingsZoneLabel, 400, 18, 165, 20, true},
    {704, Kind::list, "", 570, 15, 60, 24, true},
    {705, Kind::label, "Daytime screen start time(3~10)", 400, 54, 165, 20, false},
    {706, Kind::centredEdit, "", 570, 53, 60, 22, false},
    {707, Kind::label, "Nighttime screen start time(15~23)", 400, 91, 165, 20, false},
    {708, Kind::centredEdit, "", 570, 90, 60, 22, false},
    {709, Kind::label, "Company", 370, 145, 97, 20, false},
    {710, Kind::list, "", 470, 142, 165, 24, false},
    {711, Kind::label, "APN", 370, 182, 97, 20, false},
    {712, Kind::edit, "", 470, 180, 165, 22, false},
    {713, Kind::label, "User", 370, 217, 97, 20, false},
    {714, Kind::edit, "", 470, 215, 165, 22, false},
    {715, Kind::label, "Password", 370, 252, 97, 20, false},
    {716, Kind::edit, "", 470, 250, 165, 22, false},
};

// The band area when it scrolls: left of the time zone, above the hidden row.
constexpr QRect kBandArea(5, 5, 395, 265);
// A band label wider than its box takes the room up to the next column, and
// a smaller font if even that is not enough, so that it is never cut.
constexpr int kBandRoom = 186;
constexpr int kSmallestPixels = 10;

// Lowers the font one pixel at a time and measures again until the label fits 186 pixels or the
// font is down to 10. A label that fits at once keeps its font.
void fitLabel(QCheckBox* box) {
  QFont font = box->font();
  // A font sized in points reports a pixel size of -1, which would end the loop below before its
  // first step.
  if (font.pixelSize() <= 0) font.setPixelSize(QFontInfo(font).pixelSize());
  while (box->sizeHint().width() > kBandRoom && font.pixelSize() > kSmallestPixels) {
    font.setPixelSize(font.pixelSize() - 1);
    box->setFont(font);
  }
  // std::clamp needs kZEF_SettingsBandWidth to be no larger than kBandRoom.
  box->resize(std::clamp(box->sizeHint().width(), kZEF_SettingsBandWidth, kBandRoom),
              kZEF_SettingsBandHeight);
}
constexpr int kOk[] = {275, 310, 100, 30};

QString name(int id) { return QStringLiteral("ctl%1").arg(id); }

}  // namespace

ZEF_QtSettingsDialog::ZEF_QtSettingsDialog(QWidget* owner, ZEF_SettingsChoice& choice)
    : QDialog(owner), choice_(choice), form_(ZEF_SettingsDialog_build(choice)) {
  setObjectName("settingsDialog");
  ZEF_QtDialog_prepare(*this, owner, QString::fromStdU16String(form_.title), kZEF_SettingsWidth,
                       kZEF_SettingsHeight);
  build();
}

void ZEF_QtSettingsDialog::build() {
  for (const Control& c : kControls) {
    // Each Kind has a case that sets w; a new one without a case would reach setObjectName with
    // null.
    QWidget* w = nullptr;
    const QString text = ZEF_Qt_text(c.text);
    switch (c.kind) {
      case Kind::check:
        w = new QCheckBox(text, this);
        break;
      case Kind::label: {
        auto* label = new QLabel(text, this);
        label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        w = label;
        break;
      }
      case Kind::list: {
        auto* list = new QComboBox(this);
        list->setMaxVisibleItems(kZEF_SettingsZoneItems);
        w = list;
        break;
      }
      case Kind::edit:
      case Kind::centredEdit: {
        auto* edit = new QLineEdit(this);
        if (c.kind == Kind::centredEdit) edit->setAlignment(Qt::AlignCenter);
        w = edit;
        break;
      }
    }
    w->setObjectName(name(c.id));
    w->setGeometry(c.x, c.y, c.width, c.height);
    // An explicitly hidden child stays hidden when the dialog is shown.
    w->setVisible(c.shown);
    // The code after the loop uses zone_ unchecked, so the table must hold this id, and as a list
    // for the cast to be right.
    if (c.id == kZEF_SettingsZoneListId) zone_ = static_cast<QComboBox*>(w);
  }
  for (int k = 0; k < kZEF_SettingsZoneItems; ++k) {
    zone_->addItem(ZEF_Qt_text(ZEF_SettingsDialog_zoneText(k)));
  }
  zone_->setCurrentIndex(form_.zoneItem);

  // The band boxes, in the dialog or in the area that scrolls sideways.
  QWidget* bandParent = this;
  QPoint offset(0, 0);
  if (form_.bandsScroll) {
    auto* area = new QScrollArea(this);
    area->setObjectName("bandArea");
    area->setGeometry(kBandArea);
    area->setFrameShape(QFrame::NoFrame);
    area->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    int right = 0;
    // The boxes do not exist yet, so each is counted at its full room. A last column at x 410
    // gives 596, and the content becomes 596 - 5 + 10 = 601 wide, more than the 395 of the area.
    for (const ZEF_BandBox& b : form_.bands) right = std::max(right, b.x + kBandRoom);
    auto* content = new QWidget(area);
    content->resize(right - kBandArea.x() + 10,
                    kBandArea.height() - area->horizontalScrollBar()->sizeHint().height());
    area->setWidget(content);
    bandParent = content;
    // Band positions are in dialog coordinates, while the content starts at the area's corner: a
    // box at (25, 35) is placed at (20, 30) inside it.
    offset = kBandArea.topLeft();
  }
  for (const ZEF_BandBox& b : form_.bands) {
    auto* box = new QCheckBox(ZEF_Qt_text(b.label), bandParent);
    box->setObjectName(name(b.id));
    box->setGeometry(b.x - offset.x(), b.y - offset.y(), kZEF_SettingsBandWidth,
                     kZEF_SettingsBandHeight);
    fitLabel(box);
    box->setChecked(b.checked);
    bands_.push_back(box);
  }

  auto* ok = new QPushButton(ZEF_Qt_text(kZEF_SettingsOkText), this);
  ok->setObjectName(name(kZEF_SettingsOkId));
  ok->setGeometry(kOk[0], kOk[1], kOk[2], kOk[3]);
  ok->setDefault(true);
  connect(ok, &QPushButton::clicked, this, &ZEF_QtSettingsDialog::onOk);
}

void ZEF_QtSettingsDialog::onOk() {
  for (std::size_t i = 0; i < bands_.size(); ++i) form_.bands[i].checked = bands_[i]->isChecked();
  form_.zoneItem = zone_->currentIndex();
  // collected_ keeps its initial 0 when the dialog is closed without OK.
  collected_ = ZEF_SettingsDialog_collect(form_, choice_);
  // OK that found nothing to store ends the dialog as a close does.
  if (collected_ == 1) {
    accept();
  } else {
    reject();
  }
}
