#include "gui/dialogs/restore_view.h"

#include <QLabel>
#include <QListWidget>
#include <QPushButton>

#include "gui/dialogs/dialog_frame.h"

namespace {

void place(QWidget* widget, const int (&box)[4]) {
  widget->setGeometry(box[0], box[1], box[2], box[3]);
}

}  // namespace

ZEF_QtRestoreDialog::ZEF_QtRestoreDialog(QWidget* owner, ZEF_RestoreChoice& choice)
    : QDialog(owner), choice_(choice), form_(ZEF_RestoreDialog_build(choice)) {
  setObjectName("restoreDialog");
  ZEF_QtDialog_prepare(*this, owner, QString::fromStdU16String(kZEF_RestoreDialogTitle),
                       kZEF_RestoreWidth, kZEF_RestoreHeight);
  auto* note = new QLabel(QString::fromStdU16String(choice.note), this);
  note->setObjectName("restoreNote");
  note->setWordWrap(true);
  note->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  place(note, kZEF_RestoreNote);

  list_ = new QListWidget(this);
  list_->setObjectName("restoreList");
  for (const std::u16string& row : choice.rows) list_->addItem(QString::fromStdU16String(row));
  place(list_, kZEF_RestoreList);

  ok_ = new QPushButton(QString::fromLatin1(kZEF_RestoreOkText), this);
  ok_->setObjectName("restoreOk");
  ok_->setDefault(true);
  place(ok_, kZEF_RestoreOk);
  auto* cancel = new QPushButton(QString::fromLatin1(kZEF_RestoreCancelText), this);
  cancel->setObjectName("restoreCancel");
  place(cancel, kZEF_RestoreCancel);

  list_->setCurrentRow(form_.selected);
  ok_->setEnabled(form_.okEnabled());
  connect(list_, &QListWidget::currentRowChanged, this, &ZEF_QtRestoreDialog::onRow);
  connect(list_, &QListWidget::itemDoubleClicked, this, [this] { onRestore(); });
  connect(ok_, &QPushButton::clicked, this, &ZEF_QtRestoreDialog::onRestore);
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

void ZEF_QtRestoreDialog::onRow(int row) {
  form_.select(row);
  ok_->setEnabled(form_.okEnabled());
}

void ZEF_QtRestoreDialog::onRestore() {
  if (ZEF_RestoreDialog_accept(form_, choice_)) accept();
}
