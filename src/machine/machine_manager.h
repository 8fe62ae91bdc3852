// The one machine manager of the process: it holds the current machine (a
// disk, HID or dashcam machine), the progress sink every machine reports
// into, and the device check that decides whether a freshly opened device
// belongs to this build's brand. Every device operation the program needs is
// one ZEF_Machine_* function here, acting on the manager in the process-wide
// slot and dispatching on the current machine's kind. With no manager or no
// machine each returns its failure value.
//
// The machines themselves are made by factories that each kind's module
// registers (ZEF_MachineHid_register, ZEF_MachineDisk_register,
// ZEF_MachineAit_register), together
// with its layout for the package check; a kind without a factory opens as
// "no machine", and a kind without a layout counts as fitting.
#pragma once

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

// (user value, the device's client field or null) -> non-zero to accept.
using ZEF_DeviceCheck = std::function<int(std::uintptr_t user, const ZEF_ClientBlock* field)>;

struct ZEF_MachineFactories {
  std::function<std::shared_ptr<zef::machine::DiskMachine>(ZEF_Progress*)> disk;
  std::function<std::shared_ptr<zef::machine::HidMachine>(ZEF_Progress*)> hid;
  std::function<std::shared_ptr<zef::machine::AitMachine>(ZEF_Progress*)> ait;
};

// The current machine as one operation sees it: the typed pointer of its
// kind is set (the others null) and stays valid while `owner` is held.
struct ZEF_MachineRef {
  ZEF_MachineKind kind = ZEF_MACHINE_DISK;
  std::shared_ptr<zef::machine::Machine> owner;
  zef::machine::DiskMachine* disk = nullptr;
  zef::machine::HidMachine* hid = nullptr;
  zef::machine::AitMachine* ait = nullptr;
  // What locks its device against a second Tarnlo; set when it was opened.
  ZEF_DeviceLockTarget lockTarget;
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
  ZEF_DeviceCheck deviceCheck;
  std::uintptr_t deviceCheckUser = 0;
  ZEF_Progress progress;
  ZEF_MachineFactories factories;
  // The layouts and tool-window test that the package check calls, as the
  // kinds registered them.
  ZEF_CheckOps checkOps;

  // The current machine; empty until the first open. Set and read only
  // through ZEF_MachineManager_setCurrent / ZEF_MachineManager_current.
  mutable std::mutex currentLock;
  ZEF_MachineRef currentMachine;

  // The device lock this process holds, while a hold lives.
  std::mutex holdLock;
  std::weak_ptr<ZEF_HeldDevice> held;
};

// Creates a manager, installs ZEF_Machine_clientCheck and the given progress
// callback, and puts it in the process-wide slot (replacing any manager
// there); no kind is registered yet. Returns it, or null when it cannot be
// made.
ZEF_MachineManager* ZEF_MachineManager_create(ZEF_ProgressCallback onProgress = {});
// The manager in the slot, shared for as long as the caller holds it.
std::shared_ptr<ZEF_MachineManager> ZEF_MachineManager_get();
// Empties the slot (the end of the process, and tests).
void ZEF_MachineManager_discard();

// A reference to the current machine, or one whose owner is null.
ZEF_MachineRef ZEF_MachineManager_current(const ZEF_MachineManager& manager);
void ZEF_MachineManager_setCurrent(ZEF_MachineManager& manager, ZEF_MachineRef machine);

// 1 when a machine of that kind was opened and the device check accepted
// it. The new machine becomes current whatever the outcome. The open holds
// the device (ZEF_Machine_hold): when another Tarnlo has it, nothing is sent
// to it, the machine stays not connected, and *refusal (when given) says
// "the device is in use by another Tarnlo (process N)".
[[nodiscard]] int ZEF_Machine_open(ZEF_MachineKind kind, const std::string& devicePath,
                                   const std::filesystem::path& drivePath, std::uint32_t diskCode,
                                   std::string* refusal = nullptr);
[[nodiscard]] int ZEF_Machine_isConnected();
[[nodiscard]] int ZEF_Machine_recheck();
void ZEF_Machine_close();
[[nodiscard]] int ZEF_Machine_complete();
// The current machine's settings block (a copy), or none. apnOut, when
// given, is zeroed first and then filled where the kind keeps an APN record.
std::optional<ZEF_SettingsBlock> ZEF_Machine_getInfo(int* versionOut, ZEF_ApnRecord* apnOut);
// The model code of the current machine (up to 4 characters); empty with none.
std::string ZEF_Machine_modelText();
// The gps data date as "%d%02d%02d"; 19700000 with no machine.
std::string ZEF_Machine_dateText();
// The package check against the current machine's records; -1 with no machine.
[[nodiscard]] int ZEF_Machine_checkPackage(const Package* package, ZEF_UpdatePlan* plan);
// 0 on success, the kind's failure code, -1 with no machine, or
// kZEF_MachineInUse when another Tarnlo holds the device.
[[nodiscard]] int ZEF_Machine_writePackage(const ZEF_UpdatePlan* plan, const Package* package,
                                           const ZEF_WriteOptions& options = {});
[[nodiscard]] int ZEF_Machine_writeApn(const ZEF_ApnRecord& apn);
// Hands the vendor tool unpacked in `folder` to the current dashcam: 1 when
// it is prepared, 0 when it is not or the current machine is no dashcam.
[[nodiscard]] int ZEF_Machine_prepareTool(const std::filesystem::path& folder);
// The Settings steps on the current machine, each 1 when done, 0 when it
// failed or the machine is neither a disk nor a HID machine: the settings
// block stored (its checksum made anew by the machine), and the finish (a
// disk machine's apply command; a HID machine's information query and then
// its completion command).
[[nodiscard]] int ZEF_Machine_writeSettings(const ZEF_SettingsBlock& block);
[[nodiscard]] int ZEF_Machine_finishSettings();
// The firmware version of a HID machine; 0 for the other kinds and with none.
std::uint32_t ZEF_Machine_bootNumber();

// The write result when another Tarnlo holds the device.
inline constexpr int kZEF_MachineInUse = -20;

// Holds the current machine's device for a writer of this process until
// the hold goes: a package write, or the Settings task from its first write
// to its last. Never waits: when another Tarnlo holds the device the result
// is a failure whose message is "the device is in use by another Tarnlo
// (process N)", and *busy (when given) is set; a device that cannot be
// locked for another reason (its drive or node is gone) fails with why, and
// *busy false. With no machine, or one with nothing to lock, an empty hold.
[[nodiscard]] ZEF_Result<ZEF_MachineHold> ZEF_Machine_hold(bool* busy = nullptr);
// 1 when the current machine's device stopped answering while its
// information was read at its open: its records are not the device's, and
// nothing may be planned or written from them.
[[nodiscard]] int ZEF_Machine_lostWhileRead();

// The device check installed at creation: 1 accept, 0 reject. A blank client
// field gets the brand's client id written to the current machine first.
[[nodiscard]] int ZEF_Machine_clientCheck(std::uintptr_t user, const ZEF_ClientBlock* field);
