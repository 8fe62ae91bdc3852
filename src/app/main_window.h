// The main window's controller, without any windowing system: what the
// window does when it is built, the status refresh and the button rules,
// the three commands, device arrivals and removals, the drive scan's reports
// and the two-second re-check, the two private messages, and closing. It
// acts on the window only through the window layer, and every entry point
// runs on the window thread (the Qt window calls them from its event
// handlers; the layer carries the application code's calls there).
#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "app/app_state.h"
#include "app/backup_window.h"
#include "machine/device_events.h"
#include "machine/disk/drive_backend.h"
#include "machine/hid/hid_backend.h"
#include "machine/machine_manager.h"
#include "zef_common/thread.h"
#include "zef_common/timer_service.h"

// The first two rows of the window exist only with an update-index URL.
inline constexpr int kZEF_MainWindowWidth = 700;
inline constexpr int kZEF_MainWindowHeightOnline = 340;
inline constexpr int kZEF_MainWindowHeightOffline = 270;
inline constexpr int kZEF_MainWindowTopOnline = 75;
inline constexpr int kZEF_MainWindowTopOffline = 5;
// The two seconds a device that switches to HID mode gets before the refresh decides.
inline constexpr std::uint32_t kZEF_RecheckDelayMs = 2000;
// Drive-found kinds of the drive scan.
enum ZEF_DriveFoundKind : int {
  ZEF_FOUND_SWITCHING = 1,  // a device switching itself to HID mode
  ZEF_FOUND_DISK = 2,
  ZEF_FOUND_DASHCAM = 3,
};
inline constexpr char16_t kZEF_CloseRefusedText[] =
    u"Note: do not disconnect during update!Updating data, do not log out!";
inline constexpr char16_t kZEF_CloseRefusedCaption[] = u"Tarnlo";

// The window's menu (the context menu of the Qt window, a system menu's
// items on Windows): what each item reads, whether it is a check item and
// how it stands, by id.
inline constexpr int kZEF_MenuBrand = 10000;   // the brand code; no command
inline constexpr int kZEF_MenuVerify = 10001;  // read back and compare what was written
inline constexpr char16_t kZEF_MenuVerifyText[] = u"Verify after writing";
inline constexpr int kZEF_MenuRestore = 10002;  // put a kept backup back (app/backup_window.h)
struct ZEF_MenuItem {
  int id = 0;
  std::u16string text;
  bool checkable = false;
  bool checked = false;
  bool enabled = true;
};

struct ZEF_MainWindowDeps {
  // Where the scans look; either may be null (nothing is found there).
  std::shared_ptr<HidBackend> hid;
  std::shared_ptr<DriveBackend> drives;
  // Installs the machine factories into the manager the window creates.
  std::function<void(ZEF_MachineManager&)> installMachines;
  // The update-index URL of this run; empty function: ZEF_Brand_indexUrl.
  std::function<std::optional<std::string>()> indexUrl;
  // Where the re-check timer runs; null: the program's timer service.
  ZEF_TimerService* timers = nullptr;
  // Closing's dashcam step: the vendor tool's windows closed and the private
  // folder it ran from deleted; may be empty.
  std::function<void()> closeDashcam;
  // The Settings task's body, run on a worker thread by Setting; may be empty.
  std::function<void()> settingsTask;
  // The user's backups (ZEF_BackupStore_root()): one kept before each write,
  // offered back by the menu; empty: none.
  std::filesystem::path backupRoot;
  // The packages kept from online updates (ZEF_PackageStore_root()), where
  // Open starts too; empty: a download is not kept.
  std::filesystem::path packageStore;
};

class ZEF_MainWindow {
 public:
  ZEF_MainWindow(ZEF_AppState& state, ZEF_MainWindowDeps deps);
  // Waits for the workers it started (see waitForWorkers).
  ~ZEF_MainWindow();
  ZEF_MainWindow(const ZEF_MainWindow&) = delete;
  ZEF_MainWindow& operator=(const ZEF_MainWindow&) = delete;

  // Whether this run has an update-index URL, and the top T of the rows
  // below the online ones (75 with the URL, else 5).
  [[nodiscard]] bool hasIndexUrl() const;
  [[nodiscard]] int top() const;
  [[nodiscard]] int height() const;

  // Once, when the window and its controls exist: the check box off, the
  // machine manager, the drive scan and, when that connected nothing and no
  // re-check is pending, the HID scan and the status refresh.
  void build();

  // The status line, the button rules and, with a machine and an index URL,
  // a new version query.
  void refreshStatus();

  // Commands. A chosen package path (from the file chooser) becomes the text
  // of 101 and allows Update.
  void onFileChosen(const std::u16string& path);
  // The package the program was started with: chosen as Open would choose
  // it when a device is connected; without one its path is shown, and the
  // refresh of the device's arrival allows Update when the file opens.
  void onStartPackage(const std::u16string& path);
  // A file dragged onto the window is taken, as Open would take it, while
  // Open can be pressed and it is a package: a file whose name ends in
  // ".kpx" (any case). onFileDropped does nothing for a file not taken.
  [[nodiscard]] bool takesDroppedFile(const std::filesystem::path& path);
  void onFileDropped(const std::filesystem::path& path);
  void onUpdate();
  void onSetting();
  // "Restore previous data…": its dialog, question and restore on a worker.
  void onRestorePrevious();
  // Where the file chooser opens: the kept packages' folder when there is
  // one, else wherever the chooser likes (empty).
  [[nodiscard]] std::filesystem::path openFolder() const;

  // The menu's items in their order, as they stand now, and the choice of one
  // (checked: a check item's new state).
  [[nodiscard]] std::vector<ZEF_MenuItem> menuItems() const;
  void onMenuItem(int id, bool checked);
  // Whether this run's updates read back what they wrote: TARNLO_VERIFY at
  // the start, then the menu's check item.
  [[nodiscard]] bool verifyAfterWriting() const { return verifyAfterWriting_; }

  // One arrival or removal.
  void onDeviceChange(const ZEF_DeviceEvent& event);
  // A drive the scan recognised; ignored while a machine is connected.
  void onDriveFound(int kind, const std::filesystem::path& root, std::uint32_t extra);
  // ZEF_MSG_RECHECK: the machine is marked gone when it no longer answers.
  void onRecheck();

  // A close request: false, after the message box, while an update runs;
  // otherwise the run's downloads and queries are told to stop, the dashcam
  // tools are closed, the tool folder the program unpacked is deleted, and
  // true.
  [[nodiscard]] bool requestClose();

  [[nodiscard]] bool recheckPending() const;
  // Waits up to timeoutMs for every worker thread this window started (the
  // Update job, the version queries, the Settings task); false when one is
  // still running. The window layer must answer at once by then.
  bool waitForWorkers(int timeoutMs);
  // How many of them still run (tests wait for a late answer with it).
  [[nodiscard]] int runningWorkers();

 private:
  ZEF_WindowLayer* window() const { return state_.mainWindow; }
  ZEF_MachineManager* manager() const { return state_.manager.get(); }
  // What the manager said when another Tarnlo holds the device the scan
  // tried to open (empty otherwise).
  std::string scanHid();
  void scanDrives();
  void showRefusal(const std::string& text);
  void startRecheckTimer();
  void startVersionQuery();
  void keepWorker(ZEF_ThreadPtr thread);
  // What the backups before a write and the menu's restore work with.
  ZEF_BackupWindowContext backupContext();
  void deleteToolFolder();

  ZEF_AppState& state_;
  ZEF_MainWindowDeps deps_;
  bool hasIndexUrl_ = false;
  bool verifyAfterWriting_ = false;  // the window thread's

  // A refusal box is up: the same refusal on the next event adds no second one.
  std::shared_ptr<std::atomic<bool>> refusalShowing_ = std::make_shared<std::atomic<bool>>(false);

  std::mutex workersLock_;
  std::vector<ZEF_ThreadPtr> workers_;
  ZEF_ThreadPtr updateJob_;
};
