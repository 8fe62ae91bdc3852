/*
 * Drives the desktop program in the test's own process and plays its user. GuiApp prepares a
 * temporary folder, fake clocks and simulated backends, start() hands them to the program, and the
 * destructor takes the program down before it restores the environment. Queries read the live
 * widgets, so they tell something only after start(). The two answerers poll the top-level widgets
 * from timers, which keep firing inside the nested event loop of a modal box or chooser. An
 * answerer must therefore exist before the action that opens its dialog.
 */
#include "support/gui_app.h"

#include <QAbstractButton>
#include <QApplication>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <cstdlib>
#include <utility>

#include "app/brand.h"
#include "app/status_line.h"
#include "hosts/desktop.h"
#include "machine/machine_manager.h"
#include "platform/events/sim_presence.h"

namespace guitest {

bool waitFor(const std::function<bool()>& pred, int timeoutMs) {
  return QTest::qWaitFor(pred, timeoutMs);
}

void pump(int ms) { QTest::qWait(ms); }

BoxAnswerer::BoxAnswerer(QString press) : press_(std::move(press)) {
  timer_.setInterval(5);
  QObject::connect(&timer_, &QTimer::timeout, [this] { look(); });
  timer_.start();
}

// Each tick handles whatever boxes are visible at that moment. The box's texts and buttons are
// copied before it is answered, because answering may close and destroy it.
void BoxAnswerer::look() {
  for (QWidget* top : QApplication::topLevelWidgets()) {
    auto* box = qobject_cast<QMessageBox*>(top);
    if (box == nullptr || !box->isVisible()) continue;
    if (box == held_) continue;  // its step runs further up this stack
    SeenBox seen{box->text(),
                 box->windowTitle(),
                 box->icon(),
                 {},
                 box->parentWidget() ? box->parentWidget()->windowTitle() : QString()};
    QAbstractButton* pressed = nullptr;
    for (QAbstractButton* button : box->buttons()) {
      seen.buttons << button->text();
      if (button->text() == press_) pressed = button;
    }
    boxes_.push_back(seen);
    // A step may pump events, so the timer can enter look() again before step() returns. A
    // non-null held_ makes that inner call skip this box and answer any others the usual way.
    if (whileOpen_ && held_ == nullptr) {
      // The step's own events may close windows: the list is stale after it.
      QPointer<QMessageBox> kept(box);
      held_ = box;
      // The step is moved out before it runs, so it runs once and may itself register a step for a
      // later box.
      std::function<void()> step = std::exchange(whileOpen_, nullptr);
      step();
      held_ = nullptr;
      // The step may have closed and destroyed the box. pressed belongs to the box, so it is used
      // only while the box still exists.
      if (kept != nullptr) answer(kept, pressed);
      return;
    }
    answer(box, pressed);
  }
}

void BoxAnswerer::answer(QMessageBox* box, QAbstractButton* pressed) {
  if (press_ == QStringLiteral("Escape")) {
    QTest::keyClick(box, Qt::Key_Escape);
    return;
  }
  // With no button of the wanted name the first one is pressed; a box without buttons is left
  // open.
  if (pressed == nullptr && !box->buttons().isEmpty()) pressed = box->buttons().front();
  if (pressed != nullptr) pressed->click();
}

FileAnswerer::FileAnswerer(std::filesystem::path file) : file_(std::move(file)) {
  timer_.setInterval(5);
  QObject::connect(&timer_, &QTimer::timeout, [this] { look(); });
  timer_.start();
}

void FileAnswerer::look() {
  for (QWidget* top : QApplication::topLevelWidgets()) {
    auto* dialog = qobject_cast<QFileDialog*>(top);
    if (dialog == nullptr || !dialog->isVisible()) continue;
    // Filters and folder are kept from the first chooser only. A different chooser that opens
    // later is answered at once, while the same one waits for 20 ticks of 5 ms.
    if (answered_) {
      // A chooser still open after its answer let it pass (on a loaded machine
      // its folder may not have been read yet): answered again every 100 ms.
      if (dialog != answeredDialog_ || ++ticksSinceAnswer_ < 20) continue;
    } else {
      answered_ = true;
      filters_ = dialog->nameFilters();
      selectedFilter_ = dialog->selectedNameFilter();
      openedIn_ = dialog->directory().absolutePath();
    }
    answeredDialog_ = dialog;
    ticksSinceAnswer_ = 0;
    // An empty path stands for the user cancelling. The call is queued, so the dialog closes after
    // look() has returned and not in the middle of the loop.
    if (file_.empty()) {
      QMetaObject::invokeMethod(dialog, "reject", Qt::QueuedConnection);
      continue;
    }
    dialog->setDirectory(QString::fromStdString(file_.parent_path().string()));
    // The chooser leaves its name field alone while that field has the
    // focus, and accept() then sees no file: it has it when the window
    // system was quick to activate the chooser.
    if (QWidget* focused = dialog->focusWidget()) focused->clearFocus();
    dialog->selectFile(QString::fromStdString(file_.string()));
    // As the chooser's own Open button does (accept() is the dialog's own).
    QMetaObject::invokeMethod(dialog, "accept", Qt::QueuedConnection);
  }
}

GuiApp::GuiApp(GuiOptions options)
    : options_(std::move(options)),
      hid_(std::make_shared<ZEF_SimHidBackend>()),
      drives_(std::make_shared<ZEF_SimDriveBackend>()),
      events_(ZEF_SimDeviceEvents_create()) {
  // Every temporary file of the run (downloads, the tool folders) below the test's folder.
  if (const char* previous = std::getenv("TMPDIR")) {
    // Copied into a string, since the setenv below may invalidate the pointer getenv returned.
    hadTmpdir_ = true;
    previousTmpdir_ = previous;
  }
  std::filesystem::create_directories(tmp_ / "tmp");
  ::setenv("TMPDIR", (tmp_ / "tmp").c_str(), 1);
  if (options_.online) ZEF_Brand_setIndexUrlOverride(options_.indexUrl);
  ZEF_TimerService::Options timerOptions;
  // Timers follow clock_, which the test holds, and not real time.
  timerOptions.clock = &clock_;
  timers_ = ZEF_TimerService::create(timerOptions);
  diskClock_.skipWaits(true);
  if (options_.simulatorsReport) {
    ZEF_SimPresence_report(*hid_, events_);
    ZEF_SimPresence_report(*drives_, events_);
  }
}

// The program goes first: its configuration holds raw pointers to timers_ and diskClock_, and its
// files lie below tmp_. The URL override and TMPDIR are process-wide, so they are put back for the
// next test.
GuiApp::~GuiApp() {
  shell_.shutDown();
  app_.reset();
  ZEF_Brand_setIndexUrlOverride(std::nullopt);
  if (hadTmpdir_) {
    ::setenv("TMPDIR", previousTmpdir_.c_str(), 1);
  } else {
    ::unsetenv("TMPDIR");
  }
}

std::shared_ptr<ZEF_SimHidDevice> GuiApp::addHid(const std::string& path,
                                                 const ZEF_SimHidOptions& options,
                                                 std::uint16_t vendorId, std::uint16_t productId) {
  std::string error;
  std::shared_ptr<ZEF_SimHidDevice> device = ZEF_SimHidDevice::open(options, &error);
  // A device that failed to open is not added, and the caller gets null; the error text is
  // dropped.
  if (device) hid_->add(path, device, vendorId, productId);
  return device;
}

std::shared_ptr<ZEF_SimDiskDevice> GuiApp::addDisk(const std::string& folder,
                                                   const std::string& vendor) {
  ZEF_SimDiskOptions options;
  options.folder = (tmp_ / folder).string();
  options.vendor = vendor;
  std::string error;
  std::shared_ptr<ZEF_SimDiskDevice> device = ZEF_SimDiskDevice::open(options, &error);
  if (device) drives_->add(device);
  return device;
}

bool GuiApp::start() {
  ZEF_AppConfig config;
  config.executable = options_.executable;
  // A backend given in the options replaces the simulated one, so devices added through addHid or
  // addDisk then stay out of the program's sight.
  config.hid = options_.hid ? options_.hid : hid_;
  config.drives = options_.drives ? options_.drives : drives_;
  config.events = options_.events ? options_.events : events_;
  config.hidTimeoutMs = 300;
  config.diskClock = &diskClock_;
  config.installMachines = &ZEF_Host_installMachines;
  // Captures copies, so the function does not depend on this object's lifetime.
  config.indexUrl = [online = options_.online, url = options_.indexUrl] {
    return online ? std::optional<std::string>(url) : std::nullopt;
  };
  config.jieli.tempFolder = tmp_ / "jieli";
  config.jieli.fetchTool = false;
  config.provinceMap.cacheFile = tmp_ / "map" / "privince_bg.png";
  config.provinceMap.url = "http://127.0.0.1:1/Update/privince_bg.png";
  config.timers = timers_.get();
  config.closeDashcamTools = options_.closeDashcamTools;
  config.closeDashcam = options_.closeDashcam;
  config.backupRoot = tmp_ / "state" / "backups";
  config.packageStore = tmp_ / "cache" / "packages";
  app_ = ZEF_App_start(shell_, std::move(config));
  return app_ != nullptr && view() != nullptr;
}

// Goes to the simulated source, so it has no effect on a program started with options_.events.
void GuiApp::inject(const ZEF_DeviceEvent& event) { events_->inject(event); }

ZEF_DeviceEvent GuiApp::hidEvent(ZEF_DeviceEvent::Kind kind, const std::string& path,
                                 std::uint16_t vendorId, std::uint16_t productId) {
  ZEF_DeviceEvent e;
  e.kind = kind;
  e.interfaceClass = ZEF_DEVICE_HID;
  e.path = path;
  e.vendorId = vendorId;
  e.productId = productId;
  return e;
}

ZEF_DeviceEvent GuiApp::event(ZEF_DeviceEvent::Kind kind, int interfaceClass,
                              const std::string& path) {
  ZEF_DeviceEvent e;
  e.kind = kind;
  e.interfaceClass = interfaceClass;
  e.path = path;
  return e;
}

QWidget* GuiApp::control(int id) const { return view() ? view()->control(id) : nullptr; }

QWidget* GuiApp::named(const char* objectName) const {
  return view() ? view()->findChild<QWidget*>(QString::fromLatin1(objectName)) : nullptr;
}

QString GuiApp::title() const { return view() ? view()->windowTitle() : QString(); }

// A missing control also counts as disabled, so a check for false does not prove that the control
// exists.
bool GuiApp::enabled(int id) const {
  const QWidget* w = control(id);
  return w != nullptr && w->isEnabled();
}

// Gives an empty string for a missing control or one of another type.
QString GuiApp::text(int id) const {
  QWidget* w = control(id);
  if (auto* edit = qobject_cast<QLineEdit*>(w)) return edit->text();
  if (auto* frame = qobject_cast<QGroupBox*>(w)) return frame->title();
  if (auto* button = qobject_cast<QAbstractButton*>(w)) return button->text();
  return {};
}

// Built from the manager's present state, so it needs a started program and can change as devices
// come and go.
QString GuiApp::connectedTitle() const {
  return QString::fromStdU16String(ZEF_StatusLine_connected(
      app_->state().titlePrefix,
      QString::fromStdString(ZEF_Machine_dateText(devices())).toStdU16String()));
}

QString GuiApp::noMachineTitle() const {
  return QString::fromStdU16String(ZEF_StatusLine_noMachine(app_->state().titlePrefix));
}

// Sends mouse events instead of calling click(), so a disabled button ignores them. Nothing
// happens when the id is not a push button; the test sees that only through its later checks.
void GuiApp::click(int id) {
  if (auto* button = control<QPushButton>(id)) QTest::mouseClick(button, Qt::LeftButton);
}

}  // namespace guitest
