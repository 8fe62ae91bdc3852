// The checked list box: a list whose items carry a check mark in their
// 32-bit data value (dialogs/checked_list.h). The mouse and the space bar
// toggle it by those rules, selection and caret behave as in an extended
// selection list, characters do not search the list, and every time an
// item's data is set, checkChanged(row) tells the dialog.
#pragma once

#include <QListWidget>
#include <QStyledItemDelegate>
#include <cstdint>

class ZEF_QtCheckedListBox final : public QListWidget {
  Q_OBJECT

 public:
  explicit ZEF_QtCheckedListBox(QWidget* parent);

  // Items keep the order they are inserted in.
  void addItemText(const QString& text, std::uint32_t data = 0);
  std::uint32_t itemData(int row) const;
  // Sets an item's data and repaints it; checkChanged(row) follows.
  void setItemData(int row, std::uint32_t data);
  bool ticked(int row) const;

 signals:
  void checkChanged(int row);

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void keyboardSearch(const QString&) override {}

 private:
  void toggle(int row);
  // The left press at pos: toggles the item under it by the rules, then the
  // list selects and moves its caret as for any press.
  void press(QMouseEvent* event, bool doubleClick);
};

// Draws an item: its check box square at the left of the item (greyed when
// inactive), the text after one average character, highlighted when
// selected, cut with an ellipsis, a focus frame when selected and current.
class ZEF_QtCheckedListDelegate final : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;
  void paint(QPainter* painter, const QStyleOptionViewItem& option,
             const QModelIndex& index) const override;
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};
