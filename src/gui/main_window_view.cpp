#include "gui/main_window_view.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QContextMenuEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QGroupBox>
#include <QGuiApplication>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QUrl>

#include "app/main_window.h"
#include "app/window_controls.h"
#include "app/window_layer.h"
#include "gui/fixed_window.h"

namespace {

// A flat push button with a thin border: the look of a flat bordered button.
constexpr char kFlatButtonStyle[] =
    "QPushButton { border: 1px solid palette(shadow); background: palette(button); }"
    "QPushButton:pressed { background: palette(mid); }"
    "QPushButton:disabled { color: palette(mid); border-color: palette(mid); }";

// A group frame whose caption sits on its top line, as a classic group box has it.
constexpr char kFrameStyle[] =
    "QGroupBox { border: 1px solid palette(mid); border-radius: 2px; margin-top: 9px; }"
    "QGroupBox::title { subcontrol-origin: margin; subcontrol-position: top left;"
    " left: 8px; padding: 0px 3px; }";

QWidget* make(const ZEF_ControlSpec& control, QWidget* parent) {
  const QString text = QString::fromUtf8(control.text);
  switch (control.kind) {
    case ZEF_ControlKind::frame: {
      auto* frame = new QGroupBox(text, parent);
      frame->setStyleSheet(QString::fromLatin1(kFrameStyle));
      return frame;
    }
    case ZEF_ControlKind::edit:
    case ZEF_ControlKind::centredEdit: {
      auto* edit = new QLineEdit(parent);
      edit->setReadOnly(true);
      edit->setFrame(true);
      // Reached by a click only, as a read-only edit without a tab stop is: when
      // the buttons go off, the focus would move here and select the whole text.
      edit->setFocusPolicy(Qt::ClickFocus);
      if (control.kind == ZEF_ControlKind::centredEdit) edit->setAlignment(Qt::AlignCenter);
      return edit;
    }
    case ZEF_ControlKind::button:
      return new QPushButton(text, parent);
    case ZEF_ControlKind::flatButton: {
      auto* button = new QPushButton(text, parent);
      button->setStyleSheet(QString::fromLatin1(kFlatButtonStyle));
      return button;
    }
    case ZEF_ControlKind::bar: {
      auto* bar = new QProgressBar(parent);
      bar->setTextVisible(false);
      bar->setRange(0, 100);
      bar->setValue(0);
      return bar;
    }
    case ZEF_ControlKind::note: {
      auto* note = new QLabel(text, parent);
      note->setAlignment(Qt::AlignCenter);
      // Red on whatever is behind it.
      note->setAutoFillBackground(false);
      note->setAttribute(Qt::WA_TranslucentBackground);
      QPalette palette = note->palette();
      palette.setColor(QPalette::WindowText, QColor(255, 0, 0));
      note->setPalette(palette);
      return note;
    }
    case ZEF_ControlKind::checkBox: {
      // The text left of the box, both at the right end.
      auto* box = new QCheckBox(text, parent);
      box->setLayoutDirection(Qt::RightToLeft);
      box->setChecked(false);
      return box;
    }
  }
  return nullptr;
}

}  // namespace

ZEF_QtMainWindowView::ZEF_QtMainWindowView(ZEF_MainWindow& controller, const QFont& font)
    : QWidget(nullptr, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                           Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                           Qt::WindowCloseButtonHint),
      controller_(controller) {
  setObjectName("mainWindow");
  setFont(font);
  setWindowIcon(QIcon(QStringLiteral(":/tarnlo/tarnlo.png")));
  ZEF_QtWindow_fixSize(this, kZEF_MainWindowWidth, controller.height());
  build(controller.top(), controller.hasIndexUrl());
  setAcceptDrops(true);

  // No system menu to extend here: its items are the context menu's.
  menu_ = new QMenu(this);
  menu_->setObjectName("contextMenu");
  fillMenu();
}

void ZEF_QtMainWindowView::fillMenu() {
  menu_->clear();
  for (const ZEF_MenuItem& item : controller_.menuItems()) {
    QAction* action = menu_->addAction(QString::fromStdU16String(item.text));
    action->setObjectName(QStringLiteral("ctl%1").arg(item.id));
    action->setCheckable(item.checkable);
    action->setChecked(item.checked);
    action->setEnabled(item.enabled);
    connect(action, &QAction::triggered, this,
            [this, id = item.id](bool checked) { controller_.onMenuItem(id, checked); });
  }
}

void ZEF_QtMainWindowView::build(int top, bool online) {
  for (const ZEF_ControlSpec& control : kZEF_MainWindowControls) {
    if (!ZEF_ControlSpec_present(control, online)) continue;
    QWidget* widget = make(control, this);
    widget->setObjectName(QString::fromLatin1(control.name));
    widget->setFont(font());
    widget->setGeometry(control.x, ZEF_ControlSpec_y(control, top), control.width, control.height);
    if (control.id != 0) controls_[control.id] = widget;
  }
  connect(qobject_cast<QPushButton*>(controls_.at(ZEF_ID_OPEN)), &QPushButton::clicked, this,
          &ZEF_QtMainWindowView::chooseFile);
  connect(qobject_cast<QPushButton*>(controls_.at(ZEF_ID_UPDATE)), &QPushButton::clicked, this,
          [this] { controller_.onUpdate(); });
  connect(qobject_cast<QPushButton*>(controls_.at(ZEF_ID_SETTING)), &QPushButton::clicked, this,
          [this] { controller_.onSetting(); });
}

QWidget* ZEF_QtMainWindowView::control(int id) const {
  const auto it = controls_.find(id);
  return it == controls_.end() ? nullptr : it->second;
}

void ZEF_QtMainWindowView::placeCentred() {
  const QScreen* screen = QGuiApplication::primaryScreen();
  if (screen == nullptr) return;
  // The whole screen counts, task bars included. A window of 700 on 1920 pixels goes 610 from the
  // left edge; one taller than the screen gets a negative offset.
  const QRect area = screen->geometry();
  // Signed division, as the window's own arithmetic has it.
  move(area.x() + (area.width() - width()) / 2, area.y() + (area.height() - height()) / 2);
}

void ZEF_QtMainWindowView::chooseFile() {
  QFileDialog dialog(this);
  dialog.setObjectName("openDialog");
  // The packages kept from online updates are where a user looks first.
  if (const std::filesystem::path folder = controller_.openFolder(); !folder.empty())
    dialog.setDirectory(QString::fromStdString(folder.string()));
  dialog.setFileMode(QFileDialog::ExistingFile);
  dialog.setAcceptMode(QFileDialog::AcceptOpen);
  dialog.setNameFilters({QStringLiteral("kpx file (*.kpx)"), QStringLiteral("All file (*.*)")});
  dialog.selectNameFilter(QStringLiteral("kpx file (*.kpx)"));
  if (dialog.exec() != QDialog::Accepted) return;
  const QStringList files = dialog.selectedFiles();
  if (files.isEmpty()) return;
  controller_.onFileChosen(files.front().toStdU16String());
}

void ZEF_QtMainWindowView::closeEvent(QCloseEvent* event) {
  // Qt closes the window unless the event is ignored, so a refusal must say so.
  if (controller_.requestClose()) {
    event->accept();
  } else {
    event->ignore();
  }
}

// The one local file a drag carries, or an empty path.
std::filesystem::path ZEF_QtMainWindowView::droppedFile(const QMimeData* data) {
  if (data == nullptr || !data->hasUrls() || data->urls().size() != 1) return {};
  const QUrl url = data->urls().front();
  if (!url.isLocalFile()) return {};
  return std::filesystem::path(url.toLocalFile().toStdU16String());
}

void ZEF_QtMainWindowView::dragEnterEvent(QDragEnterEvent* event) {
  const std::filesystem::path file = droppedFile(event->mimeData());
  if (!file.empty() && controller_.takesDroppedFile(file)) event->acceptProposedAction();
}

void ZEF_QtMainWindowView::dropEvent(QDropEvent* event) {
  const std::filesystem::path file = droppedFile(event->mimeData());
  if (file.empty() || !controller_.takesDroppedFile(file)) return;
  event->acceptProposedAction();
  controller_.onFileDropped(file);
}

void ZEF_QtMainWindowView::contextMenuEvent(QContextMenuEvent* event) {
  fillMenu();
  menu_->popup(event->globalPos());
}
