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

// The lists' height is that of the closed list here; the open one is as
// long as its items need.
constexpr int kClosedListHeight = 24;
constexpr QRect kBandArea(kZEF_SettingsBandArea.x, kZEF_SettingsBandArea.y,
                          kZEF_SettingsBandArea.width, kZEF_SettingsBandArea.height);
constexpr int kBandRoom = kZEF_SettingsBandRoom;
constexpr int kSmallestPixels = kZEF_SettingsBandSmallestPixels;

void fitLabel(QCheckBox* box) {
  QFont font = box->font();
  if (font.pixelSize() <= 0) font.setPixelSize(QFontInfo(font).pixelSize());
  while (box->sizeHint().width() > kBandRoom && font.pixelSize() > kSmallestPixels) {
    font.setPixelSize(font.pixelSize() - 1);
    box->setFont(font);
  }
  box->resize(std::clamp(box->sizeHint().width(), kZEF_SettingsBandWidth, kBandRoom),
              kZEF_SettingsBandHeight);
}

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
  for (const ZEF_SettingsControl& c : kZEF_SettingsControls) {
    QWidget* w = nullptr;
    const QString text = ZEF_Qt_text(c.text);
    switch (c.kind) {
      case ZEF_SettingsControlKind::check:
        w = new QCheckBox(text, this);
        break;
      case ZEF_SettingsControlKind::label: {
        auto* label = new QLabel(text, this);
        label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        w = label;
        break;
      }
      case ZEF_SettingsControlKind::list: {
        auto* list = new QComboBox(this);
        list->setMaxVisibleItems(kZEF_SettingsZoneItems);
        w = list;
        break;
      }
      case ZEF_SettingsControlKind::edit:
      case ZEF_SettingsControlKind::centredEdit: {
        auto* edit = new QLineEdit(this);
        if (c.kind == ZEF_SettingsControlKind::centredEdit) edit->setAlignment(Qt::AlignCenter);
        w = edit;
        break;
      }
    }
    w->setObjectName(name(c.id));
    const bool list = c.kind == ZEF_SettingsControlKind::list;
    w->setGeometry(c.x, c.y, c.width, list ? kClosedListHeight : c.height);
    w->setVisible(c.shown);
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
    for (const ZEF_BandBox& b : form_.bands) right = std::max(right, b.x + kBandRoom);
    auto* content = new QWidget(area);
    content->resize(right - kBandArea.x() + 10,
                    kBandArea.height() - area->horizontalScrollBar()->sizeHint().height());
    area->setWidget(content);
    bandParent = content;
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
  ok->setGeometry(kZEF_SettingsOkRect[0], kZEF_SettingsOkRect[1], kZEF_SettingsOkRect[2],
                  kZEF_SettingsOkRect[3]);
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
