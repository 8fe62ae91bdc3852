// The desktop program in process, as the GUI tests drive it: the real
// start-up, controller, Qt window and window layer, over simulated HID and
// disk devices, simulated device events and a timer service on a fake
// clock, with every file below a temporary folder of the test's own.
// Helpers answer the message boxes and the file chooser the window opens,
// and pump the GUI thread while a test waits for what it expects.
#pragma once

#include <QFileDialog>
#include <QMessageBox>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/app_main.h"
#include "gui/qt_shell.h"
#include "platform/events/sim_device_events.h"
#include "platform/sim/disk_sim_backend.h"
#include "platform/sim/hid_sim_backend.h"
#include "support/temp_dir.h"
#include "zef_common/fake_clock.h"
#include "zef_common/timer_service.h"

namespace guitest {

// Runs the GUI thread's events until pred holds; false after timeoutMs.
bool waitFor(const std::function<bool()>& pred, int timeoutMs = 10000);
// Runs the GUI thread's events for a while (for "nothing happens" checks).
void pump(int ms);

struct SeenBox {
  QString text;
  QString caption;
  QMessageBox::Icon icon = QMessageBox::NoIcon;
  QStringList buttons;
  QString ownerTitle;  // the title of the window it belongs to, as the box opened
};

// Answers every message box that opens, from inside its own event loop: it
// keeps what the box showed and presses the button named `press` (the first
// one when there is none of that name; "Escape" closes the box instead).
class BoxAnswerer {
 public:
  explicit BoxAnswerer(QString press = QStringLiteral("OK"));
  const std::vector<SeenBox>& boxes() const { return boxes_; }
  void setPress(QString press) { press_ = std::move(press); }
  // Runs `step` (once) while the next box is open, before it is answered:
  // what a user does with a box on the screen. Boxes that open meanwhile are
  // answered as usual.
  void whileOpen(std::function<void()> step) { whileOpen_ = std::move(step); }

 private:
  void look();
  void answer(QMessageBox* box, QAbstractButton* pressed);
  QTimer timer_;
  QString press_;
  std::vector<SeenBox> boxes_;
  std::function<void()> whileOpen_;
  QPointer<QMessageBox> held_;
};

// Answers the next file chooser: keeps its filters and picks `file`.
class FileAnswerer {
 public:
  explicit FileAnswerer(std::filesystem::path file);
  bool answered() const { return answered_; }
  const QStringList& filters() const { return filters_; }
  const QString& selectedFilter() const { return selectedFilter_; }
  // The folder the chooser showed when it opened.
  const QString& openedIn() const { return openedIn_; }

 private:
  void look();
  QTimer timer_;
  std::filesystem::path file_;
  bool answered_ = false;
  QPointer<QFileDialog> answeredDialog_;
  int ticksSinceAnswer_ = 0;
  QStringList filters_;
  QString selectedFilter_;
  QString openedIn_;
};

struct GuiOptions {
  // False: a build whose brand has no update-index URL.
  bool online = true;
  std::string indexUrl = "http://127.0.0.1:1/Update/TOLV.txt";
  std::string executable = "/usr/bin/tarnlo";
  std::function<void()> closeDashcamTools;  // at start-up
  std::function<void()> closeDashcam;       // at closing
  // The simulated devices report their own going and coming back (an
  // unplug, a replug, an eject) through the event source, as `--device sim-…`
  // has them; false: only what a test injects.
  bool simulatorsReport = false;
  // Real backends in place of the simulated ones and the injected events
  // (the umockdev tests: hidapi, the Linux drives, the udev monitor).
  std::shared_ptr<HidBackend> hid;
  std::shared_ptr<DriveBackend> drives;
  std::shared_ptr<ZEF_DeviceEventSource> events;
};

class GuiApp {
 public:
  explicit GuiApp(GuiOptions options = {});
  ~GuiApp();
  GuiApp(const GuiApp&) = delete;
  GuiApp& operator=(const GuiApp&) = delete;

  // Devices first, then start(): the start-up scans find them.
  std::shared_ptr<ZEF_SimHidDevice> addHid(const std::string& path,
                                           const ZEF_SimHidOptions& options = {},
                                           std::uint16_t vendorId = 0x0416,
                                           std::uint16_t productId = 0xB500);
  std::shared_ptr<ZEF_SimDiskDevice> addDisk(const std::string& folder,
                                             const std::string& vendor = "JL  DEVI");
  // Start-up up to the message loop; false when the window did not come up.
  bool start();

  // Reported as the udev source would report it.
  void inject(const ZEF_DeviceEvent& event);
  static ZEF_DeviceEvent hidEvent(ZEF_DeviceEvent::Kind kind, const std::string& path,
                                  std::uint16_t vendorId = 0x0416,
                                  std::uint16_t productId = 0xB500);
  static ZEF_DeviceEvent event(ZEF_DeviceEvent::Kind kind, int interfaceClass,
                               const std::string& path);

  ZEF_App& app() { return *app_; }
  // The running program's machine manager.
  ZEF_MachineManager* devices() const { return app_->state().manager.get(); }
  ZEF_QtMainWindowView* view() const { return shell_.view(); }
  QWidget* control(int id) const;
  template <class T>
  T* control(int id) const {
    return qobject_cast<T*>(control(id));
  }
  QWidget* named(const char* objectName) const;
  QString title() const;
  bool enabled(int id) const;
  QString text(int id) const;
  // titlePrefix + the status line's end.
  QString connectedTitle() const;
  QString noMachineTitle() const;

  const testsupport::TempDir& folder() const { return tmp_; }
  ZEF_FakeClock& clock() { return clock_; }
  ZEF_TimerService& timers() { return *timers_; }
  ZEF_SimHidBackend& hid() { return *hid_; }
  ZEF_SimDriveBackend& drives() { return *drives_; }

  // Clicks a command control as a user would.
  void click(int id);

 private:
  GuiOptions options_;
  testsupport::TempDir tmp_;
  std::string previousTmpdir_;
  bool hadTmpdir_ = false;
  std::shared_ptr<ZEF_SimHidBackend> hid_;
  std::shared_ptr<ZEF_SimDriveBackend> drives_;
  std::shared_ptr<ZEF_SimDeviceEvents> events_;
  ZEF_FakeClock clock_;
  ZEF_FakeClock diskClock_;
  std::unique_ptr<ZEF_TimerService> timers_;
  ZEF_QtShell shell_;
  std::unique_ptr<ZEF_App> app_;
};

}  // namespace guitest
