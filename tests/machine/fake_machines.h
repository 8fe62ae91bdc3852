// A stand-in machine for the manager's tests, of any kind: it records what
// the manager asked of it and answers as the test sets it up, the way a
// machine of its kind would (a HID machine over a link that a close empties,
// a drive's machine over a connected state; only a disk machine applies,
// only a HID machine is refused or completes, only a dashcam takes a tool).
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "machine/device_records.h"
#include "machine/link_slot.h"
#include "machine/machine.h"
#include "machine/progress.h"

namespace fake {

// The text must fit in the block, as std::copy does not check the length. Bytes after the text
// keep the value a new block has.
inline ZEF_ClientBlock clientWithText(std::string_view text) {
  ZEF_ClientBlock block;
  std::copy(text.begin(), text.end(), block.bytes.begin());
  return block;
}

// The link of a fake HID device: `alive` goes false when its handles close.
struct Link {
  // Inside the body the bare name means the parameter, which the initializer has already moved
  // from and left null. The member has to be reached through this->.
  explicit Link(std::shared_ptr<std::atomic<bool>> alive) : alive(std::move(alive)) {
    *this->alive = true;
  }
  ~Link() { *alive = false; }
  std::shared_ptr<std::atomic<bool>> alive;
};

class Machine : public zef::machine::Machine {
 public:
  Machine(ZEF_MachineKind kind, ZEF_Progress* sink) : sink(sink), kind_(kind) {}
  ZEF_Progress* sink;

  // The records it answers with.
  ZEF_DeviceInfo infoRecord;
  ZEF_ApnRecord apnRecord;
  ZEF_SettingsBlock settingsRecord;
  ZEF_ClientBlock clientRecord = ZEF_ClientBlock_blank();
  int version = 5;     // a HID machine's settings version
  bool upper = false;  // a HID machine's layout
  bool noInfo = false;
  ZEF_DeviceLockTarget lockTarget;  // what the manager locks for it; default: nothing

  // How it answers.
  std::function<int(const ZEF_UpdatePlan&, const Package&)> write;  // default: 0
  bool openSucceeds = true;
  bool present = true;  // a drive's machine: its recheck finds the drive
  bool tool = false;    // a disk machine: the Jieli tool has the drive
  bool applySucceeds = true;
  bool prepareSucceeds = true;

  // What it was asked.
  int state = 0;  // a drive's machine: 0 gone, 1 there, -1 there with the Jieli tool
  std::string path;
  std::filesystem::path root;
  std::uint32_t diskCode = 0;
  ZEF_WriteOptions lastOptions;  // as the last write was given them
  int clientIdWrites = 0;
  int presenceChecks = 0;
  int pings = 0;
  int rejects = 0;
  int completes = 0;
  int applies = 0;
  std::optional<ZEF_ApnRecord> writtenApn;
  std::filesystem::path preparedFolder;
  std::shared_ptr<std::atomic<bool>> linkAlive = std::make_shared<std::atomic<bool>>(false);
  zef::machine::LinkSlot<Link> link;

  ZEF_MachineKind kind() const override { return kind_; }
  bool open(const ZEF_MachinePlace& place) override {
    root = place.drive;
    diskCode = place.diskCode;
    if (!hid()) {
      state = 1;
      return openSucceeds;
    }
    link.close();
    if (!openSucceeds) return false;
    path = place.devicePath;
    link.open(std::make_shared<Link>(linkAlive));
    return true;
  }
  bool connected() const override { return hid() ? link.isOpen() : state != 0; }
  void close() override {
    if (hid()) {
      link.close();
    } else {
      state = 0;
    }
  }
  bool recheck(const ZEF_ExchangeHold& hold) override {
    if (hid()) {
      if (!link.isOpen()) return false;
      bool busy = false;
      const std::shared_ptr<const void> held = hold ? hold(&busy) : nullptr;
      if (hold && !held) return busy;
      ++pings;
      return link.lease() != nullptr;
    }
    if (tool) {
      state = -1;
      return true;
    }
    ++presenceChecks;
    return present;
  }
  ZEF_DeviceLockTarget lockTargetFor(const ZEF_MachinePlace&) const override { return lockTarget; }
  std::string devicePath() const override { return hid() ? path : std::string(); }
  ZEF_DeviceInfo info() const override { return infoRecord; }
  ZEF_ApnRecord apn() const override { return apnRecord; }
  ZEF_Platform platform() const override {
    if (kind_ == ZEF_MACHINE_DISK) return ZEF_Platform::disk;
    if (kind_ == ZEF_MACHINE_AIT) return ZEF_Platform::dashcam;
    return upper ? ZEF_Platform::hidUpper : ZEF_Platform::hidLower;
  }
  bool noStoredInfo() const override { return hid() && noInfo; }
  std::optional<std::uint32_t> firmwareVersion() const override {
    return hid() ? std::optional<std::uint32_t>(0) : std::nullopt;
  }
  std::optional<ZEF_ClientBlock> client() const override {
    if (kind_ == ZEF_MACHINE_AIT) return std::nullopt;
    return clientRecord;
  }
  bool reject() override {
    if (!hid()) return false;
    ++rejects;
    return link.lease() != nullptr;
  }
  bool writeClientId() override {
    if (kind_ == ZEF_MACHINE_AIT) return false;
    ++clientIdWrites;
    return true;
  }
  std::optional<ZEF_MachineSettings> readSettings() const override {
    if (kind_ == ZEF_MACHINE_AIT) return std::nullopt;
    if (hid()) return ZEF_MachineSettings{settingsRecord, version, apnRecord};
    ZEF_MachineSettings settings{settingsRecord, 5, {}};
    if (infoRecord.byte(ZEF_DeviceInfo::kKeepsApnAt) != 0) settings.apn = apnRecord;
    return settings;
  }
  bool writeSettings(const ZEF_SettingsBlock& block) override {
    if (kind_ == ZEF_MACHINE_AIT) return false;
    settingsRecord = block;
    return !hid() || link.lease() != nullptr;
  }
  bool writeApn(const ZEF_ApnRecord& apn) override {
    if (kind_ == ZEF_MACHINE_AIT) return false;
    writtenApn = apn;
    return true;
  }
  bool finishSettings() override {
    if (kind_ == ZEF_MACHINE_DISK) {
      ++applies;
      return applySucceeds;
    }
    if (!hid()) return false;
    const bool queried = link.lease() != nullptr;
    const bool completed = complete();
    return queried && completed;
  }
  bool complete() override {
    if (!hid()) return false;
    ++completes;
    return link.lease() != nullptr;
  }
  int writePackage(const ZEF_UpdatePlan& plan, const Package& package,
                   const ZEF_WriteOptions& options) override {
    lastOptions = options;
    return write ? write(plan, package) : 0;
  }
  ZEF_ToolPreparation prepareTool(const std::filesystem::path& folder,
                                  ZEF_ToolFailure* /*failure*/) override {
    if (kind_ != ZEF_MACHINE_AIT) return ZEF_ToolPreparation::notNeeded;
    preparedFolder = folder;
    return prepareSucceeds ? ZEF_ToolPreparation::prepared : ZEF_ToolPreparation::failed;
  }

 private:
  bool hid() const { return kind_ == ZEF_MACHINE_HID; }
  ZEF_MachineKind kind_;
};

}  // namespace fake
