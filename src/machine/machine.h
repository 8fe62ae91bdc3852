// What every kind of machine answers: the one interface the machine manager,
// the Update job, the Settings task and the hosts speak to. The disk, HID
// and dashcam machines implement it; a kind leaves the defaults where it
// has no such record or operation (a dashcam keeps no settings block, only
// a HID device is told it was refused). A machine is handed out in shared
// ownership for the length of each operation, so a close or a replacing
// open on the window thread never destroys a machine under a write that a
// worker thread is running.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "machine/device_records.h"
#include "package/device_records.h"
#include "package/update_plan.h"
#include "zef_common/result.h"

struct Package;

enum ZEF_MachineKind : std::int32_t {
  ZEF_MACHINE_DISK = 0,
  ZEF_MACHINE_HID = 1,
  ZEF_MACHINE_AIT = 2,
};
inline constexpr std::size_t kZEF_MachineKinds = 3;

// Where a machine is opened: a HID interface path, or a drive root with the
// disk code drive identification gave (disk devices only).
struct ZEF_MachinePlace {
  std::string devicePath;
  std::filesystem::path drive;
  std::uint32_t diskCode = 0;
};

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
  // Why it did not go out, where that is known: the drive had no room left,
  // or a folder stands at the file's name.
  bool noRoom = false;
  bool notAFile = false;
  // The device holds nothing of the write (a dashcam, whose vendor tool
  // makes an image the device takes only when it is whole).
  bool nothingWritten = false;
};

struct ZEF_WriteOptions {
  // Read back every region or file written and compare it with what the
  // device should hold; a difference fails the write at that step.
  bool verify = false;
  // Filled in when the write fails at a step; may be null.
  ZEF_WriteFailure* failure = nullptr;
};

// The settings block a kind keeps, with its version and the APN record the
// Settings dialog edits beside it (zero where the kind keeps none).
struct ZEF_MachineSettings {
  ZEF_SettingsBlock block;
  int version = -1;  // -1 or 1..5
  ZEF_ApnRecord apn;
};

// Holds the device for one exchange with it: the token keeps the hold, null
// when it cannot be had (*busy: because another Tarnlo has the device).
using ZEF_ExchangeHold = std::function<std::shared_ptr<const void>(bool* busy)>;

// What preparing a machine's vendor tool came to.
enum class ZEF_ToolPreparation { notNeeded, prepared, failed };

// Why a vendor tool could not be had or made ready.
enum class ZEF_ToolFault {
  none,
  noFolder,       // no folder to hold the program's copy of the tool
  notUsable,      // the user's installed bundle or the downloaded one cannot be used
  notDownloaded,  // the bundle could not be downloaded
  description,    // the tool's description of the card (DiskInfo.ini) cannot be read
  notStarted,     // the tool's program did not start
  noDisplay,      // its window did not show: there is no display to show it on
  noWindow,       // its window did not show up in time
};
struct ZEF_ToolFailure {
  ZEF_ToolFault fault = ZEF_ToolFault::none;
  // What the step found: the file and what is wrong with it, the URL, the
  // system's words.
  std::string detail;
};

// One fact of a device's own for `tarnlo-cli info`: a flag, a text, or a
// list of named numbers (a dashcam's "info.bin" field by field).
struct ZEF_MachineFact {
  using Fields = std::vector<std::pair<std::string, std::uint32_t>>;
  std::string key;
  std::variant<bool, std::string, Fields> value;
};

namespace zef::machine {

class DeviceBackup;

// The vendor tool a kind is written through, where it has one: where the
// user's own copy is, and how a downloaded bundle becomes the program's copy.
class VendorTool {
 public:
  virtual ~VendorTool() = default;
  // The user's own bundle; empty: none, a download is needed.
  virtual std::filesystem::path installed() const = 0;
  // The user's bundle copied into the program's folder `work`.
  virtual ZEF_Result<void> copyInstalled(const std::filesystem::path& installed,
                                         const std::filesystem::path& work) = 0;
  // A downloaded archive unpacked into `work`, kept only when it may run.
  virtual ZEF_Result<void> unpack(const std::filesystem::path& archive,
                                  const std::filesystem::path& work) = 0;
  // Its next start makes its environment first, which takes seconds.
  virtual bool needsFirstStart() const = 0;
};

class Machine {
 public:
  virtual ~Machine() = default;

  virtual ZEF_MachineKind kind() const = 0;

  // Opening and presence. open makes the machine connected (a HID machine
  // only when its device opened and was read); false when it could not be
  // read. What connected means is the kind's: a HID device handle is open,
  // a drive is marked there.
  virtual bool open(const ZEF_MachinePlace& place) = 0;
  virtual bool connected() const = 0;
  // Marks the machine gone; a HID machine closes its device without pulling
  // the link away under a transfer another thread is running.
  virtual void close() = 0;
  // Whether the device is still there; a kind that asks the device takes
  // `hold` for the moment it does.
  virtual bool recheck(const ZEF_ExchangeHold& hold) = 0;
  // What to lock while the device at `place` is used; nothing by default.
  virtual ZEF_DeviceLockTarget lockTargetFor(const ZEF_MachinePlace& /*place*/) const { return {}; }
  // The device stopped answering while its information was read at the
  // last open: the records are not the device's.
  virtual bool lostWhileRead() const { return false; }
  // The interface path a HID machine was opened on; empty for a drive.
  virtual std::string devicePath() const { return {}; }
  // Reads the device's records again, for a writer that has just taken the
  // device's lock: what it plans is then what the device holds now, not
  // what it held at the open (another Tarnlo may have written it since).
  // False when the device could not be read (a HID device that stopped
  // answering is then lostWhileRead). A kind whose records cannot change
  // under it keeps the default.
  virtual bool reread() { return true; }

  // Records, as copies: the caller may keep them while the machine changes its own.
  virtual ZEF_DeviceInfo info() const = 0;
  virtual ZEF_ApnRecord apn() const = 0;
  // The platform the package check plans for.
  virtual ZEF_Platform platform() const = 0;
  // No device information was found; the defaults are in use.
  virtual bool noStoredInfo() const { return false; }
  // The device's firmware version where the kind reads one.
  virtual std::optional<std::uint32_t> firmwareVersion() const { return std::nullopt; }
  // The client block (its first 256 bytes name the brand); none for a dashcam.
  virtual std::optional<ZEF_ClientBlock> client() const { return std::nullopt; }
  // Whether the device check reads the client block (a disk device in file
  // mode keeps none to check).
  virtual bool hasClientArea() const { return client().has_value(); }
  // Tells the device the device check refused it; false where a kind has no such command.
  virtual bool reject() { return false; }
  // Stamps the brand into a blank client area.
  virtual bool writeClientId() { return false; }

  // Settings: the block and APN record the Settings dialog edits, their
  // stores, and the finish that makes the device take them (a disk
  // device's apply command; a HID device's query and completion command).
  virtual std::optional<ZEF_MachineSettings> readSettings() const { return std::nullopt; }
  // The block with its checksum made anew for the kind.
  virtual bool writeSettings(const ZEF_SettingsBlock& /*block*/) { return false; }
  // Reads the block the last writeSettings stored back from the device:
  // false, with where it differs or that it could not be read in *failure
  // (when given), when the device does not hold it. A kind that cannot
  // read its block back keeps the default.
  virtual bool verifySettings(ZEF_WriteFailure* /*failure*/) { return true; }
  // The APN record beside the machine's own information.
  virtual bool writeApn(const ZEF_ApnRecord& /*apn*/) { return false; }
  virtual bool finishSettings() { return false; }
  // The completion command of a HID device.
  virtual bool complete() { return false; }

  // The package write: 0 on success, else the kind's failure code.
  virtual int writePackage(const ZEF_UpdatePlan& plan, const Package& package,
                           const ZEF_WriteOptions& options) = 0;
  // The vendor tool this kind is written through; null: none.
  virtual VendorTool* vendorTool() { return nullptr; }
  // Takes the vendor tool unpacked in `folder` for this device; when it
  // fails, *failure (when given) says why.
  virtual ZEF_ToolPreparation prepareTool(const std::filesystem::path& /*folder*/,
                                          ZEF_ToolFailure* /*failure*/) {
    return ZEF_ToolPreparation::notNeeded;
  }

  // The kind's own facts for `tarnlo-cli info`, in the order shown.
  virtual std::vector<ZEF_MachineFact> ownFacts() const { return {}; }

  // What a backup reads of the device and a restore puts back
  // (machine/device_backup.h); null: the kind keeps nothing Tarnlo can read
  // back (a dashcam is written by its vendor's tool).
  virtual DeviceBackup* deviceBackup() { return nullptr; }
};

}  // namespace zef::machine
