#include "gui/ui_font.h"

#include <QFontDatabase>
#include <QFontMetrics>
#include <QStringList>

namespace {

// The window's own face by its two names, then the one the set-up installs.
QStringList candidates() {
  return {QString::fromUtf8("微软雅黑"), QStringLiteral("Microsoft YaHei"),
          QStringLiteral("WenQuanYi Micro Hei")};
}

}  // namespace

QString ZEF_UiFont_family() {
  const QStringList present = QFontDatabase::families();
  const QStringList wanted = candidates();
  for (const QString& family : wanted) {
    if (present.contains(family, Qt::CaseInsensitive)) return family;
  }
  return wanted.back();
}

QFont ZEF_UiFont_create() {
  QFont font(ZEF_UiFont_family());
  font.setWeight(QFont::Normal);
  font.setItalic(false);
  font.setUnderline(false);
  font.setStrikeOut(false);
  font.setStyleHint(QFont::SansSerif);
  // The largest em size whose cell is no taller than the height.
  for (int pixels = kZEF_UiFontCellHeight; pixels > 1; --pixels) {
    font.setPixelSize(pixels);
    if (QFontMetrics(font).height() <= kZEF_UiFontCellHeight) break;
  }
  return font;
}
