// The machine manager: it holds the current machine (a disk, HID or dashcam
// machine), the progress sink every machine reports into, and the device
// check that decides whether a freshly opened device belongs to this build's
// brand. A host makes one (ZEF_MachineManager_create), gives it the kinds it
// drives and hands it down to what needs the device: the main window's
// controller, the Update job, the Settings task, tarnlo-cli's commands.
// Every device operation the program needs is one ZEF_Machine_* function
// here, the manager first; with no manager (null) or no machine each
// returns its failure value.
//
// The machines themselves are made by factories that each kind's module
// registers (ZEF_MachineHid_register, ZEF_MachineDisk_register,
// ZEF_MachineAit_register), together with its layout for the package check;
// a kind without a factory opens as "no machine", and a kind without a
// layout counts as fitting.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "machine/device_records.h"
#include "machine/machine.h"
#include "machine/progress.h"
#include "package/package_check.h"
#include "package/update_plan.h"
#include "zef_common/device_lock.h"
#include "zef_common/result.h"

struct Package;
struct ZEF_HeldDevice;

// (the machine whose client field it is, the field or null) -> non-zero to
// accept. The machine is the one a blank client area gets its id written to.
using ZEF_DeviceCheck =
    std::function<int(zef::machine::Machine* machine, const ZEF_ClientBlock* field)>;

using ZEF_MachineFactory = std::function<std::shared_ptr<zef::machine::Machine>(ZEF_Progress*)>;

// One factory per kind, by the kind's number.
struct ZEF_MachineFactories {
  std::array<ZEF_MachineFactory, kZEF_MachineKinds> byKind;
  ZEF_MachineFactory& operator[](ZEF_MachineKind kind) { return byKind.at(kind); }
  // The kind's factory, or null for a kind that has none or is no kind.
  const ZEF_MachineFactory* find(ZEF_MachineKind kind) const;
};

// The current machine's device held for this process's writer: while any
// hold lives, no other Tarnlo can lock the device. Holds taken one inside
// another (the Update job's, then the write's) share the one lock. An empty
// hold stands for a device with nothing to lock.
class ZEF_MachineHold {
 public:
  ZEF_MachineHold() = default;
  explicit ZEF_MachineHold(std::shared_ptr<ZEF_HeldDevice> held) : held_(std::move(held)) {}
  // A lock is held (false: there was nothing to lock).
  bool locked() const;

 private:
  std::shared_ptr<ZEF_HeldDevice> held_;
};

struct ZEF_MachineManager {
  ZEF_MachineManager() = default;
  ZEF_MachineManager(const ZEF_MachineManager&) = delete;
  ZEF_MachineManager& operator=(const ZEF_MachineManager&) = delete;

  ZEF_DeviceCheck deviceCheck;
  ZEF_Progress progress;
  ZEF_MachineFactories factories;
  // The layouts and tool-window test that the package check calls, as the
  // kinds registered them.
  ZEF_CheckOps checkOps;

  // The current machine and what locks its device; empty until the first
  // open. Set and read only through ZEF_MachineManager_setCurrent /
  // ZEF_MachineManager_current.
  mutable std::mutex currentLock;
  std::shared_ptr<zef::machine::Machine> currentMachine;
  ZEF_DeviceLockTarget currentLockTarget;

  // The device lock this process holds, while a hold lives.
  std::mutex holdLock;
  std::weak_ptr<ZEF_HeldDevice> held;
};

// A manager with ZEF_Machine_clientCheck as its device check and the given
// progress callback; no kind is registered yet. Null when it cannot be made.
[[nodiscard]] std::unique_ptr<ZEF_MachineManager> ZEF_MachineManager_create(
    ZEF_ProgressCallback onProgress = {});

// The current machine, shared for as long as the caller holds it; null
// with none (or no manager).
std::shared_ptr<zef::machine::Machine> ZEF_MachineManager_current(
    const ZEF_MachineManager* manager);
void ZEF_MachineManager_setCurrent(ZEF_MachineManager& manager,
                                   std::shared_ptr<zef::machine::Machine> machine,
                                   ZEF_DeviceLockTarget lockTarget = {});

// 1 when a machine of that kind was opened and the device check accepted
// it. The new machine becomes current whatever the outcome. The open holds
// the device (ZEF_Machine_hold): when another Tarnlo has it, nothing is sent
// to it, the machine stays not connected, and *refusal (when given) says
// "the device is in use by another Tarnlo (process N)".
[[nodiscard]] int ZEF_Machine_open(ZEF_MachineManager* manager, ZEF_MachineKind kind,
                                   const std::string& devicePath,
                                   const std::filesystem::path& drivePath, std::uint32_t diskCode,
                                   std::string* refusal = nullptr);
[[nodiscard]] int ZEF_Machine_isConnected(const ZEF_MachineManager* manager);
[[nodiscard]] int ZEF_Machine_recheck(ZEF_MachineManager* manager);
void ZEF_Machine_close(ZEF_MachineManager* manager);
[[nodiscard]] int ZEF_Machine_complete(ZEF_MachineManager* manager);
// The current machine's settings block (a copy), or none. apnOut, when
// given, is zeroed first and then filled where the kind keeps an APN record.
std::optional<ZEF_SettingsBlock> ZEF_Machine_getInfo(const ZEF_MachineManager* manager,
                                                     int* versionOut, ZEF_ApnRecord* apnOut);
// The model code of the current machine (up to 4 characters); empty with none.
std::string ZEF_Machine_modelText(const ZEF_MachineManager* manager);
// The gps data date as "%d%02d%02d"; 19700000 with no machine.
std::string ZEF_Machine_dateText(const ZEF_MachineManager* manager);
// The package check against the current machine's records; -1 with no machine.
[[nodiscard]] int ZEF_Machine_checkPackage(const ZEF_MachineManager* manager,
                                           const Package* package, ZEF_UpdatePlan* plan);
// 0 on success, the kind's failure code, -1 with no machine, or
// kZEF_MachineInUse when another Tarnlo holds the device.
[[nodiscard]] int ZEF_Machine_writePackage(ZEF_MachineManager* manager, const ZEF_UpdatePlan* plan,
                                           const Package* package,
                                           const ZEF_WriteOptions& options = {});
[[nodiscard]] int ZEF_Machine_writeApn(ZEF_MachineManager* manager, const ZEF_ApnRecord& apn);
// Hands the vendor tool unpacked in `folder` to the current machine: 1 when
// it is prepared, 0 when it is not or the current machine needs no tool.
[[nodiscard]] int ZEF_Machine_prepareTool(ZEF_MachineManager* manager,
                                          const std::filesystem::path& folder);
// The Settings steps on the current machine, each 1 when done, 0 when it
// failed or the machine keeps no settings block: the settings block stored
// (its checksum made anew by the machine), and the finish (a disk
// machine's apply command; a HID machine's information query and then its
// completion command).
[[nodiscard]] int ZEF_Machine_writeSettings(ZEF_MachineManager* manager,
                                            const ZEF_SettingsBlock& block);
[[nodiscard]] int ZEF_Machine_finishSettings(ZEF_MachineManager* manager);
// The settings block just stored, read back from the device: 1 when it holds
// it, 0 with what was found in *failure (when given).
[[nodiscard]] int ZEF_Machine_verifySettings(ZEF_MachineManager* manager,
                                             ZEF_WriteFailure* failure);
// The firmware version of a HID machine; 0 for the other kinds and with none.
std::uint32_t ZEF_Machine_bootNumber(const ZEF_MachineManager* manager);

// The write result when another Tarnlo holds the device.
inline constexpr int kZEF_MachineInUse = -20;

// Holds the current machine's device for a writer of this process until
// the hold goes: a package write, or the Settings task from its first write
// to its last. Never waits: when another Tarnlo holds the device the result
// is a failure whose message is "the device is in use by another Tarnlo
// (process N)", and *busy (when given) is set; a device that cannot be
// locked for another reason (its drive or node is gone) fails with why, and
// *busy false. With no machine, or one with nothing to lock, an empty hold.
[[nodiscard]] ZEF_Result<ZEF_MachineHold> ZEF_Machine_hold(ZEF_MachineManager* manager,
                                                           bool* busy = nullptr);
// ZEF_Machine_hold for a writer that plans from the device's records: when
// the hold locks the device, the machine reads them again under it, so that
// the plan and the write that follow see what the device holds now, also
// when another Tarnlo wrote it after this one opened it. A device that
// cannot be read then fails the hold with why.
[[nodiscard]] ZEF_Result<ZEF_MachineHold> ZEF_Machine_holdToWrite(ZEF_MachineManager* manager,
                                                                  bool* busy = nullptr);
// 1 when the current machine's device stopped answering while its
// information was read at its open: its records are not the device's, and
// nothing may be planned or written from them.
[[nodiscard]] int ZEF_Machine_lostWhileRead(const ZEF_MachineManager* manager);

// The device check installed at creation: 1 accept, 0 reject. A blank client
// field gets the brand's client id written to `machine` (when given) first.
[[nodiscard]] int ZEF_Machine_clientCheck(zef::machine::Machine* machine,
                                          const ZEF_ClientBlock* field);
