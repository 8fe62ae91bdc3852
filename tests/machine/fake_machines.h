// Stand-in machines for the manager's tests: each records what the manager
// asked of it and answers as the test sets it up.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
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

// State the three fakes share by inheriting it beside their machine interface. It is public, so a
// test sets the records before the manager reads them and looks at the counters afterwards.
struct Records {
  ZEF_DeviceInfo infoRecord;
  ZEF_ApnRecord apnRecord;
  ZEF_SettingsBlock settingsRecord;
  ZEF_ClientBlock clientRecord = ZEF_ClientBlock_blank();
  std::function<int(const ZEF_UpdatePlan&, const Package&)> write;  // default: 0
  ZEF_WriteOptions lastOptions;  // as the last write was given them
  int clientIdWrites = 0;
  ZEF_DeviceLockTarget lockTarget;  // what the manager locks for it; default: nothing
  int pings = 0;
};

// Opening always succeeds and sets the state to 1. Settings written here come back from
// settings(), but a written APN record goes to writtenApn only, so apn() still returns what the
// test set.
class Disk : public zef::machine::DiskMachine, public Records {
 public:
  explicit Disk(ZEF_Progress* sink) : sink(sink) {}
  ZEF_Progress* sink;
  int state = 0;
  bool tool = false;
  bool present = true;
  int presenceChecks = 0;
  std::filesystem::path root;
  std::uint32_t diskCode = 0;
  std::optional<ZEF_ApnRecord> writtenApn;

  ZEF_DeviceInfo info() const override { return infoRecord; }
  ZEF_ApnRecord apn() const override { return apnRecord; }
  ZEF_DeviceLockTarget lockTargetFor(const std::string&,
                                     const std::filesystem::path&) const override {
    return lockTarget;
  }
  int writePackage(const ZEF_UpdatePlan& plan, const Package& package,
                   const ZEF_WriteOptions& options) override {
    // Kept before the hook runs, so the hook can already read them. The hook is tested first
    // because calling an empty std::function throws.
    lastOptions = options;
    return write ? write(plan, package) : 0;
  }
  bool open(const std::filesystem::path& r, std::uint32_t code) override {
    root = r;
    diskCode = code;
    state = 1;
    return true;
  }
  int connected() const override { return state; }
  void setConnected(int s) override { state = s; }
  bool toolRunning() const override { return tool; }
  // The count lets a test tell whether the manager looked at the drive at all, whatever the answer
  // was.
  bool stillPresent() override {
    ++presenceChecks;
    return present;
  }
  ZEF_SettingsBlock settings() const override { return settingsRecord; }
  ZEF_ClientBlock client() const override { return clientRecord; }
  bool writeClientId() override {
    ++clientIdWrites;
    return true;
  }
  bool writeApn(const ZEF_ApnRecord& a) override {
    writtenApn = a;
    return true;
  }
  bool writeSettings(const ZEF_SettingsBlock& page) override {
    settingsRecord = page;
    return true;
  }
  bool applySucceeds = true;
  int applies = 0;
  // Counted even when the test makes it fail, so attempts can be told from successes.
  bool apply() override {
    ++applies;
    return applySucceeds;
  }
};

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

// Unlike the disk fake, most commands here answer by whether the link still gives a lease, so
// closing the device makes them fail without further setup.
class Hid : public zef::machine::HidMachine, public Records {
 public:
  explicit Hid(ZEF_Progress* sink) : sink(sink) {}
  ZEF_Progress* sink;
  bool openSucceeds = true;
  bool upper = false;
  bool noInfo = false;
  int version = 5;
  int rejects = 0;
  int completes = 0;
  std::string path;
  std::optional<ZEF_ApnRecord> writtenMain;
  // Shared with each Link this fake opens. A test that keeps its own copy of the pointer can still
  // read the flag after the fake is destroyed.
  std::shared_ptr<std::atomic<bool>> linkAlive = std::make_shared<std::atomic<bool>>(false);
  zef::machine::LinkSlot<Link> link;

  ZEF_DeviceInfo info() const override { return infoRecord; }
  ZEF_ApnRecord apn() const override { return apnRecord; }
  ZEF_DeviceLockTarget lockTargetFor(const std::string&,
                                     const std::filesystem::path&) const override {
    return lockTarget;
  }
  int writePackage(const ZEF_UpdatePlan& plan, const Package& package,
                   const ZEF_WriteOptions& options) override {
    lastOptions = options;
    return write ? write(plan, package) : 0;
  }
  bool open(const std::string& p) override {
    // The old link goes first because its destructor clears the same flag that the new one sets;
    // destroyed later, it would mark the new link as closed. A refused open therefore also leaves
    // no link in the slot.
    link.close();
    if (!openSucceeds) return false;
    path = p;
    link.open(std::make_shared<Link>(linkAlive));
    return true;
  }
  bool isOpen() const override { return link.isOpen(); }
  void closeDevice() override { link.close(); }
  // Counts the call before looking at the link, so pings on a closed device are counted too.
  // complete() and reject() work the same way.
  bool ping() override {
    ++pings;
    return link.lease() != nullptr;
  }
  bool complete() override {
    ++completes;
    return link.lease() != nullptr;
  }
  bool reject() override {
    ++rejects;
    return link.lease() != nullptr;
  }
  bool upperLayout() const override { return upper; }
  bool noStoredInfo() const override { return noInfo; }
  ZEF_SettingsBlock settings() const override { return settingsRecord; }
  int settingsVersion() const override { return version; }
  ZEF_ClientBlock client() const override { return clientRecord; }
  bool writeClientId() override {
    ++clientIdWrites;
    return true;
  }
  // Kept apart from apnRecord, so a test can tell what the manager wrote from what the device
  // reported.
  bool writeMain(const ZEF_ApnRecord& a) override {
    writtenMain = a;
    return true;
  }
  // The page is stored even without a link; only the return value then tells the failure.
  bool writeSettings(const ZEF_SettingsBlock& block) override {
    settingsRecord = block;
    return link.lease() != nullptr;
  }
  bool query() override { return link.lease() != nullptr; }
  std::uint32_t firmwareVersion() const override { return 0; }
};

// Presence, the open result and the tool preparation are each set by the test, independently of
// one another.
class Ait : public zef::machine::AitMachine, public Records {
 public:
  explicit Ait(ZEF_Progress* sink) : sink(sink) {}
  ZEF_Progress* sink;
  bool openSucceeds = true;
  int state = 0;
  bool present = true;
  ZEF_DeviceInfo info() const override { return infoRecord; }
  ZEF_ApnRecord apn() const override { return apnRecord; }
  ZEF_DeviceLockTarget lockTargetFor(const std::string&,
                                     const std::filesystem::path&) const override {
    return lockTarget;
  }
  int writePackage(const ZEF_UpdatePlan& plan, const Package& package,
                   const ZEF_WriteOptions& options) override {
    lastOptions = options;
    return write ? write(plan, package) : 0;
  }
  bool open(const std::filesystem::path&) override {
    state = 1;
    return openSucceeds;
  }
  int connected() const override { return state; }
  void setConnected(int s) override { state = s; }
  bool stillPresent() override { return present; }
  // The folder is noted whether or not the preparation is set to succeed, so a test of the failure
  // can check it too.
  bool prepareTool(const std::filesystem::path& folder) override {
    preparedFolder = folder;
    return prepareSucceeds;
  }
  bool prepareSucceeds = true;
  std::filesystem::path preparedFolder;
};

}  // namespace fake
