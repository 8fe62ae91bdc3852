// What the machine manager needs of each kind of machine. The disk, HID and
// dashcam machines implement these interfaces; the manager holds the current
// one and dispatches every device operation on its kind. A machine is handed
// out in shared ownership for the length of each operation, so a close or a
// replacing open on the window thread never destroys a machine under a write
// that a worker thread is running.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

#include "machine/device_records.h"
#include "package/device_records.h"
#include "package/update_plan.h"

struct Package;

// What locks a machine's device against a second Tarnlo (see
// zef_common/device_lock.h): a file to lock itself (a HID node, a
// simulator's image), or the drive whose lock it is. Neither: nothing to lock.
struct ZEF_DeviceLockTarget {
  std::filesystem::path node;
  std::filesystem::path drive;
  bool empty() const { return node.empty() && drive.empty(); }
  bool operator==(const ZEF_DeviceLockTarget&) const = default;
};

// Where a package write stopped, for the reason the user is given.
struct ZEF_WriteFailure {
  std::string step;             // what was being written: "gps data", "voice.dat", ...
  std::uint32_t address = 0;    // its device address (0 for a file)
  bool verify = false;          // it went out, but reading it back gave other bytes
  bool readBack = false;        // with verify: the read-back itself failed
  std::uint64_t differsAt = 0;  // with verify: the first differing address or file offset
};

struct ZEF_WriteOptions {
  // Read back every region or file written and compare it with what the
  // device should hold; a difference fails the write at that step.
  bool verify = false;
  // Filled in when the write fails at a step; may be null.
  ZEF_WriteFailure* failure = nullptr;
};

enum ZEF_MachineKind : std::int32_t {
  ZEF_MACHINE_DISK = 0,
  ZEF_MACHINE_HID = 1,
  ZEF_MACHINE_AIT = 2,
};

namespace zef::machine {

// Operations every kind has. The records are returned as copies: the caller
// may keep them while the machine changes its own.
class Machine {
 public:
  virtual ~Machine() = default;
  virtual ZEF_DeviceInfo info() const = 0;
  virtual ZEF_ApnRecord apn() const = 0;
  // 0 on success, else the kind's failure code.
  virtual int writePackage(const ZEF_UpdatePlan& plan, const Package& package,
                           const ZEF_WriteOptions& options) = 0;
  // What to lock while this machine's device at the given path (HID) or
  // drive root (disk, dashcam) is used for a write; nothing by default.
  virtual ZEF_DeviceLockTarget lockTargetFor(const std::string& /*devicePath*/,
                                             const std::filesystem::path& /*drive*/) const {
    return {};
  }
  // The device stopped answering while its information was read at the
  // last open: the records are not the device's.
  virtual bool lostWhileRead() const { return false; }
};

// A device that shows up as a USB mass-storage drive.
class DiskMachine : public Machine {
 public:
  // Always succeeds once the root is stored.
  virtual bool open(const std::filesystem::path& root, std::uint32_t diskCode) = 0;
  // 0 not connected, 1 connected, -1 connected while the Jieli tool flashes it.
  virtual int connected() const = 0;
  virtual void setConnected(int state) = 0;
  virtual bool toolRunning() const = 0;
  // Waits a little, then: the drive is still identified as this kind and its
  // settings file opens.
  virtual bool stillPresent() = 0;
  virtual ZEF_SettingsBlock settings() const = 0;
  // The client field the device check reads (first 256 bytes of the client-id sector).
  virtual ZEF_ClientBlock client() const = 0;
  // A file-mode device keeps no client area: the device check gets none.
  virtual bool hasClientArea() const { return true; }
  virtual bool writeClientId() = 0;
  virtual bool writeApn(const ZEF_ApnRecord& apn) = 0;
  // The settings page (its checksum made anew) into the device's settings record.
  virtual bool writeSettings(const ZEF_SettingsBlock& page) = 0;
  // The apply command: the device takes what was written into its settings.
  virtual bool apply() = 0;
};

// A device that speaks the HID report protocol.
class HidMachine : public Machine {
 public:
  // Opens the device and reads its information.
  virtual bool open(const std::string& path) = 0;
  virtual bool isOpen() const = 0;
  // Must not pull the link away under a transfer another thread is running.
  virtual void closeDevice() = 0;
  virtual bool ping() = 0;
  virtual bool complete() = 0;
  virtual bool reject() = 0;
  // The information was found in the upper main settings sector.
  virtual bool upperLayout() const = 0;
  // No device information was found; the defaults are in use.
  virtual bool noStoredInfo() const = 0;
  virtual ZEF_SettingsBlock settings() const = 0;
  virtual int settingsVersion() const = 0;  // -1 or 1..5
  virtual ZEF_ClientBlock client() const = 0;
  virtual bool writeClientId() = 0;
  // Rewrites the main settings sector with the machine's own information and
  // the given APN record, in the machine's layout.
  virtual bool writeMain(const ZEF_ApnRecord& apn) = 0;
  // The settings block (it replaces the machine's) with its checksum made
  // anew for the machine's settings version.
  virtual bool writeSettings(const ZEF_SettingsBlock& block) = 0;
  // Re-reads everything the machine knows about the device.
  virtual bool query() = 0;
  // The device's firmware version as the last query found it; 0: none.
  virtual std::uint32_t firmwareVersion() const = 0;
};

// A dashcam programmed through its vendor's download tool.
class AitMachine : public Machine {
 public:
  virtual bool open(const std::filesystem::path& root) = 0;
  virtual int connected() const = 0;  // 0 or 1
  virtual void setConnected(int state) = 0;
  // Waits a little, then: the device's info file opens.
  virtual bool stillPresent() = 0;
  // Takes the vendor tool in `folder` (its room, its window) for this dashcam.
  virtual bool prepareTool(const std::filesystem::path& folder) = 0;
};

}  // namespace zef::machine
