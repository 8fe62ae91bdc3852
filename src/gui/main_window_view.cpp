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
#include "app/window_layer.h"
#include "gui/fixed_window.h"

namespace {

enum class Kind { frame, edit, centredEdit, button, flatButton, bar, note, checkBox };

struct ControlSpec {
  int id;  // 0: a frame without an id
  const char* name;
  Kind kind;
  const char* text;
  int x;
  int y;  // below the online rows: from the top T
  int width;
  int height;
  bool onlineRow;  // only with an update-index URL; y from the window's top
};

// The controls in the order they are made.
constexpr ControlSpec kControls[] = {
    {0, "ctlNetFrame", Kind::frame, "Update the Net", 10, 5, 675, 60, true},
    {ZEF_ID_ONLINE_VERSION, "ctl100", Kind::centredEdit, "", 20, 30, 655, 22, true},
    {0, "ctlFileFrame", Kind::frame, "Update the File", 10, 0, 675, 60, false},
    {ZEF_ID_PACKAGE_PATH, "ctl101", Kind::edit, "", 20, 25, 560, 22, false},
    {ZEF_ID_OPEN, "ctl104", Kind::button, "Open", 585, 25, 90, 22, false},
    {ZEF_ID_PROGRESS_TEXT, "ctl102", Kind::frame, "Progress", 10, 70, 675, 65, false},
    {ZEF_ID_PROGRESS_BAR, "ctl103", Kind::bar, "", 20, 95, 655, 28, false},
    {ZEF_ID_NOTE, "ctl107", Kind::note, "●Note: do not disconnect during update!", 0, 145, 700, 20,
     false},
    {ZEF_ID_SETTING, "ctl105", Kind::flatButton, "Setting", 10, 190, 90, 30, false},
    {ZEF_ID_ONLY_GPS, "ctl108", Kind::checkBox, "Only gps data", 510, 190, 170, 30, false},
    {ZEF_ID_UPDATE, "ctl106", Kind::flatButton, "Update", 250, 170, 200, 50, false},
};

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

QWidget* make(const ControlSpec& control, QWidget* parent) {
  const QString text = QString::fromUtf8(control.text);
  switch (control.kind) {
    case Kind::frame: {
      auto* frame = new QGroupBox(text, parent);
      frame->setStyleSheet(QString::fromLatin1(kFrameStyle));
      return frame;
    }
    case Kind::edit:
    case Kind::centredEdit: {
      auto* edit = new QLineEdit(parent);
      edit->setReadOnly(true);
      edit->setFrame(true);
      // Reached by a click only, as a read-only edit without a tab stop is: when
      // the buttons go off, the focus would move here and select the whole text.
      edit->setFocusPolicy(Qt::ClickFocus);
      if (control.kind == Kind::centredEdit) edit->setAlignment(Qt::AlignCenter);
      return edit;
    }
    case Kind::button:
      return new QPushButton(text, parent);
    case Kind::flatButton: {
      auto* button = new QPushButton(text, parent);
      button->setStyleSheet(QString::fromLatin1(kFlatButtonStyle));
      return button;
    }
    case Kind::bar: {
      auto* bar = new QProgressBar(parent);
      bar->setTextVisible(false);
      bar->setRange(0, 100);
      bar->setValue(0);
      return bar;
    }
    case Kind::note: {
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
    case Kind::checkBox: {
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
  for (const ControlSpec& control : kControls) {
    if (control.onlineRow && !online) continue;
    QWidget* widget = make(control, this);
    widget->setObjectName(QString::fromLatin1(control.name));
    widget->setFont(font());
    const int y = control.onlineRow ? control.y : top + control.y;
    widget->setGeometry(control.x, y, control.width, control.height);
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
