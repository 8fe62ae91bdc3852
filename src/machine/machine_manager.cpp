#include "machine/machine_manager.h"

#include <cstdio>
#include <new>
#include <utility>

#include "zef_common/date.h"
#include "zef_common/path.h"

// The one lock of a device that this process holds, shared by its holds.
struct ZEF_HeldDevice {
  ZEF_DeviceLockTarget target;
  ZEF_DeviceLock lock;
};

namespace {

using zef::machine::Machine;

// The current machine and what locks its device, both held for one operation.
struct Current {
  std::shared_ptr<Machine> machine;
  ZEF_DeviceLockTarget lockTarget;
  explicit operator bool() const { return machine != nullptr; }
  Machine* operator->() const { return machine.get(); }
};

Current currentOf(const ZEF_MachineManager* manager) {
  Current c;
  if (manager == nullptr) return c;
  std::lock_guard<std::mutex> guard(manager->currentLock);
  c.machine = manager->currentMachine;
  c.lockTarget = manager->currentLockTarget;
  return c;
}

bool accepted(ZEF_MachineManager& manager, Machine& machine, const ZEF_ClientBlock* field) {
  return manager.deviceCheck && manager.deviceCheck(&machine, field) != 0;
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

const ZEF_MachineFactory* ZEF_MachineFactories::find(ZEF_MachineKind kind) const {
  const auto index = static_cast<std::size_t>(kind);
  if (index >= byKind.size() || !byKind[index]) return nullptr;
  return &byKind[index];
}

std::unique_ptr<ZEF_MachineManager> ZEF_MachineManager_create(ZEF_ProgressCallback onProgress) {
  std::unique_ptr<ZEF_MachineManager> manager(new (std::nothrow) ZEF_MachineManager());
  if (!manager) return nullptr;
  manager->deviceCheck = &ZEF_Machine_clientCheck;
  manager->progress.owner = manager.get();
  manager->progress.callback = std::move(onProgress);
  manager->progress.callbackUser = 0;
  return manager;
}

std::shared_ptr<Machine> ZEF_MachineManager_current(const ZEF_MachineManager* manager) {
  return currentOf(manager).machine;
}

void ZEF_MachineManager_setCurrent(ZEF_MachineManager& manager, std::shared_ptr<Machine> machine,
                                   ZEF_DeviceLockTarget lockTarget) {
  std::shared_ptr<Machine> previous;
  {
    std::lock_guard<std::mutex> guard(manager.currentLock);
    previous = std::exchange(manager.currentMachine, std::move(machine));
    manager.currentLockTarget = std::move(lockTarget);
  }
  // The replaced machine goes when its last operation ends, outside the lock.
}

int ZEF_Machine_open(ZEF_MachineManager* manager, ZEF_MachineKind kind,
                     const std::string& devicePath, const std::filesystem::path& drivePath,
                     std::uint32_t diskCode, std::string* refusal) {
  if (manager == nullptr) return 0;
  const ZEF_MachineFactory* factory = manager->factories.find(kind);
  // A number that is no kind changes nothing.
  if (factory == nullptr && static_cast<std::size_t>(kind) >= kZEF_MachineKinds) return 0;

  // Made current whatever follows; a kind without a factory (or one whose
  // machine cannot be made) leaves "no machine".
  const ZEF_MachinePlace place{devicePath, ZEF_Path_driveRoot(drivePath), diskCode};
  std::shared_ptr<Machine> machine = factory ? (*factory)(&manager->progress) : nullptr;
  const ZEF_DeviceLockTarget target =
      machine ? machine->lockTargetFor(place) : ZEF_DeviceLockTarget{};
  ZEF_MachineManager_setCurrent(*manager, machine, target);
  if (!machine) return 0;

  // The open reads the device and may write its client id: not while
  // another Tarnlo writes it.
  ZEF_DeviceLockRefusal why;
  const std::shared_ptr<ZEF_HeldDevice> hold = holdFor(*manager, target, &why);
  if (!hold) {
    if (refusal != nullptr) *refusal = why.text;
    return 0;
  }
  if (!machine->open(place)) return 0;
  const std::optional<ZEF_ClientBlock> client =
      machine->hasClientArea() ? machine->client() : std::nullopt;
  if (accepted(*manager, *machine, client ? &*client : nullptr)) return 1;
  // Tell the device it was refused, unless another open replaced it meanwhile.
  if (ZEF_MachineManager_current(manager) == machine && machine->connected()) machine->reject();
  return 0;
}

int ZEF_Machine_isConnected(const ZEF_MachineManager* manager) {
  const Current c = currentOf(manager);
  return c && c->connected() ? 1 : 0;
}

int ZEF_Machine_recheck(ZEF_MachineManager* manager) {
  const Current c = currentOf(manager);
  if (!c) return 0;
  // A ping in the middle of another Tarnlo's write would spoil it: a kind
  // that asks its device holds it for the moment, and one held elsewhere
  // counts as there.
  const ZEF_ExchangeHold hold = [manager, &c](bool* busy) -> std::shared_ptr<const void> {
    ZEF_DeviceLockRefusal why;
    std::shared_ptr<ZEF_HeldDevice> held = holdFor(*manager, c.lockTarget, &why);
    if (busy != nullptr) *busy = why.busy;
    return held;
  };
  return c->recheck(hold) ? 1 : 0;
}

void ZEF_Machine_close(ZEF_MachineManager* manager) {
  if (const Current c = currentOf(manager)) c->close();
}

int ZEF_Machine_complete(ZEF_MachineManager* manager) {
  const Current c = currentOf(manager);
  if (!c || !c->connected()) return 0;
  const auto hold = holdFor(*manager, c.lockTarget, nullptr);
  if (!hold) return 0;
  return c->complete() ? 1 : 0;
}

std::optional<ZEF_SettingsBlock> ZEF_Machine_getInfo(const ZEF_MachineManager* manager,
                                                     int* versionOut, ZEF_ApnRecord* apnOut) {
  if (apnOut != nullptr) *apnOut = ZEF_ApnRecord{};
  const Current c = currentOf(manager);
  if (!c) return std::nullopt;
  const std::optional<ZEF_MachineSettings> settings = c->readSettings();
  if (!settings) return std::nullopt;
  if (versionOut != nullptr) *versionOut = settings->version;
  if (apnOut != nullptr) *apnOut = settings->apn;
  return settings->block;
}

std::string ZEF_Machine_modelText(const ZEF_MachineManager* manager) {
  const Current c = currentOf(manager);
  return c ? c->info().modelText() : std::string();
}

std::string ZEF_Machine_dateText(const ZEF_MachineManager* manager) {
  const Current c = currentOf(manager);
  ZEF_DateTime date;
  date.year = 1970;
  if (c) ZEF_Date_fromSeconds(c->info().gpsStamp(), &date);
  char text[16];
  std::snprintf(text, sizeof text, "%d%02d%02d", date.year, date.month, date.day);
  return text;
}

int ZEF_Machine_checkPackage(const ZEF_MachineManager* manager, const Package* package,
                             ZEF_UpdatePlan* plan) {
  const Current c = currentOf(manager);
  if (!c) return -1;
  const ZEF_DeviceInfo info = c->info();
  const ZEF_ApnRecord apn = c->apn();
  return ZEF_Package_check(info, plan, package, apn, c->platform(), c->noStoredInfo() ? 1 : 0,
                           manager->checkOps);
}

int ZEF_Machine_writePackage(ZEF_MachineManager* manager, const ZEF_UpdatePlan* plan,
                             const Package* package, const ZEF_WriteOptions& options) {
  const Current c = currentOf(manager);
  if (!c) return -1;
  // A write without a plan or a package has nothing to write: a failure, not a success.
  if (plan == nullptr || package == nullptr) return -1;
  // A machine marked gone is no machine: a closed disk machine would still
  // write its files into the folder where its drive used to be.
  if (!c->connected()) return -1;
  // Open to close, the write is this process's alone.
  ZEF_DeviceLockRefusal why;
  const auto hold = holdFor(*manager, c.lockTarget, &why);
  if (!hold) {
    if (options.failure != nullptr) *options.failure = ZEF_WriteFailure{why.text};
    return kZEF_MachineInUse;
  }
  return c->writePackage(*plan, *package, options);
}

int ZEF_Machine_writeSettings(ZEF_MachineManager* manager, const ZEF_SettingsBlock& block) {
  const Current c = currentOf(manager);
  if (!c) return 0;
  const auto hold = holdFor(*manager, c.lockTarget, nullptr);
  if (!hold) return 0;
  return c->writeSettings(block) ? 1 : 0;
}

int ZEF_Machine_finishSettings(ZEF_MachineManager* manager) {
  const Current c = currentOf(manager);
  if (!c) return 0;
  const auto hold = holdFor(*manager, c.lockTarget, nullptr);
  if (!hold) return 0;
  return c->finishSettings() ? 1 : 0;
}

int ZEF_Machine_verifySettings(ZEF_MachineManager* manager, ZEF_WriteFailure* failure) {
  const Current c = currentOf(manager);
  if (!c) return 0;
  const auto hold = holdFor(*manager, c.lockTarget, nullptr);
  if (!hold) return 0;
  return c->verifySettings(failure) ? 1 : 0;
}

std::uint32_t ZEF_Machine_bootNumber(const ZEF_MachineManager* manager) {
  const Current c = currentOf(manager);
  return c ? c->firmwareVersion().value_or(0) : 0;
}

int ZEF_Machine_writeApn(ZEF_MachineManager* manager, const ZEF_ApnRecord& apn) {
  const Current c = currentOf(manager);
  if (!c) return 0;
  const auto hold = holdFor(*manager, c.lockTarget, nullptr);
  if (!hold) return 0;
  return c->writeApn(apn) ? 1 : 0;
}

int ZEF_Machine_prepareTool(ZEF_MachineManager* manager, const std::filesystem::path& folder) {
  const Current c = currentOf(manager);
  if (!c) return 0;
  return c->prepareTool(folder, nullptr) == ZEF_ToolPreparation::prepared ? 1 : 0;
}

bool ZEF_MachineHold::locked() const { return held_ != nullptr && held_->lock.held(); }

ZEF_Result<ZEF_MachineHold> ZEF_Machine_hold(ZEF_MachineManager* manager, bool* busy) {
  if (busy != nullptr) *busy = false;
  const Current c = currentOf(manager);
  if (!c) return ZEF_MachineHold();
  ZEF_DeviceLockRefusal why;
  std::shared_ptr<ZEF_HeldDevice> held = holdFor(*manager, c.lockTarget, &why);
  if (!held) {
    if (busy != nullptr) *busy = why.busy;
    return ZEF_Failure{why.text};
  }
  return ZEF_MachineHold(std::move(held));
}

ZEF_Result<ZEF_MachineHold> ZEF_Machine_holdToWrite(ZEF_MachineManager* manager, bool* busy) {
  ZEF_Result<ZEF_MachineHold> hold = ZEF_Machine_hold(manager, busy);
  // Nothing to lock (a device no other Tarnlo can reach): nothing can have changed it.
  if (!hold || !hold->locked()) return hold;
  const Current c = currentOf(manager);
  if (c && !c->reread()) return ZEF_Failure{"the device could not be read again before the write"};
  return hold;
}

int ZEF_Machine_lostWhileRead(const ZEF_MachineManager* manager) {
  const Current c = currentOf(manager);
  return c && c->lostWhileRead() ? 1 : 0;
}
