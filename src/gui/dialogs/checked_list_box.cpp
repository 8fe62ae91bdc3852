/*
 * Keeps one 32-bit word for each row under a single data role and leaves its meaning to the
 * ZEF_CheckedList functions, which say whether a row is ticked, whether a press flips it and where
 * its parts lie. Mouse and space bar both end in toggle, which stores through setItemData, so
 * ticks by the user and by code raise the same signal. The delegate reads the word through the
 * model at each paint.
 */
#include "gui/dialogs/checked_list_box.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QStyleOptionButton>
#include <QStyleOptionFocusRect>

#include "dialogs/checked_list.h"

namespace {

constexpr int kDataRole = Qt::UserRole;

// ZEF_ListRect has exclusive right and bottom edges, while QRect's corner points are inclusive.
// Left 0 and right 20 become the corners 0 and 19, a width of 20.
QRect qtRect(const ZEF_ListRect& r) {
  return QRect(QPoint(r.left, r.top), QPoint(r.right - 1, r.bottom - 1));
}

}  // namespace

ZEF_QtCheckedListBox::ZEF_QtCheckedListBox(QWidget* parent) : QListWidget(parent) {
  setSelectionMode(QAbstractItemView::ExtendedSelection);
  setSortingEnabled(false);
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // The view measures one item and uses that size for all, so sizeHint must give the same height
  // for each row.
  setUniformItemSizes(true);
  setItemDelegate(new ZEF_QtCheckedListDelegate(this));
}

void ZEF_QtCheckedListBox::addItemText(const QString& text, std::uint32_t data) {
  auto* item = new QListWidgetItem(text);
  item->setData(kDataRole, QVariant::fromValue<uint>(data));
  // The list draws and toggles the check itself.
  item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
  insertItem(count(), item);
}

// A row that does not exist reads as 0, like a row whose data is 0.
std::uint32_t ZEF_QtCheckedListBox::itemData(int row) const {
  const QListWidgetItem* it = item(row);
  return it != nullptr ? it->data(kDataRole).toUInt() : 0;
}

void ZEF_QtCheckedListBox::setItemData(int row, std::uint32_t data) {
  QListWidgetItem* it = item(row);
  if (it == nullptr) return;
  it->setData(kDataRole, QVariant::fromValue<uint>(data));
  // Sent even when the new word equals the old one, and directly connected slots run before this
  // returns. A slot that sets data again is called again inside itself and needs a guard.
  emit checkChanged(row);
}

bool ZEF_QtCheckedListBox::ticked(int row) const { return ZEF_CheckedList_isTicked(itemData(row)); }

void ZEF_QtCheckedListBox::toggle(int row) {
  setItemData(row, ZEF_CheckedList_toggled(itemData(row)));
}

void ZEF_QtCheckedListBox::press(QMouseEvent* event, bool doubleClick) {
  const QModelIndex index = indexAt(event->position().toPoint());
  if (index.isValid()) {
    const int row = index.row();
    // The caret is still where it was before this press, because both handlers call press before
    // the base class moves it. Otherwise a pressed row would look current already.
    const bool onCaret = currentIndex().isValid() && currentIndex().row() == row;
    if (ZEF_CheckedList_pressToggles(itemData(row), onCaret, doubleClick)) toggle(row);
  }
}

void ZEF_QtCheckedListBox::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::RightButton) return;
  if (event->button() == Qt::LeftButton) press(event, false);
  QListWidget::mousePressEvent(event);
}

void ZEF_QtCheckedListBox::mouseDoubleClickEvent(QMouseEvent* event) {
  if (event->button() == Qt::RightButton) return;
  if (event->button() != Qt::LeftButton) {
    QListWidget::mouseDoubleClickEvent(event);
    return;
  }
  // Qt delivers the second press of a double click as this event, so the toggle rule has to be
  // applied here too.
  press(event, true);
  // Handed on as a plain press: a double click has no meaning of its own here.
  QListWidget::mousePressEvent(event);
}

void ZEF_QtCheckedListBox::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Space) {
    // Flips the caret's row alone, even with several rows selected.
    if (currentIndex().isValid()) toggle(currentIndex().row());
    return;
  }
  // Characters do not go to the list (no search by typing); keys that move
  // the caret and the selection do.
  const QString text = event->text();
  // A space is printable too, so its own test has to come first.
  if (!text.isEmpty() && text.at(0).isPrint()) return;
  QListWidget::keyPressEvent(event);
}

void ZEF_QtCheckedListDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                      const QModelIndex& index) const {
  const std::uint32_t data = index.data(kDataRole).toUInt();
  const QString text = index.data(Qt::DisplayRole).toString();
  const QFontMetrics metrics(option.font);
  const QRect r = option.rect;
  // QRect::right() is left + width - 1: a row at 0 of width 200 gives 199, hence the 1 added.
  const ZEF_ListRect item{r.left(), r.top(), r.right() + 1, r.bottom() + 1};
  const ZEF_ListRect boxRect = ZEF_CheckedList_boxRect(item, metrics.height());
  const QRect textRect =
      qtRect(ZEF_CheckedList_textRect(item, boxRect, metrics.averageCharWidth()));
  const bool selected = (option.state & QStyle::State_Selected) != 0;
  const bool inactive = ZEF_CheckedList_isInactive(data);
  const QWidget* widget = option.widget;
  QStyle* style = widget != nullptr ? widget->style() : QApplication::style();

  painter->save();
  painter->fillRect(r, option.palette.base());

  QStyleOptionButton box;
  box.rect = qtRect(boxRect);
  box.state = ZEF_CheckedList_isTicked(data) ? QStyle::State_On : QStyle::State_Off;
  if (!inactive) box.state |= QStyle::State_Enabled;
  box.palette = option.palette;
  style->drawPrimitive(QStyle::PE_IndicatorCheckBox, &box, painter, widget);

  // The Inactive group is not used, so a selected row keeps its full highlight when the window
  // loses the focus.
  const QPalette::ColorGroup group = inactive ? QPalette::Disabled : QPalette::Active;
  painter->fillRect(textRect, selected ? option.palette.brush(group, QPalette::Highlight)
                                       : option.palette.brush(group, QPalette::Base));
  painter->setPen(selected ? option.palette.color(group, QPalette::HighlightedText)
                           : option.palette.color(group, QPalette::Text));
  painter->setFont(option.font);
  painter->drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                    metrics.elidedText(text, Qt::ElideRight, textRect.width()));

  if (selected && (option.state & QStyle::State_HasFocus) != 0) {
    QStyleOptionFocusRect focus;
    focus.rect = textRect;
    focus.state = QStyle::State_None;
    focus.palette = option.palette;
    focus.backgroundColor = option.palette.color(QPalette::Highlight);
    style->drawPrimitive(QStyle::PE_FrameFocusRect, &focus, painter, widget);
  }
  painter->restore();
}

QSize ZEF_QtCheckedListDelegate::sizeHint(const QStyleOptionViewItem& option,
                                          const QModelIndex& index) const {
  const QSize proposed = QStyledItemDelegate::sizeHint(option, index);
  const QFontMetrics metrics(option.font);
  return QSize(proposed.width(),
               ZEF_CheckedList_itemHeight(proposed.height(), metrics.height(), metrics.leading()));
}
