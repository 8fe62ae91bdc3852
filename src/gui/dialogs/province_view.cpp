#include "gui/dialogs/province_view.h"

#include <QCheckBox>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <algorithm>

#include "app/province_map.h"
#include "gui/dialogs/dialog_frame.h"
#include "gui/qt_message_box.h"
#include "image/draw.h"

namespace {

QString name(int id) { return QStringLiteral("ctl%1").arg(id); }

constexpr int kRegionPixels = kZEF_ProvinceLabelPixels;
constexpr int kSmallestPixels = kZEF_ProvinceLabelSmallestPixels;

void fitLabel(QCheckBox* box, int windowWidth) {
  QFont font = box->font();
  font.setPixelSize(kRegionPixels);
  box->setFont(font);
  const int room = windowWidth - box->x();
  while (box->sizeHint().width() > room && font.pixelSize() > kSmallestPixels) {
    font.setPixelSize(font.pixelSize() - 1);
    box->setFont(font);
  }
  box->resize(std::clamp(box->sizeHint().width(), kZEF_ProvinceBoxWidth, room),
              kZEF_ProvinceBoxHeight);
}

QPushButton* button(const ZEF_ProvinceControl& c, QWidget* parent) {
  auto* b = new QPushButton(ZEF_Qt_text(c.text), parent);
  b->setObjectName(name(c.id));
  b->setGeometry(c.x, c.y, c.width, c.height);
  return b;
}

}  // namespace

ZEF_QtProvinceDialog::ZEF_QtProvinceDialog(QWidget* owner, ZEF_ProvinceChoice& choice)
    : QDialog(owner), choice_(choice), form_(choice) {
  setObjectName("provinceDialog");
  ZEF_QtDialog_prepare(*this, owner, ZEF_Qt_text(kZEF_ProvinceTitle), kZEF_ProvinceWidth,
                       kZEF_ProvinceHeight);

  for (const ZEF_ProvinceBox& b : ZEF_ProvinceDialog_boxes()) {
    auto* box = new QCheckBox(ZEF_Qt_text(ZEF_ProvinceDialog_label(
                                  b.region, choice.sizes[static_cast<std::size_t>(b.region)])),
                              this);
    box->setObjectName(name(b.id));
    box->setGeometry(b.x, b.y, kZEF_ProvinceBoxWidth, kZEF_ProvinceBoxHeight);
    fitLabel(box, kZEF_ProvinceWidth);
    box->setChecked(form_.ticked(b.region));
    const int region = b.region;
    connect(box, &QCheckBox::clicked, this,
            [this, region](bool checked) { onBox(region, checked); });
    boxes_[static_cast<std::size_t>(b.region)] = box;
  }

  const ZEF_ProvinceControl& i = kZEF_ProvinceInfoShown;
  info_ = new QLabel(this);
  info_->setObjectName(name(i.id));
  info_->setGeometry(i.x, i.y, i.width, i.height);
  info_->setWordWrap(true);
  info_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  info_->setAttribute(Qt::WA_TranslucentBackground);
  QPalette red = info_->palette();
  red.setColor(QPalette::WindowText, QColor(255, 0, 0));
  info_->setPalette(red);

  connect(button(kZEF_ProvinceClear, this), &QPushButton::clicked, this,
          &ZEF_QtProvinceDialog::onClear);
  connect(button(kZEF_ProvinceOk, this), &QPushButton::clicked, this, &ZEF_QtProvinceDialog::onOk);
  showInfo();
}

void ZEF_QtProvinceDialog::paintEvent(QPaintEvent* event) {
  const std::shared_ptr<const ZEF_Image> map =
      choice_.map != nullptr ? choice_.map->current() : nullptr;
  if (!map) {
    QDialog::paintEvent(event);
    return;
  }
  // Stretched over the whole client area, pixels repeated or dropped.
  QImage canvas(size(), QImage::Format_RGB32);
  canvas.fill(palette().color(QPalette::Window));
  ZEF_Canvas target{reinterpret_cast<std::uint32_t*>(canvas.bits()), canvas.width(),
                    canvas.height(), static_cast<int>(canvas.bytesPerLine())};
  ZEF_Image_draw(map.get(), target, 0, 0, canvas.width(), canvas.height());
  QPainter(this).drawImage(0, 0, canvas);
}

void ZEF_QtProvinceDialog::showInfo() { info_->setText(ZEF_Qt_text(form_.infoText())); }

void ZEF_QtProvinceDialog::onBox(int region, bool checked) {
  if (!form_.click(region, checked)) {
    boxes_[static_cast<std::size_t>(region)]->setChecked(!checked);
    (void)ZEF_QtMessageBox_show(this, ZEF_Qt_text(kZEF_ProvinceTooMuch),
                                ZEF_Qt_text(kZEF_ProvinceTitle), ZEF_MB_ERROR);
    return;
  }
  showInfo();
}

void ZEF_QtProvinceDialog::onClear() {
  form_.clear();
  for (QCheckBox* box : boxes_) box->setChecked(false);
  showInfo();
}

void ZEF_QtProvinceDialog::onOk() {
  if (form_.confirm(choice_)) {
    accept();
    return;
  }
  (void)ZEF_QtMessageBox_show(this, ZEF_Qt_text(kZEF_ProvinceNoneChosen),
                              ZEF_Qt_text(kZEF_ProvinceTitle), ZEF_MB_PLAIN);
}
