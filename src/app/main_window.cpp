#include "app/main_window.h"

#include <cctype>
#include <chrono>
#include <system_error>

#include "app/backup_task.h"
#include "app/backup_window.h"
#include "app/brand.h"
#include "app/failure_text.h"
#include "app/status_line.h"
#include "app/update_window.h"
#include "app/version_query.h"
#include "machine/disk/disk_detect.h"
#include "machine/hid/hid_match.h"
#include "tarnlo_settings.h"
#include "zef_common/dir.h"
#include "zef_common/input_file.h"
#include "zef_common/log.h"
#include "zef_common/path.h"
#include "zef_common/path_text.h"
#include "zef_common/str.h"

namespace {

constexpr char16_t kSearching[] = u"Searching the database version now,please wait…";
constexpr int kWorkerPollMs = 10;

// A regular file that opens; a FIFO or a device is refused without being
// opened, so that the window thread never waits on one.
bool opensForReading(const std::u16string& path) {
  if (path.empty()) return false;
  return ZEF_Input_problem(std::filesystem::path(path)) == ZEF_InputProblem::none;
}

// Whether a removed HID interface is the connected machine's: only a HID
// machine is closed, and not for another interface of ours whose path differs.
bool isCurrentHid(const zef::machine::Machine* machine, const std::string& removedPath) {
  if (machine == nullptr || machine->kind() != ZEF_MACHINE_HID) return false;
  if (removedPath.empty()) return true;
  const std::string open = machine->devicePath();
  return open.empty() || open == removedPath;
}

bool isOutsideTheTable(int interfaceClass) {
  return interfaceClass < ZEF_DEVICE_USB || interfaceClass > ZEF_DEVICE_NETWORK;
}

}  // namespace

ZEF_MainWindow::ZEF_MainWindow(ZEF_AppState& state, ZEF_MainWindowDeps deps)
    : state_(state), deps_(std::move(deps)) {
  const std::optional<std::string> url = deps_.indexUrl ? deps_.indexUrl() : ZEF_Brand_indexUrl();
  hasIndexUrl_ = url.has_value();
  verifyAfterWriting_ = ZEF_UpdateJob_verifyWanted();
}

std::vector<ZEF_MenuItem> ZEF_MainWindow::menuItems() const {
  std::vector<ZEF_MenuItem> items;
  items.push_back({kZEF_MenuBrand, ZEF_Str_toWide(std::string(zef_settings::kBrandCode))});
  items.push_back({kZEF_MenuVerify, kZEF_MenuVerifyText, true, verifyAfterWriting_});
  // Offered while a device is there and nothing else writes it.
  const bool idle = state_.updating.load() == 0 && ZEF_Machine_isConnected(manager()) != 0;
  items.push_back(
      {kZEF_MenuRestore, kZEF_RestoreMenuText, false, false, idle && !deps_.backupRoot.empty()});
  return items;
}

void ZEF_MainWindow::onMenuItem(int id, bool checked) {
  if (id == kZEF_MenuVerify) verifyAfterWriting_ = checked;
  if (id == kZEF_MenuRestore) onRestorePrevious();
}

ZEF_BackupWindowContext ZEF_MainWindow::backupContext() {
  ZEF_BackupWindowContext context;
  context.window = window();
  context.manager = manager();
  context.root = deps_.backupRoot;
  context.updating = &state_.updating;
  context.closing = &state_.closing;
  context.titlePrefix = state_.titlePrefix;
  return context;
}

void ZEF_MainWindow::onRestorePrevious() {
  if (window() == nullptr) return;
  {
    // One worker writes the device at a time: an update's or a restore's.
    std::lock_guard lock(workersLock_);
    if (updateJob_ != nullptr && !ZEF_Thread_hasEnded(updateJob_)) {
      ZEF_LOG("Restore chosen while an update runs: ignored");
      return;
    }
  }
  ZEF_ThreadPtr job = ZEF_Thread_start([context = backupContext()](ZEF_Thread*) {
    ZEF_BackupWindow_restore(context);
    return ZEF_THREAD_SELF_RELEASE;
  });
  if (job == nullptr) {
    ZEF_LOG("the restore could not be started");
    return;
  }
  {
    std::lock_guard lock(workersLock_);
    updateJob_ = job;
  }
  keepWorker(std::move(job));
}

std::filesystem::path ZEF_MainWindow::openFolder() const {
  std::error_code ec;
  return std::filesystem::is_directory(deps_.packageStore, ec) ? deps_.packageStore
                                                               : std::filesystem::path();
}

ZEF_MainWindow::~ZEF_MainWindow() {
  state_.cancelRecheckTimer();
  waitForWorkers(ZEF_THREAD_STOP_TIMEOUT_MS);
}

bool ZEF_MainWindow::hasIndexUrl() const { return hasIndexUrl_; }

int ZEF_MainWindow::top() const {
  return hasIndexUrl_ ? kZEF_MainWindowTopOnline : kZEF_MainWindowTopOffline;
}

int ZEF_MainWindow::height() const {
  return hasIndexUrl_ ? kZEF_MainWindowHeightOnline : kZEF_MainWindowHeightOffline;
}

void ZEF_MainWindow::build() {
  if (ZEF_WindowLayer* w = window()) w->setChecked(ZEF_ID_ONLY_GPS, false);
  state_.manager = ZEF_MachineManager_create(ZEF_UpdateJob_writeProgress(&state_.display));
  if (state_.manager && deps_.installMachines) deps_.installMachines(*state_.manager);
  scanDrives();
  if (ZEF_Machine_isConnected(manager()) == 0 && !recheckPending()) {
    const std::string refusal = scanHid();
    refreshStatus();
    showRefusal(refusal);
  }
}

void ZEF_MainWindow::refreshStatus() {
  ZEF_WindowLayer* w = window();
  if (w == nullptr) return;
  if (ZEF_Machine_isConnected(manager()) != 0) {
    w->setTitle(ZEF_StatusLine_connected(state_.titlePrefix,
                                         ZEF_Str_toWide(ZEF_Machine_dateText(manager()))));
    const bool opens = opensForReading(w->text(ZEF_ID_PACKAGE_PATH));
    w->setEnabled(ZEF_ID_ONLY_GPS, opens);
    w->setEnabled(ZEF_ID_UPDATE, opens);
    w->setEnabled(ZEF_ID_OPEN, true);
    w->setEnabled(ZEF_ID_SETTING, true);
    if (hasIndexUrl_) {
      const std::optional<std::string> url =
          deps_.indexUrl ? deps_.indexUrl() : ZEF_Brand_indexUrl();
      if (url && !url->empty()) startVersionQuery();
    }
    return;
  }
  w->setTitle(ZEF_StatusLine_noMachine(state_.titlePrefix));
  for (int id : kZEF_CommandControls) w->setEnabled(id, false);
  state_.online.reset();
  w->setText(ZEF_ID_ONLINE_VERSION, u"");
  w->setText(ZEF_ID_PACKAGE_PATH, u"");
}

void ZEF_MainWindow::startVersionQuery() {
  state_.mainWindow->setText(ZEF_ID_ONLINE_VERSION, kSearching);
  // The answer counts only while the machine it was asked for is still the
  // connected one.
  ZEF_MachineManager* devices = manager();
  std::weak_ptr<zef::machine::Machine> askedFor = ZEF_MachineManager_current(devices);
  ZEF_VersionQueryWanted wanted = [devices, askedFor] {
    const std::shared_ptr<zef::machine::Machine> now = ZEF_MachineManager_current(devices);
    return now != nullptr && now == askedFor.lock() && ZEF_Machine_isConnected(devices) != 0;
  };
  ZEF_ThreadPtr query = ZEF_VersionQuery_start(state_.mainWindow, &state_.online, std::move(wanted),
                                               state_.closing.token());
  if (query == nullptr) {
    ZEF_LOG("the version query could not be started");
    return;
  }
  keepWorker(std::move(query));
}

void ZEF_MainWindow::onFileChosen(const std::u16string& path) {
  ZEF_WindowLayer* w = window();
  if (w == nullptr || path.empty()) return;
  w->setText(ZEF_ID_PACKAGE_PATH, path);
  w->setEnabled(ZEF_ID_ONLY_GPS, true);
  w->setEnabled(ZEF_ID_UPDATE, true);
}

void ZEF_MainWindow::onStartPackage(const std::u16string& path) {
  if (ZEF_Machine_isConnected(manager()) != 0) {
    onFileChosen(path);
    return;
  }
  ZEF_WindowLayer* w = window();
  if (w == nullptr || path.empty()) return;
  w->setText(ZEF_ID_PACKAGE_PATH, path);
}

bool ZEF_MainWindow::takesDroppedFile(const std::filesystem::path& path) {
  ZEF_WindowLayer* w = window();
  if (w == nullptr || !w->isEnabled(ZEF_ID_OPEN)) return false;
  std::string extension = ZEF_Path_toUtf8(path.extension());
  for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  std::error_code error;
  return extension == ".kpx" && std::filesystem::is_regular_file(path, error);
}

void ZEF_MainWindow::onFileDropped(const std::filesystem::path& path) {
  if (takesDroppedFile(path)) onFileChosen(path.u16string());
}

void ZEF_MainWindow::onUpdate() {
  ZEF_WindowLayer* w = window();
  if (w == nullptr) return;
  {
    // Update stays pressable while a job downloads (the refreshes of device
    // events enable it again); a second job would share the first one's files.
    std::lock_guard lock(workersLock_);
    if (updateJob_ != nullptr && !ZEF_Thread_hasEnded(updateJob_)) {
      ZEF_LOG("Update pressed while an update runs: ignored");
      return;
    }
  }
  for (int id : kZEF_CommandControls) w->setEnabled(id, false);
  // What the window's controls ask for, read here on the window thread (the
  // menu may change the verify choice while the job runs).
  ZEF_UpdateRequest request = ZEF_UpdateWindow_request(*w, state_.provinceMap.get());
  request.online = state_.online.package();
  request.verify = verifyAfterWriting_;
  request.progress = &state_.display;
  request.updating = &state_.updating;
  request.closing = &state_.closing;
  request.packageStore = deps_.packageStore;
  request.onlineVersion = state_.online.version();
  // The backup of what the write overwrites, kept before it.
  request.beforeWrite = [context = backupContext(), url = request.online.url,
                         version = request.onlineVersion, chosen = !request.packagePath.empty()](
                            const ZEF_UpdatePlan& plan, const Package&,
                            const std::filesystem::path& file) {
    return ZEF_BackupWindow_beforeWrite(
        context, plan, ZEF_BackupTask_packageOf(file, chosen ? 0 : version, chosen ? "" : url));
  };
  ZEF_AppState* state = &state_;
  ZEF_ThreadPtr job = ZEF_Thread_start([state, w, request = std::move(request)](ZEF_Thread*) {
    const ZEF_UpdateReport report = ZEF_UpdateJob_execute(request, state->manager.get());
    if (!report.unpackedToolFolder.empty()) {
      state->setUnpackedToolFolder(report.unpackedToolFolder);
    }
    ZEF_UpdateWindow_finish(*w, report, state->titlePrefix, state->manager.get());
    return ZEF_THREAD_SELF_RELEASE;
  });
  if (job == nullptr) {
    ZEF_LOG("the Update job could not be started");
    refreshStatus();
    return;
  }
  {
    std::lock_guard lock(workersLock_);
    updateJob_ = job;
  }
  keepWorker(std::move(job));
}

void ZEF_MainWindow::onSetting() {
  if (!deps_.settingsTask) {
    ZEF_LOG("Setting: no Settings task in this build");
    return;
  }
  std::function<void()> task = deps_.settingsTask;
  ZEF_ThreadPtr worker = ZEF_Thread_start([task](ZEF_Thread*) {
    task();
    return ZEF_THREAD_SELF_RELEASE;
  });
  if (worker == nullptr) {
    ZEF_LOG("the Settings task could not be started");
    return;
  }
  keepWorker(std::move(worker));
}

void ZEF_MainWindow::onDeviceChange(const ZEF_DeviceEvent& event) {
  const bool updating = state_.updating.load() != 0;
  const bool hidOfOurs = event.interfaceClass == ZEF_DEVICE_HID &&
                         ZEF_Hid_matchInterface(event.path, event.vendorId, event.productId) != 0;
  if (event.kind == ZEF_DeviceEvent::Kind::arrival) {
    // A package write is never replaced by a new open.
    if (updating) return;
    if (hidOfOurs) {
      const std::string refusal = scanHid();
      state_.cancelRecheckTimer();
      refreshStatus();
      showRefusal(refusal);
    } else if (event.interfaceClass == ZEF_DEVICE_VOLUME ||
               isOutsideTheTable(event.interfaceClass)) {
      scanDrives();
    }
    return;
  }
  if (hidOfOurs) {
    // Also during an update: the write's next transfer then fails.
    if (!isCurrentHid(ZEF_MachineManager_current(manager()).get(), event.path)) return;
    ZEF_Machine_close(manager());
    refreshStatus();
    return;
  }
  if (event.interfaceClass == ZEF_DEVICE_DISK) {
    // A disk going away concerns the machines that live on a drive; a HID
    // machine's own removal is a HID event, and a ping from here would cut
    // into a write's transfers.
    const std::shared_ptr<zef::machine::Machine> current = ZEF_MachineManager_current(manager());
    if (current != nullptr && current->kind() == ZEF_MACHINE_HID) return;
    if (ZEF_Machine_recheck(manager()) != 0) return;
    ZEF_Machine_close(manager());
    if (!updating) refreshStatus();
  }
}

void ZEF_MainWindow::onDriveFound(int kind, const std::filesystem::path& root,
                                  std::uint32_t extra) {
  if (ZEF_Machine_isConnected(manager()) != 0) return;
  std::string refusal;
  switch (kind) {
    case ZEF_FOUND_DISK:
      (void)ZEF_Machine_open(manager(), ZEF_MACHINE_DISK, {}, root, extra, &refusal);
      refreshStatus();
      showRefusal(refusal);
      break;
    case ZEF_FOUND_DASHCAM:
      (void)ZEF_Machine_open(manager(), ZEF_MACHINE_AIT, {}, root, 0, &refusal);
      refreshStatus();
      showRefusal(refusal);
      break;
    case ZEF_FOUND_SWITCHING:
      if (ZEF_WindowLayer* w = window()) w->setTitle(ZEF_StatusLine_connecting(state_.titlePrefix));
      startRecheckTimer();
      break;
    default:
      break;
  }
}

void ZEF_MainWindow::startRecheckTimer() {
  if (!state_.startRecheckTimer(deps_.timers, kZEF_RecheckDelayMs)) {
    // Without the timer the refresh decides now rather than never.
    ZEF_LOG("the re-check timer could not be started");
    refreshStatus();
  }
}

bool ZEF_MainWindow::recheckPending() const { return state_.recheckTimer() != nullptr; }

void ZEF_MainWindow::onRecheck() {
  if (ZEF_Machine_recheck(manager()) == 0) ZEF_Machine_close(manager());
}

bool ZEF_MainWindow::requestClose() {
  if (!state_.closing.begin(state_.updating)) {
    if (ZEF_WindowLayer* w = window()) {
      (void)w->messageBox(ZEF_BoxOwner::mainWindow, kZEF_CloseRefusedText, kZEF_CloseRefusedCaption,
                          ZEF_MB_ERROR);
    }
    return false;
  }
  if (deps_.closeDashcam) deps_.closeDashcam();
  deleteToolFolder();
  // This run's downloads, staged copies and unpacked tools go with the window.
  ZEF_Path_removeRun();
  return true;
}

void ZEF_MainWindow::deleteToolFolder() {
  // Only the folder the Update job unpacked a tool bundle into, and never
  // the temporary folder itself or anything reached through a link.
  const std::filesystem::path folder = state_.unpackedToolFolder();
  if (folder.empty()) return;
  std::error_code ec;
  const std::filesystem::path temp = ZEF_Path_temp();
  if (temp.empty() || ZEF_Path_sameRoot(folder, temp) || std::filesystem::is_symlink(folder, ec) ||
      !std::filesystem::is_directory(folder, ec)) {
    return;
  }
  if (!ZEF_Dir_deleteTree(folder))
    ZEF_LOG("the tool folder %s stays", ZEF_Path_toUtf8(folder).c_str());
  state_.setUnpackedToolFolder({});
}

std::string ZEF_MainWindow::scanHid() {
  std::string refusal;
  (void)ZEF_Hid_scan(deps_.hid.get(), [this, &refusal](const std::string& path) {
    return ZEF_Machine_open(manager(), ZEF_MACHINE_HID, path, {}, 0, &refusal);
  });
  return refusal;
}

void ZEF_MainWindow::showRefusal(const std::string& text) {
  ZEF_WindowLayer* w = window();
  if (text.empty() || w == nullptr) return;
  ZEF_LOG("%s", text.c_str());
  // Only one such box at a time, however many events repeat the refusal.
  if (refusalShowing_->exchange(true)) return;
  // Shown from a worker: a modal box opened here would run its own event
  // loop inside this event handler, and the next device event would come
  // in through it half-way through this one.
  std::u16string caption = state_.titlePrefix;
  std::shared_ptr<std::atomic<bool>> showing = refusalShowing_;
  ZEF_ThreadPtr worker = ZEF_Thread_start(
      [w, message = ZEF_Str_toWide(text), caption = std::move(caption), showing](ZEF_Thread*) {
        (void)w->messageBox(ZEF_BoxOwner::mainWindow, message, caption, ZEF_MB_ERROR);
        showing->store(false);
        return ZEF_THREAD_SELF_RELEASE;
      });
  if (worker == nullptr) {
    showing->store(false);
    return;
  }
  keepWorker(std::move(worker));
}

void ZEF_MainWindow::scanDrives() {
  ZEF_Disk_scan(
      deps_.drives.get(),
      [this](int code, const std::filesystem::path& root, std::uint32_t diskCode) {
        onDriveFound(code, root, diskCode);
      },
      // A device that cannot switch to HID mode: why, and what the user can do.
      [this](const std::filesystem::path&, const std::string& why) {
        showRefusal(ZEF_Str_toNarrow(ZEF_EjectRefusal_boxText(why)));
      });
}

void ZEF_MainWindow::keepWorker(ZEF_ThreadPtr thread) {
  std::lock_guard lock(workersLock_);
  std::erase_if(workers_, [](const ZEF_ThreadPtr& t) { return ZEF_Thread_hasEnded(t); });
  workers_.push_back(std::move(thread));
}

bool ZEF_MainWindow::waitForWorkers(int timeoutMs) {
  std::vector<ZEF_ThreadPtr> running;
  {
    std::lock_guard lock(workersLock_);
    running = workers_;
  }
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  for (const ZEF_ThreadPtr& thread : running) {
    while (!ZEF_Thread_hasEnded(thread)) {
      if (std::chrono::steady_clock::now() >= deadline) {
        ZEF_LOG("a worker thread is still running at the end");
        return false;
      }
      ZEF_Thread_sleep(kWorkerPollMs);
    }
  }
  std::lock_guard lock(workersLock_);
  std::erase_if(workers_, [](const ZEF_ThreadPtr& t) { return ZEF_Thread_hasEnded(t); });
  return true;
}

int ZEF_MainWindow::runningWorkers() {
  std::lock_guard lock(workersLock_);
  std::erase_if(workers_, [](const ZEF_ThreadPtr& t) { return ZEF_Thread_hasEnded(t); });
  return static_cast<int>(workers_.size());
}
