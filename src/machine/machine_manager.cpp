#include "machine/machine_manager.h"

#include <cstdio>
#include <new>
#include <utility>

#include "zef_common/date.h"

// The one lock of a device that this process holds, shared by its holds.
struct ZEF_HeldDevice {
  ZEF_DeviceLockTarget target;
  ZEF_DeviceLock lock;
};

namespace {

std::mutex slotLock;
std::shared_ptr<ZEF_MachineManager> slot;

template <class T>
ZEF_MachineRef refOf(ZEF_MachineKind kind, std::shared_ptr<T> machine) {
  ZEF_MachineRef ref;
  ref.kind = kind;
  if constexpr (std::is_same_v<T, zef::machine::DiskMachine>) ref.disk = machine.get();
  if constexpr (std::is_same_v<T, zef::machine::HidMachine>) ref.hid = machine.get();
  if constexpr (std::is_same_v<T, zef::machine::AitMachine>) ref.ait = machine.get();
  ref.owner = std::move(machine);
  return ref;
}

// The manager and its current machine, both held for one operation.
struct Session {
  std::shared_ptr<ZEF_MachineManager> manager;
  ZEF_MachineRef machine;
  explicit operator bool() const { return machine.owner != nullptr; }
};

Session session() {
  Session s;
  s.manager = ZEF_MachineManager_get();
  if (s.manager) s.machine = ZEF_MachineManager_current(*s.manager);
  return s;
}

bool accepted(ZEF_MachineManager& manager, const ZEF_ClientBlock* field) {
  return manager.deviceCheck && manager.deviceCheck(manager.deviceCheckUser, field) != 0;
}

// Makes a machine of the kind (null when there is no factory or it fails)
// and makes it current, with what locks the device it is to open.
template <class T, class Factory>
std::shared_ptr<T> replaceCurrent(ZEF_MachineManager& manager, ZEF_MachineKind kind,
                                  const Factory& factory, const std::string& devicePath,
                                  const std::filesystem::path& drivePath,
                                  ZEF_DeviceLockTarget* target) {
  std::shared_ptr<T> machine = factory ? factory(&manager.progress) : nullptr;
  ZEF_MachineRef ref = refOf(kind, machine);
  if (machine) ref.lockTarget = machine->lockTargetFor(devicePath, drivePath);
  *target = ref.lockTarget;
  ZEF_MachineManager_setCurrent(manager, std::move(ref));
  return machine;
}

// The device behind `target`, held for this process: the lock a hold of
// this process already has, or a new one. Null, with the reason, when
// another process holds it or it cannot be locked.
std::shared_ptr<ZEF_HeldDevice> holdFor(ZEF_MachineManager& manager,
                                        const ZEF_DeviceLockTarget& target,
                                        ZEF_DeviceLockRefusal* why) {
  auto held = std::make_shared<ZEF_HeldDevice>();
  held->target = target;
  if (target.empty()) return held;
  std::lock_guard<std::mutex> guard(manager.holdLock);
  if (std::shared_ptr<ZEF_HeldDevice> shared = manager.held.lock();
      shared && shared->target == target) {
    return shared;
  }
  held->lock = target.node.empty() ? ZEF_DeviceLock_onDrive(target.drive, why)
                                   : ZEF_DeviceLock_onNode(target.node, why);
  if (!held->lock.held()) return nullptr;
  manager.held = held;
  return held;
}

}  // namespace

ZEF_MachineManager* ZEF_MachineManager_create(ZEF_ProgressCallback onProgress) {
  std::shared_ptr<ZEF_MachineManager> manager(new (std::nothrow) ZEF_MachineManager());
  if (!manager) return nullptr;
  manager->deviceCheck = &ZEF_Machine_clientCheck;
  manager->deviceCheckUser = 0;
  manager->progress.owner = manager.get();
  manager->progress.callback = std::move(onProgress);
  manager->progress.callbackUser = 0;
  std::lock_guard<std::mutex> guard(slotLock);
  slot = manager;
  return manager.get();
}

std::shared_ptr<ZEF_MachineManager> ZEF_MachineManager_get() {
  std::lock_guard<std::mutex> guard(slotLock);
  return slot;
}

void ZEF_MachineManager_discard() {
  std::shared_ptr<ZEF_MachineManager> dropped;
  std::lock_guard<std::mutex> guard(slotLock);
  dropped = std::move(slot);
}

ZEF_MachineRef ZEF_MachineManager_current(const ZEF_MachineManager& manager) {
  std::lock_guard<std::mutex> guard(manager.currentLock);
  return manager.currentMachine;
}

void ZEF_MachineManager_setCurrent(ZEF_MachineManager& manager, ZEF_MachineRef machine) {
  ZEF_MachineRef previous;
  {
    std::lock_guard<std::mutex> guard(manager.currentLock);
    previous = std::exchange(manager.currentMachine, std::move(machine));
  }
  // The replaced machine goes when its last operation ends, outside the lock.
}

int ZEF_Machine_open(ZEF_MachineKind kind, const std::string& devicePath,
                     const std::filesystem::path& drivePath, std::uint32_t diskCode,
                     std::string* refusal) {
  std::shared_ptr<ZEF_MachineManager> manager = ZEF_MachineManager_get();
  if (!manager) return 0;
  ZEF_DeviceLockTarget target;
  // The open reads the device and may write its client id: not while
  // another Tarnlo writes it.
  const auto held = [&]() -> std::shared_ptr<ZEF_HeldDevice> {
    ZEF_DeviceLockRefusal why;
    std::shared_ptr<ZEF_HeldDevice> hold = holdFor(*manager, target, &why);
    if (!hold && refusal != nullptr) *refusal = why.text;
    return hold;
  };
  switch (kind) {
    case ZEF_MACHINE_DISK: {
      auto disk = replaceCurrent<zef::machine::DiskMachine>(*manager, kind, manager->factories.disk,
                                                            devicePath, drivePath, &target);
      if (!disk) return 0;
      const auto hold = held();
      if (!hold) return 0;
      disk->open(drivePath, diskCode);
      // A file-mode device has no client area to check.
      if (!disk->hasClientArea()) return accepted(*manager, nullptr) ? 1 : 0;
      const ZEF_ClientBlock client = disk->client();
      return accepted(*manager, &client) ? 1 : 0;
    }
    case ZEF_MACHINE_HID: {
      auto hid = replaceCurrent<zef::machine::HidMachine>(*manager, kind, manager->factories.hid,
                                                          devicePath, drivePath, &target);
      if (!hid) return 0;
      const auto hold = held();
      if (!hold || !hid->open(devicePath)) return 0;
      const ZEF_ClientBlock client = hid->client();
      if (accepted(*manager, &client)) return 1;
      // Tell the device it was refused, unless another open replaced it meanwhile.
      if (ZEF_MachineManager_current(*manager).hid == hid.get() && hid->isOpen()) hid->reject();
      return 0;
    }
    case ZEF_MACHINE_AIT: {
      auto ait = replaceCurrent<zef::machine::AitMachine>(*manager, kind, manager->factories.ait,
                                                          devicePath, drivePath, &target);
      if (!ait) return 0;
      const auto hold = held();
      if (!hold || !ait->open(drivePath)) return 0;
      return accepted(*manager, nullptr) ? 1 : 0;
    }
  }
  return 0;
}

namespace {

bool connected(const ZEF_MachineRef& machine) {
  if (machine.disk) return machine.disk->connected() != 0;
  if (machine.hid) return machine.hid->isOpen();
  if (machine.ait) return machine.ait->connected() != 0;
  return false;
}

}  // namespace

int ZEF_Machine_isConnected() {
  Session s = session();
  return s && connected(s.machine) ? 1 : 0;
}

int ZEF_Machine_recheck() {
  Session s = session();
  if (!s) return 0;
  if (auto* disk = s.machine.disk) {
    // The Jieli tool has the drive; looking at it now would disturb the flash.
    if (disk->toolRunning()) {
      disk->setConnected(-1);
      return 1;
    }
    return disk->stillPresent() ? 1 : 0;
  }
  if (auto* hid = s.machine.hid) {
    if (!hid->isOpen()) return 0;
    // A ping in the middle of another Tarnlo's write would spoil it; the
    // device it is writing is there.
    ZEF_DeviceLockRefusal why;
    const auto hold = holdFor(*s.manager, s.machine.lockTarget, &why);
    if (!hold) return why.busy ? 1 : 0;
    return hid->ping() ? 1 : 0;
  }
  if (auto* ait = s.machine.ait) return ait->stillPresent() ? 1 : 0;
  return 0;
}

void ZEF_Machine_close() {
  Session s = session();
  if (!s) return;
  if (s.machine.disk) s.machine.disk->setConnected(0);
  if (s.machine.hid) s.machine.hid->closeDevice();
  if (s.machine.ait) s.machine.ait->setConnected(0);
}

int ZEF_Machine_complete() {
  Session s = session();
  if (!s || s.machine.hid == nullptr || !s.machine.hid->isOpen()) return 0;
  const auto hold = holdFor(*s.manager, s.machine.lockTarget, nullptr);
  if (!hold) return 0;
  return s.machine.hid->complete() ? 1 : 0;
}

std::optional<ZEF_SettingsBlock> ZEF_Machine_getInfo(int* versionOut, ZEF_ApnRecord* apnOut) {
  if (apnOut != nullptr) *apnOut = ZEF_ApnRecord{};
  Session s = session();
  if (!s) return std::nullopt;
  if (auto* disk = s.machine.disk) {
    if (versionOut != nullptr) *versionOut = 5;
    if (apnOut != nullptr && disk->info().byte(ZEF_DeviceInfo::kKeepsApnAt) != 0) {
      *apnOut = disk->apn();
    }
    return disk->settings();
  }
  if (auto* hid = s.machine.hid) {
    if (versionOut != nullptr) *versionOut = hid->settingsVersion();
    if (apnOut != nullptr) *apnOut = hid->apn();
    return hid->settings();
  }
  return std::nullopt;
}

std::string ZEF_Machine_modelText() {
  Session s = session();
  return s ? s.machine.owner->info().modelText() : std::string();
}

std::string ZEF_Machine_dateText() {
  Session s = session();
  ZEF_DateTime date;
  date.year = 1970;
  if (s) ZEF_Date_fromSeconds(s.machine.owner->info().gpsStamp(), &date);
  char text[16];
  std::snprintf(text, sizeof text, "%d%02d%02d", date.year, date.month, date.day);
  return text;
}

int ZEF_Machine_checkPackage(const Package* package, ZEF_UpdatePlan* plan) {
  Session s = session();
  if (!s) return -1;
  ZEF_Platform platform = ZEF_Platform::disk;
  int noStoredInfo = 0;
  if (s.machine.hid) {
    platform = s.machine.hid->upperLayout() ? ZEF_Platform::hidUpper : ZEF_Platform::hidLower;
    noStoredInfo = s.machine.hid->noStoredInfo() ? 1 : 0;
  }
  if (s.machine.ait) platform = ZEF_Platform::dashcam;
  const ZEF_DeviceInfo info = s.machine.owner->info();
  const ZEF_ApnRecord apn = s.machine.owner->apn();
  return ZEF_Package_check(info, plan, package, apn, platform, noStoredInfo, s.manager->checkOps);
}

int ZEF_Machine_writePackage(const ZEF_UpdatePlan* plan, const Package* package,
                             const ZEF_WriteOptions& options) {
  Session s = session();
  if (!s) return -1;
  // A write without a plan or a package has nothing to write: a failure, not a success.
  if (plan == nullptr || package == nullptr) return -1;
  // A machine marked gone is no machine: a closed disk machine would still
  // write its files into the folder where its drive used to be.
  if (!connected(s.machine)) return -1;
  // Open to close, the write is this process's alone.
  ZEF_DeviceLockRefusal why;
  const auto hold = holdFor(*s.manager, s.machine.lockTarget, &why);
  if (!hold) {
    if (options.failure != nullptr) *options.failure = ZEF_WriteFailure{why.text};
    return kZEF_MachineInUse;
  }
  return s.machine.owner->writePackage(*plan, *package, options);
}

int ZEF_Machine_writeSettings(const ZEF_SettingsBlock& block) {
  Session s = session();
  if (!s) return 0;
  const auto hold = holdFor(*s.manager, s.machine.lockTarget, nullptr);
  if (!hold) return 0;
  if (s.machine.disk) return s.machine.disk->writeSettings(block) ? 1 : 0;
  if (s.machine.hid) return s.machine.hid->writeSettings(block) ? 1 : 0;
  return 0;
}

int ZEF_Machine_finishSettings() {
  Session s = session();
  if (!s) return 0;
  const auto hold = holdFor(*s.manager, s.machine.lockTarget, nullptr);
  if (!hold) return 0;
  if (s.machine.disk) return s.machine.disk->apply() ? 1 : 0;
  if (auto* hid = s.machine.hid) {
    // The completion command goes out even when the query could not read
    // everything: the device waits for it.
    const bool queried = hid->query();
    const bool completed = hid->complete();
    return queried && completed ? 1 : 0;
  }
  return 0;
}

std::uint32_t ZEF_Machine_bootNumber() {
  Session s = session();
  return s && s.machine.hid != nullptr ? s.machine.hid->firmwareVersion() : 0;
}

int ZEF_Machine_writeApn(const ZEF_ApnRecord& apn) {
  Session s = session();
  if (!s) return 0;
  const auto hold = holdFor(*s.manager, s.machine.lockTarget, nullptr);
  if (!hold) return 0;
  if (s.machine.disk) return s.machine.disk->writeApn(apn) ? 1 : 0;
  if (s.machine.hid) return s.machine.hid->writeMain(apn) ? 1 : 0;
  return 0;
}

int ZEF_Machine_prepareTool(const std::filesystem::path& folder) {
  Session s = session();
  if (!s || s.machine.ait == nullptr) return 0;
  return s.machine.ait->prepareTool(folder) ? 1 : 0;
}

bool ZEF_MachineHold::locked() const { return held_ != nullptr && held_->lock.held(); }

ZEF_Result<ZEF_MachineHold> ZEF_Machine_hold(bool* busy) {
  if (busy != nullptr) *busy = false;
  Session s = session();
  if (!s) return ZEF_MachineHold();
  ZEF_DeviceLockRefusal why;
  std::shared_ptr<ZEF_HeldDevice> held = holdFor(*s.manager, s.machine.lockTarget, &why);
  if (!held) {
    if (busy != nullptr) *busy = why.busy;
    return ZEF_Failure{why.text};
  }
  return ZEF_MachineHold(std::move(held));
}

int ZEF_Machine_lostWhileRead() {
  Session s = session();
  return s && s.machine.owner->lostWhileRead() ? 1 : 0;
}
